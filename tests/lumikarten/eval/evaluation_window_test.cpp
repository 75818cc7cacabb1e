// The evaluation window, the pixel information panel and the t-test window,
// driven offscreen through their controls on a small calculated sample: the
// opening, a walk through filter, range, trace-back, export, ROIs and t-test,
// the mouse rules, and which panel pictures a change draws again. (How long
// an edit takes to its finished repaint is measured by
// bench/evaluation_window_timing, not here.)
#include "lumikarten/eval/evaluation_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/application_setup.h"
#include "common/control_id.h"
#include "common/number_text.h"
#include "common/progress_state.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "common/wait_window.h"
#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/eval/evaluation_panels.h"
#include "lumikarten/eval/pixel_info_panel.h"
#include "lumikarten/eval/roi_t_test.h"
#include "lumikarten/eval/t_test_window.h"
#include "lumikarten/fit/curve_models.h"
#include "tests/support/recording_window_opener.h"
#include "tests/support/sample_growth.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_test.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

// A 32 x 32 synthetic sample with one MASS growth evaluation (saturating
// exponential, normalised), calculated once for all tests. The windows write
// only the filtered and relative maps, which every opening writes again.
struct CalculatedSample {
    Configuration configuration;
    GrowthEvaluation evaluation;
};

CalculatedSample& calculatedSample() {
    static CalculatedSample* sample = [] {
        auto* s = new CalculatedSample;
        sim::SampleSettings settings;
        settings.width = settings.height = 32;
        settings.seed = 7;
        sim::SyntheticSample truth = sim::generateSample(settings);
        s->configuration = sim::takeConfiguration(truth);
        EXPECT_EQ(runSaturatingGrowth(s->configuration, s->evaluation), GrowthEnd::Finished);
        return s;
    }();
    return *sample;
}

// Records the title of every progress window that is shown, and whether it
// had a cancel button.
class WaitWindowRecorder : public QObject {
public:
    WaitWindowRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~WaitWindowRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::vector<QString> titles;
    bool cancelButtonSeen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->inherits("WaitWindow")) {
            auto* window = static_cast<QWidget*>(watched);
            titles.push_back(findControl<QLabel>(window, 1169)->text());
            if (findControl<QPushButton>(window, 1171) != nullptr) cancelButtonSeen = true;
        }
        return false;
    }
};

