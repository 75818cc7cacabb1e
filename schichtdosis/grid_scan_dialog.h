// "Werte-Raster berechnen": the grid of the parameter scan, one frame for the
// extinction coefficient and one for the evaluation interval, each with start,
// end, step count and a logarithmic check box.
#pragma once

#include <QDialog>
#include <functional>

#include "schichtdosis/parameter_scan.h"

class QCheckBox;
class QLineEdit;

struct GridScanSettings {
    GridAxis muAxis;  // the dialog's initial values
    GridAxis timeAxis;
};

class GridScanDialog : public QDialog {
    Q_OBJECT
public:
    explicit GridScanDialog(QWidget* parent = nullptr);

    // The values as typed (parseTypedNumber, which reads a decimal comma like a
    // point; parseInteger).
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
    static GridAxis readFrame(const Frame& frame);

    Frame mu_{};
    Frame time_{};
};

// How the window asks for the grid; tests replace it. The default shows a
// fresh GridScanDialog modally and returns its chosenSettings().
using GridScanPrompt = std::function<GridScanSettings(QWidget* parent)>;
GridScanSettings promptGridScan(QWidget* parent);
