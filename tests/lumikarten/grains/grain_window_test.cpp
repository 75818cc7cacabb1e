// The window "Kornweise Auswertung" driven offscreen on a synthetic sample:
// its opening from the evaluation window, table and picture selecting each
// other, settings that find the grains again, hand edits, the export, the age
// models and the grains kept for the ROI editor; and the label picture the
// ROI editor draws.
#include "lumikarten/grains/grain_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <memory>

#include "common/application_setup.h"
#include "common/progress_state.h"
#include "common/user_dialogs.h"
#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/dose_models/dose_model_window.h"
#include "lumikarten/eval/evaluation_window.h"
#include "lumikarten/eval/pixel_info_panel.h"
#include "lumikarten/grains/grain_picture.h"
#include "lumikarten/roi_editor/roi_editor_state.h"
#include "tests/support/recording_window_opener.h"
#include "tests/support/sample_growth.h"
#include "tests/support/simulated_sample.h"
#include "tests/support/window_test.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

class GrainWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        sim::SampleSettings settings = squareSample(48, 5);
        settings.frames = 4;
        configuration = simulate(settings).configuration;
    }
    // The growth calculation the evaluation window needs.
    void calculate() {
        ASSERT_EQ(runSaturatingGrowth(configuration, evaluation), GrowthEnd::Finished);
    }
    template <class Widget>
    Widget* find(QWidget& window, const char* name) {
        return childNamed<Widget>(window, name);
    }
    static void waitForGrains(GrainWindow& window) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.searching(); }, 60000));
    }
    std::vector<int> selectedRows(GrainWindow& window) {
        std::vector<int> rows;
        for (const QModelIndex& index :
             find<QTableView>(window, "grainTable")->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // A pixel of the grain with the given number.
    static QPoint pixelOf(const GrainMap& map, std::int32_t number) {
        for (int r = 0; r < map.height; ++r)
            for (int c = 0; c < map.width; ++c)
                if (map.labelAt(c, r) == number) return {c, r};
        return {-1, -1};
    }

    Configuration configuration;
    GrowthEvaluation evaluation;
    RecordingUserDialogs dialogs;
    RecordingWindowOpener opener{dialogs};
};

TEST_F(GrainWindowTest, OpensFromTheEvaluationWindowAndKeepsItsGrains) {
    calculate();
    EvaluationWindow evaluationWindow(configuration, evaluation, opener);
    std::size_t grains = 0;
    std::string title;
    opener.prompt = [&](QDialog& dialog) {
        auto* window = dynamic_cast<GrainWindow*>(&dialog);
        EXPECT_NE(window, nullptr);
        if (window == nullptr) return 0;
        window->show();
        waitForGrains(*window);
        title = window->windowTitle().toStdString();
        grains = window->session().map().grains.size();
        find<QPushButton>(*window, "close")->click();
        return window->result();
    };
    find<QPushButton>(evaluationWindow, "grains")->click();
    EXPECT_EQ(title, "Lumikarten - Kornweise Auswertung");
    EXPECT_GT(grains, 2u);
    // Kept: the ROI editor lists the label map as a background.
    ASSERT_NE(evaluation.grains, nullptr);
    const auto backgrounds = roiBackgrounds(configuration, evaluation);
    EXPECT_EQ(backgrounds[6].image, &evaluation.grains->labels);
    GrainMap kept;
    ASSERT_EQ(labelsFromImage(evaluation.grains->labels, kept), "");
    ImageMatrix zero;
    zero.create(kept.width, kept.height, "", 0.0f, 1.0f, true);
    describeGrains(kept, zero, 0.0f);
    EXPECT_EQ(kept.grains.size(), grains);

    // An evaluation that cannot have grains says why instead.
    evaluation.timeSlot = 9;
    find<QPushButton>(evaluationWindow, "grains")->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Die Körner dieser Auswertung können nicht gesucht werden:\n"
                             "Die Dosisgruppe 0 hat kein Bild an Position 10."));
}

