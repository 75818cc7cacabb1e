#include "schichtdosis/scan_progress_window.h"

#include <QLabel>

#include "common/control_id.h"
#include "common/dialog_units.h"

ScanProgressWindow::ScanProgressWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Berechne Daten..."));
    // No buttons, and no close box: the scan cannot be interrupted.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const DialogUnits units;
    for (int i = 0; i < 3; ++i) {
        lines_[i] =
            withControlId(new QLabel(QStringLiteral("Textzeile%1").arg(i + 1), this), 1050 + i);
        units.place(lines_[i], 10, 8 + i * 13, 150, 9);
    }
    setFixedSize(units.size(170, 50));
}

void ScanProgressWindow::setLine(int line, const QString& text) {
    if (line < 0 || line > 2) return;
    lines_[line]->setText(text);
    if (isVisible()) lines_[line]->repaint();
}

QString ScanProgressWindow::line(int line) const {
    return line >= 0 && line <= 2 ? lines_[line]->text() : QString();
}
