// "Werte-Raster berechnen": the grid of the parameter scan, one frame for the
// extinction coefficient and one for the evaluation interval, each with start,
// end, step count and a logarithmic check box.
#pragma once

#include <QDialog>
#include <functional>

#include "schichtdosis/parameter_scan.h"
#include "schichtdosis/window_inputs.h"

class QCheckBox;
class QLineEdit;
class UserDialogs;

struct GridScanSettings {
    GridAxis muAxis;  // the dialog's initial values
    GridAxis timeAxis;
};

class GridScanDialog : public QDialog {
    Q_OBJECT
public:
    // "Weiter>" checks the typed values; a wrong one is named in a message
    // through dialogs, and the dialog stays open with the focus on its field.
    explicit GridScanDialog(UserDialogs& dialogs, QWidget* parent = nullptr);

    // The values as typed (a decimal comma read like a point; a step count
    // that is no whole number gives 0).
    GridScanSettings typedSettings() const;
    // What the scan uses: the typed values when the dialog was closed with
    // "Weiter>", otherwise the initial ones.
    GridScanSettings chosenSettings() const;

private:
    struct Frame {
        QLineEdit* start;
        QLineEdit* end;
        QLineEdit* steps;
        QCheckBox* logarithmic;
    };
    static GridAxisTexts textsOf(const Frame& frame);
    void confirm();

    UserDialogs& dialogs_;
    Frame mu_{};
    Frame time_{};
};

// How the window asks for the grid; tests replace it. The default shows a
// fresh GridScanDialog modally and returns its chosenSettings().
using GridScanPrompt = std::function<GridScanSettings(QWidget* parent, UserDialogs& dialogs)>;
GridScanSettings promptGridScan(QWidget* parent, UserDialogs& dialogs);