int nonZeroPixels(const ImageMatrix& map) {
    return static_cast<int>(std::count_if(map.rows.data(), map.rows.data() + map.pixelCount(),
                                          [](float v) { return v != 0.0f; }));
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class EvaluationWindowTest : public OneWindowTest<EvaluationWindow> {
protected:
    void SetUp() override {
        OneWindowTest::SetUp();
        CalculatedSample& sample = calculatedSample();
        open(sample.configuration, sample.evaluation);
    }
    void open(Configuration& configuration, GrowthEvaluation& evaluation) {
        showWindow(configuration, evaluation, opener);
    }
    void type(int id, const QString& text) {
        QLineEdit* edit = control<QLineEdit>(id);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void typeAndEnter(int id, const QString& text) {
        type(id, text);
        QTest::keyClick(control<QLineEdit>(id), Qt::Key_Return);
    }
    void clickArrow(int spinId, const char* arrow) {
        auto* button = control<QWidget>(spinId)->findChild<QToolButton*>(arrow);
        ASSERT_NE(button, nullptr);
        button->click();
    }
    const Histogram& histogram() { return window->session().histogram(); }
    GrowthEvaluation& evaluation() { return calculatedSample().evaluation; }

    RecordingWindowOpener opener{dialogs};
};

}  // namespace

TEST_F(EvaluationWindowTest, OpensWithTheInitialTextsChoicesAndStates) {
    WaitWindowRecorder recorder;
    open(calculatedSample().configuration, evaluation());
    // The filter of a small evaluation is quick: no progress window flashes up.
    EXPECT_TRUE(recorder.titles.empty());

    EXPECT_EQ(window->windowTitle(), "Lumikarten - Auswertung");
    const struct {
        int id;
        const char* text;
    } fields[] = {{1127, "0.95"}, {1128, "0"},    {1130, "0"},  {1138, "0"},  {1139, "5"},
                  {1140, "0.15"}, {1141, "0.2"},  {1151, "10"}, {1152, "5"},  {1153, "1"},
                  {1129, ""},     {1131, ""}};
    for (const auto& f : fields) EXPECT_EQ(control<QLineEdit>(f.id)->text(), f.text) << f.id;
    EXPECT_FALSE(control<QLineEdit>(1129)->isEnabled());
    EXPECT_FALSE(control<QLineEdit>(1131)->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(1158)->isEnabled());
    const struct {
        int id;
        bool checked;
    } checks[] = {{1157, false}, {1192, true}, {1156, true}, {1159, false}, {1161, true}};
    for (const auto& c : checks) EXPECT_EQ(control<QCheckBox>(c.id)->isChecked(), c.checked) << c.id;

    // The panels' initial maps: last group's first image, correlation,
    // filtered dose; natural image, dose, filtered relative error.
    const GrowthEvaluation& e = evaluation();
    const Configuration& configuration = calculatedSample().configuration;
    const ImageMatrix* lastFirst =
        configuration.group(configuration.doseGroupCount - 1)->measurement.at(0)->image.get();
    const ImageMatrix* naturalFirst = configuration.group(0)->measurement.at(0)->image.get();
    const struct {
        int id;
        const ImageMatrix* map;
    } panels[] = {{1168, lastFirst},          {1169, e.correlation.get()},
                  {1170, e.equivalentDoseFiltered.get()}, {1171, naturalFirst},
                  {1172, e.equivalentDose.get()},         {1173, e.relativeErrorFiltered.get()},
                  {1195, e.equivalentDoseFiltered.get()}};
    const auto& maps = window->session().maps();
    for (const auto& p : panels) {
        QComboBox* list = control<QComboBox>(p.id);
        ASSERT_GE(list->currentIndex(), 0) << p.id;
        EXPECT_EQ(maps[std::size_t(list->currentIndex())].map, p.map) << p.id;
        EXPECT_EQ(list->currentText(), QString::fromStdString(p.map->name)) << p.id;
        EXPECT_EQ(list->count(), static_cast<int>(maps.size()));
    }
    EXPECT_EQ(control<QComboBox>(1165)->currentText(), "Gesamtdaten");
    EXPECT_EQ(control<QComboBox>(1165)->count(), 9);
    QListWidget* order = control<QListWidget>(1193);
    ASSERT_EQ(order->count(), 8);
    EXPECT_EQ(order->item(0)->text(), "ROI 1");
    EXPECT_EQ(order->item(7)->text(), "ROI 8");

    // No Gauss fit at the opening: the fit lines show zeros.
    EXPECT_EQ(textOf(1185), "xc  = 0.");
    EXPECT_EQ(textOf(1188), "n  = 0");
    EXPECT_TRUE(textOf(1176).startsWith(QString::number(histogram().totalCount) +
                                        " Punkte insgesamt. - Skalen-Höhe: "));
    EXPECT_TRUE(textOf(1177).startsWith("Anzahl = "));
}

TEST_F(EvaluationWindowTest, FilterRangeAndTraceBackFieldsRecomputeWhatTheyShow) {
    WaitWindowRecorder recorder;

    // The doses of the sample are seconds: the range first. Below the plot:
    // how many doses lie outside the range.
    const Histogram& h = histogram();
    EXPECT_EQ(findChild<QLabel>("rangeCoverage")->text(),
              QStringLiteral("Außerhalb des Bereichs: %1 darunter, %2 darüber; Werte von %3 bis %4")
                  .arg(h.valuesBelow)
                  .arg(h.valuesAbove)
                  .arg(QString::fromStdString(formatSignificant(h.smallestValue, 5)))
                  .arg(QString::fromStdString(formatSignificant(h.largestValue, 5))));
    EXPECT_GT(h.valuesAbove, h.totalCount);
    type(1139, "400");
    EXPECT_EQ(histogram().rangeEnd, 400.0f);
    const std::uint32_t strict = histogram().totalCount;
    ASSERT_GT(strict, 0u);
    EXPECT_EQ(textOf(1177), "Anzahl = " + QString::number(strict));
    ASSERT_GE(histogram().fitIterations, 0);
    EXPECT_EQ(textOf(1188), "n  = " + QString::number(histogram().fitIterations));
    EXPECT_EQ(findChild<QLabel>("fitNote")->text(), "");

    // Each keystroke in "r² min." runs the filter once, without a Gauss fit;
    // the decimal comma reads as a point.
    const auto runs = window->session().filterRuns();
    type(1127, "0,5");
    EXPECT_EQ(window->session().filterRuns(), runs + 3);
    EXPECT_EQ(window->session().filter().minimumCorrelation, 0.5f);
    // Quick work shows no progress window.
    EXPECT_TRUE(recorder.titles.empty());
    int kept = 0;
    for (std::size_t i = 0; i < evaluation().correlation->pixelCount(); ++i) {
        const float ed = evaluation().equivalentDose->rows.data()[i];
        // Counted as the histogram counts over 0 ... 400 in cells of 0.08.
        if (evaluation().correlation->rows.data()[i] >= 0.5f && ed > -0.08f && ed < 400.0f &&
            ed != 0.0f)
            ++kept;
    }
    EXPECT_EQ(histogram().totalCount, std::uint32_t(kept));
    EXPECT_GT(histogram().totalCount, strict);
    EXPECT_TRUE(textOf(1176).startsWith(QString::number(kept) + " Punkte insgesamt."));

    // A trace-back bound is checked when its edit is finished: typing 100
    // over the start's 0.15 passes through 1 and 10, both above the end 0.2.
    typeAndEnter(1140, "100");
    EXPECT_EQ(control<QLineEdit>(1140)->text(), "0.15");  // 100 is above the end: refused
    typeAndEnter(1141, "300");
    typeAndEnter(1140, "100");
    EXPECT_EQ(histogram().traceStart, 100.0f);
    EXPECT_EQ(histogram().traceEnd, 300.0f);
    const int marked = nonZeroPixels(window->session().traceBackImage());
    ASSERT_GT(marked, 0);
    // A refused end: the field shows the end that holds, and the marks stay.
    typeAndEnter(1141, "50");
    EXPECT_EQ(control<QLineEdit>(1141)->text(), "300.");
    EXPECT_EQ(histogram().traceEnd, 300.0f);
    EXPECT_EQ(nonZeroPixels(window->session().traceBackImage()), marked);
    // Enter applied the fields and left the window open.
    EXPECT_TRUE(window->isVisible());

    // "Für:" without the fit shown: everything but the fit is recomputed.
    control<QCheckBox>(1192)->click();
    const float fitXc = histogram().fitXc;
    control<QComboBox>(1165)->setCurrentIndex(2);
    EXPECT_EQ(window->session().series(), 2);
    EXPECT_EQ(histogram().fitXc, fitXc);
    // No ROIs painted: a count of 0 and no values of the previous series.
    EXPECT_EQ(textOf(1177), "Anzahl = 0");
    EXPECT_EQ(textOf(1178), "Mittelwert = –");
    EXPECT_EQ(textOf(1182), "Standard-Abweichung = –");

    // The scale spin: halving down to 0 and doubling 0 keeps 0.
    for (int k = 0; k < 20; ++k) clickArrow(1190, "up");
    EXPECT_EQ(histogram().scaleHeight, 0);
    clickArrow(1190, "down");
    EXPECT_EQ(histogram().scaleHeight, 0);
    EXPECT_TRUE(textOf(1176).contains("Skalen-Höhe: 0 "));
}

TEST_F(EvaluationWindowTest, ExportsTheDistributionUnderItsProposedName) {
    type(1139, "500");
    dialogs.fileAnswers.push_back(QString::fromStdString(path("verteilung.txt")));
    control<QPushButton>(1143)->click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const FileDialogOptions& options = dialogs.fileRequests[0].options;
    EXPECT_EQ(options.fileName, "i0,0_k0,94999999.txt");
    EXPECT_EQ(options.filter, "Textdatei (Tabs getrennt) (*.txt)|*.txt||");
    EXPECT_EQ(options.defaultExtension, "lkp");
    EXPECT_TRUE(options.askOverwrite);
    EXPECT_TRUE(dialogs.messages.empty());

    const std::vector<std::string> lines = linesOf(readFileBytes(path("verteilung.txt")));
    ASSERT_EQ(lines.size(), 5002u);
    EXPECT_EQ(lines[0], "Lumikarten! H\xE4ufigkeitsverteilung");  // Windows-1252
    long counted = 0;
    for (std::size_t i = 2; i < lines.size(); ++i)
        counted += std::stol(lines[i].substr(lines[i].find('\t') + 1));
    EXPECT_EQ(counted, long(histogram().totalCount));
    EXPECT_EQ(lines[2].substr(0, lines[2].find('\t')), "0,050000001");  // centre of cell 0

    // A file that cannot be created.
    dialogs.fileAnswers.push_back(QString::fromStdString(path("fehlt/verteilung.txt")));
    control<QPushButton>(1143)->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Lumikarten");
    EXPECT_EQ(dialogs.messages[0].text, "Probleme beim Erstellen/Öffnen der Datei");
}

TEST_F(EvaluationWindowTest, TTestComparesTheRoisPaintedInTheMask) {
    type(1139, "500");
    type(1127, "0");
    // The ROI editor paints ROI 1 over the left half and ROI 2 over the top
    // of the right half, and a single pixel in ROI 3.
    int opened = 0;
    opener.onRoiEditor = [&](const RecordingWindowOpener::RoiEditorCall& request) {
        ++opened;
        EXPECT_EQ(&request.evaluation, &evaluation());
        EXPECT_EQ(request.parent, window.get());
        paintRoi(request.mask, 0, 0, 16, 1);
        paintRoi(request.mask, 0, 16, 16, 1);
        paintRoi(request.mask, 16, 0, 16, 2);
        paintRoi(request.mask, 31, 31, 1, 3);
    };
    control<QPushButton>(1160)->click();
    EXPECT_EQ(opened, 1);
    ASSERT_GT(histogram().roiTotals[0], 100);
    ASSERT_GT(histogram().roiTotals[1], 100);

    // The order of the ROI series: moving the selected entry.
    QListWidget* order = control<QListWidget>(1193);
    order->setCurrentRow(0);
    clickArrow(1194, "up");  // the first entry cannot move up
    EXPECT_EQ(order->item(0)->text(), "ROI 1");
    clickArrow(1194, "down");
    EXPECT_EQ(order->item(0)->text(), "ROI 2");
    EXPECT_EQ(order->item(1)->text(), "ROI 1");
    EXPECT_EQ(order->currentRow(), 1);
    EXPECT_EQ(histogram().roiOrder[0], 1);

    struct Run {
        int first, second;  // 0: no choice
        QString result;
    };
    std::vector<Run> runs{{1, 2, {}}, {2, 1, {}}, {0, 2, {}}, {3, 1, {}}};
    for (Run& run : runs) {
        opener.prompt = [&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Lumikarten - t-Test");
            dialog.show();
            EXPECT_EQ(findControl<QLabel>(&dialog, 1219)->text(), TTestWindow::startText());
            auto* first = findControl<QListWidget>(&dialog, 1130);
            auto* second = findControl<QListWidget>(&dialog, 1131);
            EXPECT_EQ(first->count(), 8);
            if (run.first > 0) first->setCurrentRow(run.first - 1);
            if (run.second > 0) second->setCurrentRow(run.second - 1);
            findControl<QPushButton>(&dialog, 1218)->click();
            run.result = findControl<QLabel>(&dialog, 1219)->text();
            findControl<QPushButton>(&dialog, 1)->click();
            return dialog.result();
        };
        control<QPushButton>(1218)->click();
    }
    const TTestResult test = roiTTest(histogram(), 1, 2);
    EXPECT_EQ(runs[0].result.toStdString(), tTestResultText(test, 1, 2));
    EXPECT_TRUE(runs[0].result.contains(
        QStringLiteral("\nROI 1: n = %1\n").arg(histogram().roiTotals[0])));
    EXPECT_NE(runs[0].result, runs[1].result);  // t changes its sign
    EXPECT_TRUE(runs[1].result.startsWith("Ergebnis:\nt-Wert: " +
                                          QString::fromStdString(formatSignificant(-test.t, 10))));
    EXPECT_EQ(runs[2].result, TTestWindow::startText());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Lumikarten");
    EXPECT_EQ(dialogs.messages[0].text, "Bitte zwei ROIs auswählen.");
    // ROI 3 holds one pixel: the result is named, not shown as "nan".
    EXPECT_TRUE(runs[3].result.startsWith(
        "Ergebnis:\nt-Wert: nicht bestimmbar\nProb:  nicht bestimmbar\n"));
    EXPECT_TRUE(runs[3].result.endsWith("\n(ROI 3 enthält weniger als zwei Werte.)"));
}

TEST_F(EvaluationWindowTest, MouseOpensAndClosesThePixelPanelAndTheViewer) {
    const ImageMatrix& dose = *evaluation().equivalentDose;
    const QPoint centre = panelRect(0).center();
    const std::optional<QPoint> pixel = panelPixelAt(centre, dose);
    ASSERT_TRUE(pixel.has_value());

    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    PixelInfoPanel* panel = window->pixelPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    EXPECT_EQ(panel->yMode(), 0);
    EXPECT_EQ(panel->curve().column, pixel->x());
    EXPECT_EQ(panel->curve().row, pixel->y());
    EXPECT_EQ(findControl<QLabel>(panel, 1226)->text(),  // counted from 1
              QStringLiteral("(%1,%2)").arg(pixel->x() + 1).arg(pixel->y() + 1));
    EXPECT_TRUE(findControl<QLabel>(panel, 1227)->text().startsWith("ED:     "));
    EXPECT_TRUE(findControl<QLabel>(panel, 1230)->text().startsWith("Parameter [0]: "));
    EXPECT_EQ(findControl<QLabel>(panel, 1236)->text(), "");  // three parameters
    // The curve is drawn with its fitted growth curve (dark blue).
    int curvePixels = 0;
    const QImage& picture = panel->picture();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == qRgb(0, 0, 122)) ++curvePixels;
    EXPECT_GT(curvePixels, 50);

    // A left click on the panel itself stays there; Shift shows the normalisation values.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(window->pixelPanel(), panel);
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::ShiftModifier, panelRect(2).center());
    ASSERT_NE(window->pixelPanel(), nullptr);
    EXPECT_EQ(window->pixelPanel()->yMode(), 1);

    // Right clicks close it, on the window and on the panel.
    QTest::mouseClick(window.get(), Qt::RightButton, Qt::NoModifier, QPoint(700, 700));
    EXPECT_EQ(window->pixelPanel(), nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_NE(window->pixelPanel(), nullptr);
    // A whole click: a press alone leaves the button held for the mouse
    // events of the tests that follow.
    QTest::mouseClick(window->pixelPanel(), Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(window->pixelPanel(), nullptr);
    // A click beside the map closes the panel and opens none.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(562, 100));
    EXPECT_EQ(window->pixelPanel(), nullptr);

    // The double click opens the viewer on the panel's map.
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, panelRect(4).center());
    std::vector<const ImageMatrix*> viewed;
    opener.onViewer = [&](ImageMatrix& image, QWidget* parent) {
        EXPECT_EQ(parent, window.get());
        viewed.push_back(&image);
    };
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, panelRect(4).center());
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 700));
    control<QPushButton>(1144)->click();
    EXPECT_EQ(viewed, (std::vector<const ImageMatrix*>{evaluation().equivalentDose.get(),
                                                       &window->session().traceBackImage()}));
}

