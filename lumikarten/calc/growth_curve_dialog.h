// GrowthCurveDialog ("Wachstumskurven berechnen"): the modal dialog in which
// the user chooses protocol, growth model, corrections and error terms for
// one growth evaluation at one time slot and starts the growth-curve
// calculation. It runs on a worker thread at lowered priority with a progress
// window; a 250 ms timer closes the dialog with the message "Berechnung der
// Wachstumskurven beendet." once it has finished.
//
// "Abbrechen" of the progress window cancels the calculation: the worker
// stops, the evaluation's maps are deleted and the dialog stays open. While
// the worker runs the dialog itself cannot be closed ("Abbrechen" is
// disabled, Escape and the close box are ignored), because the worker writes
// into the evaluation and reads the dose groups until its end.
//
// A calculation in which not one pixel's fit succeeded is no evaluation: the
// dialog says so ("Keine Anpassung ist gelungen: …"), deletes the maps and
// stays open for another model or protocol.
//
// Late-light frame list: the entries name images by their number counted
// from 1 ("2" … N_min − 1, N_min the smallest measurement timeline); the
// calculation uses the image the chosen entry names.
//
// A job the calculation cannot run (checkGrowthJob, or no protocol chosen) is
// refused with its German message before anything starts; the evaluation then
// stays empty.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "lumikarten/calc/calculation_run.h"
#include "lumikarten/calc/growth_calculation.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class UserDialogs;
class WaitWindow;

class GrowthCurveDialog : public QDialog {
    Q_OBJECT
public:
    // configuration and evaluation must outlive the dialog; the evaluation
    // receives the results of timeSlot.
    GrowthCurveDialog(const Configuration& configuration, GrowthEvaluation& evaluation,
                      std::int32_t timeSlot, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~GrowthCurveDialog() override;

    bool running() const { return run_.active(); }
    WaitWindow* waitWindow() const { return run_.waitWindow(); }

    // The job the controls describe now (what "Berechnen" would start).
    GrowthJob readJob() const;

    // Seam for tests: changes every job just before its worker starts.
    void setJobAdjustment(std::function<void(GrowthJob&)> adjust) {
        adjustJob_ = std::move(adjust);
    }

public slots:
    void reject() override;

private:
    void buildControls();
    void fillFrameList();

    // user -> calculation
    void startCalculation();

    // calculation -> dialog
    void calculationEnded(CalculationRun::End end);
    void showRunning(bool running);

    const Configuration& configuration_;
    GrowthEvaluation& evaluation_;
    const std::int32_t timeSlot_;
    UserDialogs& dialogs_;
    std::function<void(GrowthJob&)> adjustJob_;
    std::vector<std::int32_t> frameNumbers_;  // what the entries of 1224 name

    QPushButton* calculateButton_ = nullptr;  // 3
    QPushButton* cancelButton_ = nullptr;     // 2
    QButtonGroup* models_ = nullptr;          // 1123, 1124, 1136 as models 0 … 2
    QCheckBox* zeroPointBox_ = nullptr;       // 1225
    QCheckBox* growthCountingBox_ = nullptr;  // 1121
    QCheckBox* growthReadoutBox_ = nullptr;   // 1122
    QCheckBox* naturalCountingBox_ = nullptr; // 1125
    QCheckBox* naturalReadoutBox_ = nullptr;  // 1126
    QComboBox* protocolList_ = nullptr;       // 1223
    QCheckBox* normaliseBox_ = nullptr;       // 1228
    QCheckBox* lateLightBox_ = nullptr;       // 1227
    QComboBox* frameList_ = nullptr;          // 1224

    // Last member: destroyed first, so its worker ends before anything above goes.
    CalculationRun run_{[this](CalculationRun::End end) { calculationEnded(end); }};
};
