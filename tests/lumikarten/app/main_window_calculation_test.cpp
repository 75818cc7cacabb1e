// The calculations started from the main window's menus on a small synthetic
// sample: a growth calculation to its end with its line in the evaluation
// list, evaluation windows and the plateau over the selected lines, a
// shine-down cancelled in the progress window, and the main window closed
// while a calculation runs. A worker that must still run when the test acts
// is held by a row gate; every wait has a generous deadline.
#include <gtest/gtest.h>

#include <QSettings>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "common/control_id.h"
#include "common/user_dialogs.h"
#include "common/wait_window.h"
#include "lumikarten/app/main_window.h"
#include "lumikarten/calc/growth_curve_dialog.h"
#include "lumikarten/calc/shine_down_dialog.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/eval/evaluation_window.h"
#include "lumikarten/roi_editor/roi_editor.h"
#include "tests/lumikarten/app/main_window_fixture.h"
#include "tests/support/row_gate.h"
#include "tests/support/simulated_sample.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

constexpr int kDeadlineMs = RowGate::kDeadlineMs;

void click(const QWidget* window, int id) {
    QPushButton* button = findControl<QPushButton>(window, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

class MainWindowCalculationTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        const SimulatedSample sample = simulate(squareSample(16, 5));
        ASSERT_EQ(saveConfiguration(sample.configuration, path("sample.lkd")), ConfigFileError::None);

        // Shows each sub-dialog, lets the test drive it and waits until it closed.
        openWindow([this](QDialog& dialog) {
            dialog.show();
            if (drive_) drive_(dialog);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kDeadlineMs))
                << dialog.windowTitle().toStdString();
            return dialog.result();
        });
        ASSERT_TRUE(window_->loadFile(QString::fromStdString(path("sample.lkd"))));
    }

    void selectTile(int group, int slot) {
        QTest::mouseClick(window_->clientArea(), Qt::LeftButton, {},
                          QPoint(32 + 140 * group + 70, 225 + 120 * slot + 60));
        ASSERT_EQ(window_->gridView().selectedGroup, group);
    }
    QListWidget* evaluationList() const { return findControl<QListWidget>(window_.get(), 1130); }
    bool menuItemEnabled(int id) {
        emit window_->findChild<QMenu*>(QStringLiteral("Auswertung"))->aboutToShow();
        return window_->action(id)->isEnabled();
    }
    // "Wachstumskurven berechnen" with the dialog's initial settings (MASS).
    void calculateGrowth() {
        drive_ = [](QDialog& dialog) {
            if (dynamic_cast<GrowthCurveDialog*>(&dialog)) click(&dialog, 3);
        };
        window_->action(32801)->trigger();
    }

    std::function<void(QDialog&)> drive_;
};

TEST_F(MainWindowCalculationTest, GrowthRunsFromTheMenuAndItsEvaluationsOpenAndCombine) {
    selectTile(0, 0);
    calculateGrowth();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].caption, "Lumikarten!");
    EXPECT_EQ(dialogs_.messages[0].text, "Berechnung der Wachstumskurven beendet.");
    const Configuration& configuration = window_->configuration();
    ASSERT_EQ(configuration.growthEvaluationCount, 1);
    ASSERT_TRUE(configuration.growthEvaluations[0]->equivalentDose);
    EXPECT_EQ(configuration.growthEvaluations[0]->equivalentDose->width, 16);
    ASSERT_EQ(evaluationList()->count(), 1);
    EXPECT_EQ(evaluationList()->item(0)->text(), "Nr. 1, ZS: 0, Prot: 1, Fit: 0");

    selectTile(0, 1);
    calculateGrowth();
    calculateGrowth();
    ASSERT_EQ(evaluationList()->count(), 3);
    EXPECT_EQ(evaluationList()->item(2)->text(), "Nr. 3, ZS: 1, Prot: 1, Fit: 0");

    // "Wachstumskurven auswerten": enabled with a selected line; one window
    // after the other for each selected line.
    EXPECT_FALSE(menuItemEnabled(32803));
    for (int line = 0; line < 3; ++line) evaluationList()->item(line)->setSelected(true);
    EXPECT_TRUE(menuItemEnabled(32803));
    // In the first, "Editieren..." opens the ROI editor on its mask.
    int evaluationWindows = 0;
    int roiEditors = 0;
    drive_ = [&](QDialog& dialog) {
        if (dynamic_cast<RoiEditor*>(&dialog)) {
            ++roiEditors;
            dialog.reject();
            return;
        }
        ASSERT_NE(dynamic_cast<EvaluationWindow*>(&dialog), nullptr);
        if (evaluationWindows++ == 0) click(&dialog, 1160);
        dialog.reject();
    };
    window_->action(32803)->trigger();
    EXPECT_EQ(evaluationWindows, 3);
    EXPECT_EQ(roiEditors, 1);

    // The plateau over lines 1 and 3.
    evaluationList()->item(1)->setSelected(false);
    dialogs_.messages.clear();
    window_->action(32809)->trigger();
    ASSERT_NE(configuration.plateau, nullptr);
    EXPECT_EQ(configuration.plateau->evaluationCount, 2);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, "Plateau berechnet!");
}

TEST_F(MainWindowCalculationTest, ShineDownCancelledInTheProgressWindowLeavesNoResults) {
    selectTile(1, 0);
    RowGate gate;
    drive_ = [&](QDialog& dialog) {
        auto* shineDown = dynamic_cast<ShineDownDialog*>(&dialog);
        ASSERT_NE(shineDown, nullptr);
        shineDown->setJobAdjustment([&](ShineDownJob& job) {
            job.threadCount = 1;
            job.afterRow = gate.hook();
        });
        click(&dialog, 1200);
        ASSERT_TRUE(gate.waitUntilHeld());
        click(shineDown->waitWindow(), 1171);  // "Abbrechen" of the progress window
        gate.open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shineDown->running(); }, kDeadlineMs));
        EXPECT_TRUE(dialog.isVisible());
        click(&dialog, 2);
    };
    window_->action(32800)->trigger();
    EXPECT_EQ(window_->configuration().shineDown.present, 0);
    EXPECT_FALSE(menuItemEnabled(32802));
    EXPECT_TRUE(dialogs_.messages.empty());

    // Run to its end, "Ausleuchtkurven auswerten" is enabled.
    drive_ = [](QDialog& dialog) { click(&dialog, 1200); };
    window_->action(32800)->trigger();
    EXPECT_EQ(window_->configuration().shineDown.present, 1);
    EXPECT_EQ(window_->configuration().shineDown.doseGroupIndex, 1);
    EXPECT_TRUE(menuItemEnabled(32802));
}

TEST_F(MainWindowCalculationTest, ClosingTheMainWindowWhileAGrowthRunsWaitsForIt) {
    selectTile(0, 0);
    RowGate gate;
    drive_ = [&](QDialog& dialog) {
        auto* growth = dynamic_cast<GrowthCurveDialog*>(&dialog);
        ASSERT_NE(growth, nullptr);
        growth->setJobAdjustment([&](GrowthJob& job) {
            job.threads.threadCount = 1;
            job.afterRow = gate.hook();
        });
        click(&dialog, 3);
        ASSERT_TRUE(gate.waitUntilHeld());
        EXPECT_TRUE(window_->close());  // nothing unsaved: the window goes
        dialog.close();                 // the dialog stays while its worker runs
        EXPECT_TRUE(dialog.isVisible());
        gate.open();
    };
    window_->action(32801)->trigger();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->configuration().growthEvaluationCount, 1);
    window_.reset();  // destroys the configuration the worker wrote into
}

}  // namespace