TEST_F(EvaluationWindowTest, ChangesDrawAgainOnlyThePanelsWhoseMapsChanged) {
    auto keys = [&] {
        window->repaint();
        std::vector<qint64> k;
        for (int p = 0; p < EvaluationSession::kPanelCount; ++p)
            k.push_back(window->panelPicture(p).cacheKey());
        return k;
    };
    const std::vector<qint64> start = keys();
    EXPECT_NE(window->panelPicture(2).pixel(275, 82), 0u);  // the filtered dose is drawn

    // The filter rewrites the filtered dose (panel 2) and the filtered
    // relative error (panel 5); the range changes no map.
    type(1127, "0.5");
    std::vector<qint64> after = keys();
    for (int p = 0; p < EvaluationSession::kPanelCount; ++p)
        EXPECT_EQ(after[std::size_t(p)] != start[std::size_t(p)], p == 2 || p == 5) << p;
    type(1139, "400");
    EXPECT_EQ(keys(), after);

    // A new choice draws that panel; the trace-back overlay draws them all.
    control<QComboBox>(1168)->setCurrentIndex(4);
    std::vector<qint64> chosen = keys();
    EXPECT_NE(chosen[0], after[0]);
    EXPECT_TRUE(std::equal(chosen.begin() + 1, chosen.end(), after.begin() + 1));
    control<QCheckBox>(1157)->click();
    const std::vector<qint64> overlaid = keys();
    for (int p = 0; p < EvaluationSession::kPanelCount; ++p)
        EXPECT_NE(overlaid[std::size_t(p)], chosen[std::size_t(p)]) << p;
}

