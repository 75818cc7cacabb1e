// ShineDownDialog ("Ausleuchtkurven berechnen"): the modal dialog in which the
// user chooses the decay model and the error terms for the shine-down
// calculation of one dose group and starts it. The calculation runs on a
// worker thread with a progress window; a 250 ms timer closes the dialog with
// the message "Berechnung der Ausleuchtkurven beendet." once it has finished.
//
// Cancelling through the progress window removes all shine-down results and
// leaves the dialog open, so "Berechnen" may be pressed again. Closing the
// dialog while the worker runs ("Abbrechen", Escape, the close box) cancels
// the calculation; the dialog closes on the timer tick after the worker has
// ended (the user-interface thread never waits for it).
//
// A job the calculation cannot run (checkShineDownJob) is refused with its
// German message before anything starts.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "lumikarten/calc/calculation_run.h"
#include "lumikarten/calc/shine_down_calculation.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;
class UserDialogs;
class WaitWindow;

class ShineDownDialog : public QDialog {
    Q_OBJECT
public:
    // configuration: receives the results and must outlive the dialog.
    ShineDownDialog(Configuration& configuration, std::int32_t doseGroupIndex,
                    UserDialogs& dialogs, QWidget* parent = nullptr);
    ~ShineDownDialog() override;

    // True while a calculation runs (from "Berechnen" until the run has
    // reported the worker's end).
    bool running() const { return run_.active(); }
    // The progress window of the current or last run; nullptr before the first.
    WaitWindow* waitWindow() const { return run_.waitWindow(); }

    // Seam for tests: changes every job just before its worker starts (for
    // example one pool thread and a row hook that holds the worker).
    void setJobAdjustment(std::function<void(ShineDownJob&)> adjust) {
        adjustJob_ = std::move(adjust);
    }

public slots:
    void reject() override;

private:
    void buildControls();

    // user -> calculation
    ShineDownJob readJob() const;
    void startCalculation();

    // calculation -> dialog
    void calculationEnded(CalculationRun::End end);

    Configuration& configuration_;
    const std::int32_t doseGroupIndex_;
    UserDialogs& dialogs_;
    std::function<void(ShineDownJob&)> adjustJob_;
    bool closeRequested_ = false;

    QPushButton* calculateButton_ = nullptr;  // 1200
    QButtonGroup* models_ = nullptr;          // 1197, 1198, 1199, 1201 as indices 0 … 3
    QCheckBox* countingErrorBox_ = nullptr;   // 1121
    QCheckBox* readoutNoiseBox_ = nullptr;    // 1122

    // Last member: destroyed first, so its worker ends before anything above goes.
    CalculationRun run_{[this](CalculationRun::End end) { calculationEnded(end); }};
};
