#include "lumikarten/app/about_box.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <cmath>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/screen_fit.h"
#include "common/version.h"
#include "lumikarten/image/colour_scale.h"

namespace {

QColor levelColour(int level) {
    const Rgb rgb = falseColour(std::clamp(level, 0, 255));
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// A smooth field of grains, 0 … 1: what a dose map of a sample looks like.
double grainField(double x, double y) {
    const double v = 0.45 + 0.25 * std::sin(x * 0.045 + 0.8 * std::cos(y * 0.05)) +
                     0.2 * std::cos(y * 0.06 - 0.6 * std::sin(x * 0.03)) +
                     0.05 * std::sin((x - y) * 0.31);
    return std::clamp(v, 0.0, 1.0);
}

// The icon: a 4 × 4 dose map in false colours with a dark frame.
QPixmap iconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const double cell = size / 4.0;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            painter.fillRect(QRectF(column * cell, row * cell, cell, cell),
                             levelColour(int(grainField(column * 40.0, row * 40.0) * 255)));
    painter.setPen(QPen(QColor(40, 40, 40), std::max(1, size / 16)));
    painter.drawRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    return pixmap;
}

// First picture: an equivalent-dose map as the evaluation shows it.
QPixmap mapPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, levelColour(int(grainField(x, y) * 255)).rgb());
    return QPixmap::fromImage(image);
}

// Second picture: a growth curve through the regenerated points, and the
// natural signal read off it at the equivalent dose.
QPixmap curvePicture(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF plot(20, 10, width - 30, height - 30);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    auto at = [&](double dose, double signal) {
        return QPointF(plot.left() + dose * plot.width(), plot.bottom() - signal * plot.height());
    };
    auto growth = [](double dose) { return 0.95 * (1.0 - std::exp(-2.2 * dose)); };
    QPainterPath curve(at(0, 0));
    for (int i = 1; i <= 60; ++i) curve.lineTo(at(i / 60.0, growth(i / 60.0)));
    painter.setPen(QPen(QColor(200, 30, 30), 2));
    painter.drawPath(curve);
    painter.setPen(QPen(QColor(30, 60, 200), 1));
    painter.setBrush(QColor(30, 60, 200));
    for (const double dose : {0.15, 0.3, 0.5, 0.75, 0.95})
        painter.drawEllipse(at(dose, growth(dose) + (dose < 0.5 ? 0.02 : -0.02)), 3, 3);
    const double natural = growth(0.4);
    painter.setPen(QPen(QColor(0, 140, 0), 1, Qt::DashLine));
    painter.drawLine(at(0, natural), at(0.4, natural));
    painter.drawLine(at(0.4, natural), at(0.4, 0));
    return pixmap;
}

}  // namespace

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) icon.addPixmap(iconPixmap(size));
    return icon;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Interessante und nützliche Informationen zu Lumikarten"));
    setWindowIcon(programIcon());
    // The 10-point dialog font of the classic layout: base units 8 × 16.
    const DialogUnits units(8, 16);
    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(32, 32));
    units.place(icon, 10, 10, 20, 20);
    auto* version = new QLabel(
        QStringLiteral("Lumikarten, Version %1 build %2").arg(kVersion, kLumikartenBuild), this);
    units.place(version, 40, 10, 112, 10);
    auto* ok = withControlId(new QPushButton(QStringLiteral("OK"), this), 1);
    units.place(ok, 155, 10, 34, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* curve = new QLabel(this);
    curve->setPixmap(curvePicture(180, 176));
    curve->setGeometry(units.x(5), units.y(35), 180, 176);
    auto* map = new QLabel(this);
    map->setPixmap(mapPicture(180, 134));
    map->setGeometry(units.x(100), units.y(55), 180, 134);
    auto* groovy = new QLabel(QStringLiteral("Groovy!"), this);
    units.place(groovy, 110, 40, 60, 10);
    setFixedSize(units.size(194, 130));
    ScreenFit::adoptChildren(*this);  // a scrolling client area on small screens
}