TEST_F(EvaluationWindowTest, WhatTheWindowWroteStaysInTheEvaluationWhenItCloses) {
    type(1127, "0.3");
    window.reset();
    const GrowthEvaluation& e = evaluation();
    int expected = 0;
    for (std::size_t i = 0; i < e.correlation->pixelCount(); ++i)
        if (e.correlation->rows.data()[i] >= 0.3f && e.equivalentDose->rows.data()[i] != 0.0f)
            ++expected;
    EXPECT_EQ(nonZeroPixels(*e.equivalentDoseFiltered), expected);

    // A second window on the same evaluation starts from the initial settings.
    open(calculatedSample().configuration, evaluation());
    EXPECT_LT(nonZeroPixels(*e.equivalentDoseFiltered), expected);
}

TEST_F(EvaluationWindowTest, AdjustRangeShowsEveryDoseAndStartsTheFitFromTheData) {
    // The doses are seconds: the range 0 ... 5 leaves most of them above it.
    ASSERT_GT(histogram().valuesAbove, 0u);
    findChild<QPushButton>("adjustRange")->click();
    const Histogram& h = histogram();
    EXPECT_EQ(h.valuesBelow + h.valuesAbove, 0u);
    EXPECT_GT(h.totalCount, 0u);
    EXPECT_EQ(control<QLineEdit>(1138)->text().toStdString(), formatSignificant(h.rangeStart, 6));
    EXPECT_EQ(control<QLineEdit>(1139)->text().toStdString(), formatSignificant(h.rangeEnd, 6));
    EXPECT_TRUE(findChild<QLabel>("rangeCoverage")->text().startsWith(
        "Außerhalb des Bereichs: 0 darunter, 0 darüber; Werte von "));
    EXPECT_EQ(h.startXc, h.mean);
    EXPECT_EQ(control<QLineEdit>(1152)->text().toStdString(), formatSignificant(h.startXc, 6));
    EXPECT_EQ(control<QLineEdit>(1153)->text().toStdString(), formatSignificant(h.startS, 6));
    EXPECT_GE(h.fitIterations, 0);
    EXPECT_NEAR(h.fitXc, h.mean, 2 * h.standardDeviation);

    // A failed fit names its reason; "Startwerte aus Daten" starts it again
    // from the moments.
    type(1152, "-1000");
    type(1153, "0");
    ASSERT_LT(h.fitIterations, 0);
    EXPECT_EQ(textOf(1188), "n  = fehlgeschlagen");
    EXPECT_EQ(textOf(1185), "xc  = –");
    EXPECT_EQ(findChild<QLabel>("fitNote")->text().toStdString(), h.fitFailureNote());
    EXPECT_FALSE(h.fitFailureNote().empty());
    findChild<QPushButton>("startValuesFromData")->click();
    EXPECT_EQ(h.startXc, h.mean);
    EXPECT_GE(h.fitIterations, 0);
    EXPECT_EQ(findChild<QLabel>("fitNote")->text(), "");
}

