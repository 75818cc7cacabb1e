#include "schichtdosis/grid_scan_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/number_text.h"

namespace {

struct FrameLayout {
    const char* title;
    int x;
    int startId, endId, stepsId, logId;
};

}  // namespace

GridScanDialog::GridScanDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Werte-Raster berechnen"));
    const DialogUnits units;

    const FrameLayout layouts[] = {{"Transparenz (Ex. [1/mm])", 7, 1015, 1016, 1017, 1055},
                                   {"Auswertezeit [s]", 127, 1018, 1019, 1020, 1056}};
    Frame* frames[] = {&mu_, &time_};
    for (int f = 0; f < 2; ++f) {
        const FrameLayout& l = layouts[f];
        auto* group = new QGroupBox(QString::fromUtf8(l.title), this);
        units.place(group, l.x, 7, 113, 84);
        auto addRow = [&](const char* label, int id, int row) {
            auto* text = new QLabel(QString::fromUtf8(label), this);
            units.place(text, l.x + 7, 22 + row * 16, 44, 8);
            auto* edit = withControlId(new QLineEdit(this), id);
            units.place(edit, l.x + 53, 20 + row * 16, 52, 12);
            return edit;
        };
        Frame& frame = *frames[f];
        frame.start = addRow("Startwert:", l.startId, 0);
        frame.end = addRow("Endwert:", l.endId, 1);
        frame.steps = addRow("Schritte:", l.stepsId, 2);
        frame.logarithmic =
            withControlId(new QCheckBox(QStringLiteral("Logarithmisch"), this), l.logId);
        units.place(frame.logarithmic, l.x + 7, 72, 90, 10);

        // The initial texts; GridScanSettings{} holds the same values.
        frame.start->setText(QStringLiteral("1"));
        frame.end->setText(QStringLiteral("10000"));
        frame.steps->setText(QStringLiteral("20"));
        frame.logarithmic->setChecked(true);
    }

    auto* next = withControlId(new QPushButton(QStringLiteral("Weiter>"), this), 1);
    units.place(next, 127, 98, 54, 14);
    next->setDefault(true);
    auto* cancel = withControlId(new QPushButton(QStringLiteral("Abbrechen"), this), 2);
    units.place(cancel, 186, 98, 54, 14);
    connect(next, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(units.size(247, 119));
}

GridAxis GridScanDialog::readFrame(const Frame& frame) {
    GridAxis axis;
    axis.start = parseTypedNumber(frame.start->text().toStdString());
    axis.end = parseTypedNumber(frame.end->text().toStdString());
    axis.steps = parseInteger(frame.steps->text().toStdString());
    axis.logarithmic = frame.logarithmic->isChecked();
    return axis;
}

GridScanSettings GridScanDialog::typedSettings() const {
    return {readFrame(mu_), readFrame(time_)};
}

GridScanSettings GridScanDialog::chosenSettings() const {
    if (result() == QDialog::Accepted) return typedSettings();
    return {};
}

GridScanSettings promptGridScan(QWidget* parent) {
    GridScanDialog dialog(parent);
    dialog.exec();
    return dialog.chosenSettings();
}
