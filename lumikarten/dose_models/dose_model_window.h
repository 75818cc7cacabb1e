// DoseModelWindow ("Dosismodelle"): the age models of one distribution of
// doses, opened from the evaluation window on its filtered pixel doses. The
// settings (σ_b, MAM with 3 or 4 parameters, the FMM's number of
// components), the results as text, the radial plot or the density estimate,
// and the export of the results as text and of the plot as PNG.
//
// A computation of a large distribution (more than kBackgroundDoses doses,
// e.g. the pixels of a 1024 × 1024 map) runs on a worker beside the user
// interface with the progress window "Lumikarten - Warten..." and its
// "Abbrechen"; the run takes the results when its worker has ended.
// A cancelled computation leaves the results shown before, and the settings
// go back to theirs. While it runs, the settings and "Berechnen" are
// disabled; closing the window cancels it and waits for the worker (which
// works on its own copy of the doses). Smaller distributions are computed at
// once.
//
// The window is thin: a DoseModelState holds the doses, settings and
// results and makes every text. Handlers follow two directions: "the user
// changed a control" (on...) calls the state; "the state changed" (show...)
// brings the texts and the plot up to date. Messages and file dialogs go
// through UserDialogs. The controls carry object names for tests.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>

#include "lumikarten/calc/calculation_run.h"
#include "lumikarten/dose_models/dose_model_state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class UserDialogs;
class WaitWindow;

class DoseModelWindow : public QDialog {
    Q_OBJECT

public:
    // Distributions with more doses are computed on a worker.
    static constexpr std::size_t kBackgroundDoses = 4096;

    // Computes the models once with the default settings (a large
    // distribution on the worker, once the event loop runs).
    DoseModelWindow(DoseModelState state, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~DoseModelWindow() override;

    DoseModelState& state() { return state_; }
    bool running() const { return run_.active(); }
    WaitWindow* waitWindow() const { return run_.waitWindow(); }

    // Seams for tests: every computation from now on runs on the worker
    // (whatever the number of doses); adjust is called with the progress
    // state just before a worker starts.
    void computeInBackground(std::function<void(ProgressState&)> adjust = {}) {
        alwaysInBackground_ = true;
        adjustRun_ = std::move(adjust);
    }

private:
    class PlotView;

    // user changed a control -> state
    void onCompute();
    void onMamChosen(int index);
    void onMixtureChosen(int index);
    void onPlotChosen(int index);
    void exportResults();
    void exportPicture();
    void startComputation();
    // state changed -> controls
    void showResults();
    void showRunning(bool running);
    void calculationEnded(CalculationRun::End end);

    DoseModelState state_;
    UserDialogs& dialogs_;
    QLineEdit* sigmaEdit_ = nullptr;
    QComboBox* mamList_ = nullptr;
    QComboBox* mixtureList_ = nullptr;
    QComboBox* plotList_ = nullptr;
    QPlainTextEdit* results_ = nullptr;
    PlotView* plot_ = nullptr;
    QPushButton* computeButton_ = nullptr;
    bool filling_ = false;
    bool alwaysInBackground_ = false;
    std::function<void(ProgressState&)> adjustRun_;
    std::shared_ptr<DoseModelResults> pending_;  // what the worker writes
    // Last member: destroyed first, so its worker ends before anything above goes.
    CalculationRun run_{[this](CalculationRun::End end) { calculationEnded(end); }};
};