TEST_F(EvaluationWindowTest, EnterNeverClosesAndClosingAsksForRoisInNoFile) {
    for (const int id : {1127, 1139, 1151, 1141}) {
        typeAndEnter(id, "0.3");
        EXPECT_TRUE(window->isVisible()) << id;
    }
    EXPECT_TRUE(dialogs.messages.empty());

    // The ROI editor hands over painted ROIs that it did not save.
    bool saved = false;
    opener.onRoiEditor = [&](const RecordingWindowOpener::RoiEditorCall& request) {
        paintRoi(request.mask, 2, 2, 4, 1);
        request.maskInFile = saved;
    };
    control<QPushButton>(1160)->click();
    dialogs.messageAnswers = {MessageAnswer::No};
    control<QPushButton>(1)->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Lumikarten");
    EXPECT_EQ(dialogs.messages[0].text,
              "Die ROIs wurden seit dem letzten Speichern geändert und gehen beim Schließen "
              "verloren.\nFenster trotzdem schließen?");
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);  // Escape asks too
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(window->isVisible());

    // Saved in the editor: the window closes without a question.
    saved = true;
    control<QPushButton>(1160)->click();
    control<QPushButton>(1)->click();
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_FALSE(window->isVisible());
}

// The first click of a double click on a map opens the pixel panel over the
// map, and the panel takes the second click: the viewer opens all the same.
// The clicks go through the window system, as the user's do.
TEST_F(EvaluationWindowTest, DoubleClickOnAMapUnderThePixelPanelOpensTheViewer) {
    std::vector<const ImageMatrix*> viewed;
    opener.onViewer = [&](ImageMatrix& image, QWidget*) { viewed.push_back(&image); };
    const QPoint point = panelRect(0).center();  // under the panel, once it is open
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_EQ(viewed.size(), 1u);
    const auto& maps = window->session().maps();
    EXPECT_EQ(viewed[0], maps[std::size_t(control<QComboBox>(1168)->currentIndex())].map);
    EXPECT_EQ(window->pixelPanel(), nullptr);

    // A double click on a panel that was open before stays on the panel.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_NE(window->pixelPanel(), nullptr);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(viewed.size(), 1u);
    EXPECT_NE(window->pixelPanel(), nullptr);
}

