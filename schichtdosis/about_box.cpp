#include "schichtdosis/about_box.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/version.h"

namespace {

QPixmap iconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double s = size / 32.0;
    // The layer: brighter near the surface, where the light reaches.
    QLinearGradient layer(0, 8 * s, 0, 30 * s);
    layer.setColorAt(0.0, QColor(250, 220, 120));
    layer.setColorAt(1.0, QColor(120, 70, 30));
    painter.setPen(QPen(QColor(60, 40, 20), s));
    painter.setBrush(layer);
    painter.drawRect(QRectF(2 * s, 10 * s, 28 * s, 20 * s));
    // The stimulating light.
    painter.setPen(QPen(QColor(40, 120, 255), 2 * s));
    for (const double x : {8.0, 16.0, 24.0}) {
        painter.drawLine(QPointF(x * s, 1 * s), QPointF(x * s, 8 * s));
    }
    return pixmap;
}

}  // namespace

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) icon.addPixmap(iconPixmap(size));
    return icon;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Info über Schichtdosis"));
    setWindowIcon(programIcon());
    const DialogUnits units;
    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(32, 32));
    units.place(icon, 11, 17, 21, 20);
    auto* name = new QLabel(QStringLiteral("Schichtdosis"), this);
    units.place(name, 40, 10, 119, 8);
    auto* version = new QLabel(QStringLiteral("Version %1").arg(kVersion), this);
    units.place(version, 40, 25, 119, 8);
    auto* ok = withControlId(new QPushButton(QStringLiteral("OK"), this), 1);
    units.place(ok, 178, 7, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(units.size(235, 55));
}
