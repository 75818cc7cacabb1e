#include "schichtdosis/grid_scan_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/number_text.h"
#include "common/user_dialogs.h"
#include "schichtdosis/window_inputs.h"

namespace {

constexpr const char* kMuFrame = "Transparenz (Ex. [1/mm])";
constexpr const char* kTimeFrame = "Auswertezeit [s]";

struct FrameLayout {
    const char* title;
    int x;
    int startId, endId, stepsId, logId;
};

}  // namespace

GridScanDialog::GridScanDialog(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Werte-Raster berechnen"));
    const DialogUnits units;

    const FrameLayout layouts[] = {{kMuFrame, 7, 1015, 1016, 1017, 1055},
                                   {kTimeFrame, 127, 1018, 1019, 1020, 1056}};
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
    connect(next, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(units.size(247, 119));
}

GridAxisTexts GridScanDialog::textsOf(const Frame& frame) {
    return {frame.start->text().toStdString(), frame.end->text().toStdString(),
            frame.steps->text().toStdString(), frame.logarithmic->isChecked()};
}

void GridScanDialog::confirm() {
    for (const auto& [frame, title] : {std::pair{&mu_, kMuFrame}, {&time_, kTimeFrame}}) {
        const std::optional<GridTextFault> fault = checkGridAxisTexts(textsOf(*frame));
        if (!fault) continue;
        dialogs_.inform(this, QStringLiteral("Schichtdosis"),
                        QString::fromUtf8(title) + QStringLiteral(": ") +
                            QString::fromStdString(fault->message));
        QLineEdit* field = fault->field == GridField::Start ? frame->start
                           : fault->field == GridField::End ? frame->end
                                                            : frame->steps;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;  // stays open with what was typed
    }
    accept();
}

GridScanSettings GridScanDialog::typedSettings() const {
    return {gridAxisOf(textsOf(mu_)), gridAxisOf(textsOf(time_))};
}

GridScanSettings GridScanDialog::chosenSettings() const {
    if (result() == QDialog::Accepted) return typedSettings();
    return {};
}

GridScanSettings promptGridScan(QWidget* parent, UserDialogs& dialogs) {
    GridScanDialog dialog(dialogs, parent);
    dialog.exec();
    return dialog.chosenSettings();
}
