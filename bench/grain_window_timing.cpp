// The window "Kornweise Auswertung" on a sample: the growth calculation of
// the configuration (MASS, saturating, normalised, slot 0), then the window,
// the time from its opening to the grains found and fitted in it (its worker
// runs while the window stays usable), and the time of a selection's redraw.
//
//   build/bin/grain_window_timing SAMPLE.lkd [--select ROW] [--show S] [--evaluation]
//
// --show S keeps the window open S seconds (to look at it on a screen, for
// example under xshot); --select ROW selects a row of the table first;
// --evaluation shows the evaluation window the grain window opens from.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/application_setup.h"
#include "common/progress_state.h"
#include "common/user_dialogs.h"
#include "lumikarten/app/program_window_opener.h"
#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/eval/evaluation_window.h"
#include "lumikarten/grains/grain_window.h"
#include "tests/support/sample_growth.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    setupApplication(application);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: grain_window_timing SAMPLE.lkd [--select ROW] [--show S] "
                     "[--evaluation]\n");
        return 2;
    }
    int select = -1, showSeconds = 0;
    bool evaluationWindow = false;
    for (int k = 2; k < argc; ++k) {
        if (std::strcmp(argv[k], "--select") == 0 && k + 1 < argc)
            select = std::atoi(argv[++k]);
        else if (std::strcmp(argv[k], "--show") == 0 && k + 1 < argc)
            showSeconds = std::max(0, std::atoi(argv[++k]));
        else if (std::strcmp(argv[k], "--evaluation") == 0)
            evaluationWindow = true;
    }
    Configuration configuration;
    if (loadConfiguration(argv[1], configuration) != ConfigFileError::None) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    GrowthEvaluation evaluation;
    if (runSaturatingGrowth(configuration, evaluation) != GrowthEnd::Finished) {
        std::fprintf(stderr, "the growth calculation failed\n");
        return 1;
    }
    QtUserDialogs dialogs;
    ProgramWindowOpener opener(dialogs, configuration);
    if (evaluationWindow) {
        EvaluationWindow window(configuration, evaluation, opener);
        window.show();
        QTimer::singleShot(showSeconds * 1000, &application, &QCoreApplication::quit);
        return application.exec();
    }

    QElapsedTimer clock;
    clock.start();
    GrainWindow window(configuration, evaluation, opener);
    window.show();
    const double built = double(clock.nsecsElapsed()) * 1e-9;
    if (!QTest::qWaitFor([&] { return !window.searching(); }, 600000)) {
        std::fprintf(stderr, "no grains after ten minutes\n");
        return 1;
    }
    const double found = double(clock.nsecsElapsed()) * 1e-9;
    std::printf("%zu grains; window shown after %.3f s, grains found and fitted after %.3f s\n",
                window.session().map().grains.size(), built, found);
    if (select >= 0) {
        clock.restart();
        window.findChild<QTableView*>(QStringLiteral("grainTable"))->selectRow(select);
        QCoreApplication::processEvents();
        std::printf("selection of row %d shown after %.3f s\n", select,
                    double(clock.nsecsElapsed()) * 1e-9);
    }
    if (showSeconds == 0) return 0;
    QTimer::singleShot(showSeconds * 1000, &application, &QCoreApplication::quit);
    return application.exec();
}
