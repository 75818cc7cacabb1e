// DoseModelWindow ("Dosismodelle"): the age models of one distribution of
// doses, opened from the evaluation window on its filtered pixel doses. The
// settings (σ_b, MAM with 3 or 4 parameters, the FMM's number of
// components), the results as text, the radial plot or the density estimate,
// and the export of the results as text and of the plot as PNG.
//
// The window is thin: a DoseModelState holds the doses, settings and
// results and makes every text. Handlers follow two directions: "the user
// changed a control" (on...) calls the state; "the state changed" (show...)
// brings the texts and the plot up to date. Messages and file dialogs go
// through UserDialogs. The controls carry object names for tests.
#pragma once

#include <QDialog>

#include "lumikarten/dose_models/dose_model_state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class UserDialogs;

class DoseModelWindow : public QDialog {
    Q_OBJECT

public:
    // Computes the models once with the default settings.
    DoseModelWindow(DoseModelState state, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~DoseModelWindow() override;

    DoseModelState& state() { return state_; }

private:
    class PlotView;

    // user changed a control -> state
    void onCompute();
    void onMamChosen(int index);
    void onMixtureChosen(int index);
    void onPlotChosen(int index);
    void exportResults();
    void exportPicture();
    // state changed -> controls
    void showResults();

    DoseModelState state_;
    UserDialogs& dialogs_;
    QLineEdit* sigmaEdit_ = nullptr;
    QComboBox* mamList_ = nullptr;
    QComboBox* mixtureList_ = nullptr;
    QComboBox* plotList_ = nullptr;
    QPlainTextEdit* results_ = nullptr;
    PlotView* plot_ = nullptr;
    bool filling_ = false;
};