TEST_F(GrainWindowTest, TablePictureEditsAndExports) {
    evaluation.timeSlot = 0;
    evaluation.protocol = 1;
    evaluation.model = int(CurveModel::SaturatingExponential);
    evaluation.normalised = 1;
    GrainWindow window(configuration, evaluation, opener);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    waitForGrains(window);
    GrainSession& session = window.session();
    auto* table = find<QTableView>(window, "grainTable");
    ASSERT_GE(session.rowCount(), 4);
    EXPECT_EQ(table->model()->rowCount(), session.rowCount());
    EXPECT_EQ(table->model()->headerData(5, Qt::Horizontal).toString(),
              QStringLiteral("Dosis [s]"));
    EXPECT_EQ(find<QLabel>(window, "status")->text().toStdString(), session.statusText());
    EXPECT_EQ(find<QLineEdit>(window, "threshold")->text(), QStringLiteral("5"));

    // A row marks its grain and shows its curve.
    table->selectRow(2);
    const std::int32_t second = session.grainOfRow(2);
    EXPECT_EQ(session.selected(), std::vector<std::int32_t>{second});
    ASSERT_NE(window.curvePanel(), nullptr);
    EXPECT_EQ(window.curvePanel()->findChild<QLabel*>(QStringLiteral("1226"))->text().toStdString(),
              session.curveTitle(second));

    // A click on a grain selects its row, with Ctrl it joins the selection.
    const std::int32_t first = session.grainOfRow(0), third = session.grainOfRow(3);
    const QPoint a = pixelOf(session.map(), first), b = pixelOf(session.map(), third);
    QTest::mouseClick(window.picture(), Qt::LeftButton, {}, window.pointOnPixel(a.x(), a.y()));
    EXPECT_EQ(session.selected(), std::vector<std::int32_t>{first});
    EXPECT_EQ(selectedRows(window), std::vector<int>{0});
    QTest::mouseClick(window.picture(), Qt::LeftButton, Qt::ControlModifier,
                      window.pointOnPixel(b.x(), b.y()));
    EXPECT_EQ(session.selected(), (std::vector<std::int32_t>{first, third}));
    EXPECT_EQ(selectedRows(window), (std::vector<int>{0, 3}));

    // Sorting keeps the selection on the grains.
    table->sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(session.sortColumn(), GrainColumn::Area);
    EXPECT_EQ(selectedRows(window),
              (std::vector<int>{std::min(session.rowOfGrain(first), session.rowOfGrain(third)),
                                std::max(session.rowOfGrain(first), session.rowOfGrain(third))}));

    // Merged by hand.
    const std::size_t before = session.map().grains.size();
    find<QPushButton>(window, "mergeGrains")->click();
    EXPECT_EQ(session.map().grains.size(), before - 1);
    EXPECT_EQ(table->model()->rowCount(), int(before - 1));
    EXPECT_TRUE(find<QLabel>(window, "status")
                    ->text()
                    .contains(QStringLiteral("von Hand 0 entfernt, 1 zusammengeführt")));

    // A new setting would lose the edit: asked first; No keeps field and grains.
    auto* threshold = find<QLineEdit>(window, "threshold");
    threshold->setText(QStringLiteral("6"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Die von Hand entfernten und zusammengeführten Körner gehen bei "
                             "einer neuen Suche verloren.\nKörner neu suchen?"));
    EXPECT_EQ(threshold->text(), QStringLiteral("5"));
    EXPECT_TRUE(session.editedByHand());
    dialogs.messageAnswers.push_back(MessageAnswer::Yes);
    threshold->setText(QStringLiteral("6"));
    EXPECT_TRUE(window.searching());
    waitForGrains(window);
    EXPECT_FALSE(session.editedByHand());
    EXPECT_EQ(session.settings().threshold, 6.0f);

    // A setting that cannot be used: said in the status line, no search.
    find<QLineEdit>(window, "minimumArea")->setText(QStringLiteral("0"));
    EXPECT_EQ(find<QLabel>(window, "status")->text(),
              QStringLiteral("Die kleinste Kornfläche muss mindestens 1 Bildpunkt sein."));
    EXPECT_FALSE(window.searching());
    find<QLineEdit>(window, "minimumArea")->setText(QStringLiteral("4"));

    // The table as the batch command writes it.
    dialogs.fileAnswers.push_back(QString::fromStdString(path("korn")));
    find<QPushButton>(window, "exportGrains")->click();
    EXPECT_EQ(readFileBytes(path("korn.csv")), session.tableCsv());

    // The age models on the grain doses.
    std::size_t doses = 0;
    opener.prompt = [&](QDialog& dialog) {
        if (auto* models = dynamic_cast<DoseModelWindow*>(&dialog))
            doses = models->state().sample().size() + std::size_t(models->state().sample().leftOut);
        return 0;
    };
    find<QPushButton>(window, "doseModels")->click();
    EXPECT_EQ(doses, session.map().grains.size());
}

TEST(GrainLabelPicture, TouchingGrainsDifferOnBlack) {
    ImageMatrix labels;
    labels.create(5, 3, "Körner", 0.0f, 1.0f, true);
    const float values[3][5] = {{1, 1, 2, 0, 3}, {1, 2, 2, 0, 3}, {0, 0, 0, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) labels.rows[r][c] = values[r][c];
    const QImage picture = grainLabelPicture(labels);
    ASSERT_EQ(picture.size(), QSize(5, 3));
    EXPECT_EQ(picture.pixel(3, 0), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(0, 0), picture.pixel(0, 1));  // one grain, one grey
    EXPECT_NE(picture.pixel(1, 0), picture.pixel(2, 0));  // touching grains differ
    EXPECT_NE(picture.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(qRed(picture.pixel(4, 0)), qGreen(picture.pixel(4, 0)));  // grey
}

}  // namespace
