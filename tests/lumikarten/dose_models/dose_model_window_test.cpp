// The window "Dosismodelle" driven offscreen: settings, results, exports,
// and its opening from the evaluation window on the filtered pixel doses.
#include "lumikarten/dose_models/dose_model_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <memory>

#include "common/application_setup.h"
#include "common/progress_state.h"
#include "common/user_dialogs.h"
#include "common/wait_window.h"
#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/eval/evaluation_window.h"
#include "tests/support/recording_window_opener.h"
#include "tests/support/sample_growth.h"
#include "tests/support/window_test.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

DoseModelState grainState() {
    std::vector<double> doses{18.5, 21.0, 19.2, 22.4, 20.3, 58.0, 63.5, 61.2, 55.9, 66.0};
    std::vector<double> errors;
    for (double d : doses) errors.push_back(0.06 * d);
    return DoseModelState(doses, errors, "Korndosen", false);
}

class DoseModelWindowTest : public WindowTest {
protected:
    template <class Widget>
    Widget* find(QWidget& window, const char* name) {
        return childNamed<Widget>(window, name);
    }
    RecordingUserDialogs dialogs;
    RecordingWindowOpener opener{dialogs};
};

TEST_F(DoseModelWindowTest, SettingsResultsAndExports) {
    DoseModelWindow window(grainState(), dialogs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* results = find<QPlainTextEdit>(window, "results");
    EXPECT_EQ(results->toPlainText().toStdString(), window.state().resultText());
    EXPECT_EQ(find<QLineEdit>(window, "sigmaB")->text(), QStringLiteral("0,2"));

    // A σ_b that is no number is refused and changes nothing.
    auto* sigma = find<QLineEdit>(window, "sigmaB");
    sigma->setText(QStringLiteral("viel"));
    find<QPushButton>(window, "compute")->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Dosismodelle"));
    EXPECT_EQ(
        dialogs.messages[0].text,
        QStringLiteral("σ_b muss eine Zahl von 0 bis unter 10 sein (relativ, 0,2 sind 20 %)."));
    EXPECT_DOUBLE_EQ(window.state().sigmaB(), 0.2);

    sigma->setText(QStringLiteral("0,1"));
    find<QPushButton>(window, "compute")->click();
    EXPECT_DOUBLE_EQ(window.state().mam().sigmaB, 0.1);
    find<QComboBox>(window, "mam")->setCurrentIndex(1);
    EXPECT_EQ(window.state().mam().parameters, 4);
    find<QComboBox>(window, "fmm")->setCurrentIndex(3);
    EXPECT_TRUE(results->toPlainText().contains(QStringLiteral("Komponenten bei k = 3:")));
    EXPECT_TRUE(
        results->toPlainText().contains(QStringLiteral("Minimalaltersmodell MAM-4 (σ_b = 0,1):")));
    find<QComboBox>(window, "plotKind")->setCurrentIndex(1);
    EXPECT_EQ(window.state().plotKind(), DosePlotKind::Density);

    dialogs.fileAnswers.push_back(QString::fromStdString(path("ergebnisse")));
    find<QPushButton>(window, "exportResults")->click();
    EXPECT_EQ(readFileBytes(path("ergebnisse.txt")), window.state().exportText());
    dialogs.fileAnswers.push_back(QString::fromStdString(path("bild")));
    find<QPushButton>(window, "exportPicture")->click();
    const QImage picture(QString::fromStdString(path("bild.png")));
    EXPECT_EQ(picture.size(), QSize(800, 600));
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(DoseModelWindowTest, ComputesBesideTheInterfaceAndACancelKeepsWhatIsShown) {
    DoseModelWindow window(grainState(), dialogs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* sigma = find<QLineEdit>(window, "sigmaB");
    auto* compute = find<QPushButton>(window, "compute");
    auto* results = find<QPlainTextEdit>(window, "results");
    const QString before = results->toPlainText();

    // "Abbrechen" before the worker has done anything: the results stay,
    // σ_b and the MAM go back to theirs.
    window.computeInBackground([](ProgressState& progress) { progress.cancelRequested.store(1); });
    sigma->setText(QStringLiteral("0,1"));
    find<QComboBox>(window, "mam")->setCurrentIndex(1);
    ASSERT_TRUE(window.running());
    EXPECT_FALSE(compute->isEnabled());
    ASSERT_NE(window.waitWindow(), nullptr);
    EXPECT_EQ(window.waitWindow()->state()->title(), "Berechnung der Dosismodelle");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.running(); }, 60000));
    EXPECT_EQ(results->toPlainText(), before);
    EXPECT_EQ(sigma->text(), QStringLiteral("0,2"));
    EXPECT_EQ(find<QComboBox>(window, "mam")->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(window.state().sigmaB(), 0.2);
    EXPECT_EQ(window.state().mamParameters(), 3);
    EXPECT_TRUE(compute->isEnabled());

    // To the end: the results of the same computation done at once.
    window.computeInBackground();
    sigma->setText(QStringLiteral("0,1"));
    compute->click();
    ASSERT_TRUE(window.running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.running(); }, 60000));
    DoseModelState reference = grainState();
    ASSERT_EQ(reference.setSigmaBText("0,1"), "");
    reference.compute();
    EXPECT_EQ(window.state().resultText(), reference.resultText());
    EXPECT_EQ(results->toPlainText().toStdString(), reference.resultText());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(DoseModelWindowTest, OpensFromTheEvaluationWindowOnTheFilteredPixelDoses) {
    sim::SampleSettings settings;
    settings.width = settings.height = 16;
    settings.seed = 7;
    sim::SyntheticSample truth = sim::generateSample(settings);
    Configuration configuration = sim::takeConfiguration(truth);
    GrowthEvaluation evaluation;
    ASSERT_EQ(runSaturatingGrowth(configuration, evaluation), GrowthEnd::Finished);

    EvaluationWindow evaluationWindow(configuration, evaluation, opener);
    std::int64_t doses = -1, leftOut = -1;
    opener.prompt = [&](QDialog& dialog) {
        auto* window = dynamic_cast<DoseModelWindow*>(&dialog);
        EXPECT_NE(window, nullptr);
        if (window != nullptr) {
            doses = std::int64_t(window->state().sample().size());
            leftOut = window->state().sample().leftOut;
            EXPECT_TRUE(window->state().computed());
        }
        return 0;
    };
    find<QPushButton>(evaluationWindow, "doseModels")->click();
    const ImageMatrix& filtered = *evaluation.equivalentDoseFiltered;
    const auto nonZero =
        std::count_if(filtered.rows.data(), filtered.rows.data() + filtered.pixelCount(),
                      [](float v) { return v != 0.0f; });
    EXPECT_GT(doses, 0);
    EXPECT_EQ(doses + leftOut, nonZero);
}

}  // namespace