// On 1600 × 1200 the window is as it always was; on 1366 × 768 its page
// scrolls, the pixel panel with it, and "Schließen" can be brought into view.
TEST_F(EvaluationWindowTest, OnASmallScreenThePageScrollsAndCloseCanBeReached) {
    ScreenFit* fit = ScreenFit::of(*window);
    ASSERT_NE(fit, nullptr);
    fit->fitToRoom({1600 - 8, 1200 - 32});
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(1241, 960));
    EXPECT_FALSE(fit->scrolls());

    fit->fitToRoom({1366 - 8, 768 - 32});  // with a title bar
    QApplication::processEvents();
    EXPECT_LE(window->height(), 768 - 32);
    EXPECT_TRUE(fit->scrolls());
    QPushButton* close = control<QPushButton>(1);
    const auto onScreen = [&](QWidget* widget) {
        return window->rect().contains(
            QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size()));
    };
    EXPECT_FALSE(onScreen(close));
    fit->scrollArea()->ensureWidgetVisible(close);
    EXPECT_TRUE(onScreen(close));

    // Scrolled down: a click on a map (through the window system, where the
    // map now is in the window) still picks that map's pixel, and the pixel
    // panel lies on the page.
    fit->scrollArea()->verticalScrollBar()->setValue(100);
    const QPoint centre = panelRect(2).center();
    const QPoint inWindow = fit->client()->mapTo(window.get(), centre);
    ASSERT_EQ(inWindow.y(), centre.y() - 100);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    PixelInfoPanel* panel = window->pixelPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), fit->client());
    const std::optional<QPoint> pixel = panelPixelAt(centre, *evaluation().equivalentDose);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_EQ(panel->curve().column, pixel->x());
    EXPECT_EQ(panel->curve().row, pixel->y());
}
