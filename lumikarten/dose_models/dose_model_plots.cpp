#include "lumikarten/dose_models/dose_model_plots.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/number_text.h"
#include "lumikarten/eval/plot_painting.h"

namespace {

const QColor kInk(0, 0, 0);
const QColor kTwoSigmaBandColour(215, 215, 215);
const QColor kCurveColour(40, 70, 170);
const QColor kMarkerColours[] = {QColor(200, 75, 75),   QColor(0, 140, 70), QColor(160, 90, 0),
                                 QColor(230, 120, 180), QColor(90, 90, 90), QColor(150, 150, 0),
                                 QColor(120, 60, 170),  QColor(0, 120, 160)};

QColor markerColour(std::size_t k) {
    return kMarkerColours[k % std::size(kMarkerColours)];
}

int textWidth(QPainter& painter, const std::string& text) {
    return painter.fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

// Nice doses for the radial scale between two doses: 1, 2, 5 × 10^k when the
// range spans a decade or more, else equal steps.
std::vector<double> scaleDoses(double lo, double hi) {
    std::vector<double> doses;
    if (!(hi > lo) || !(lo > 0.0)) return doses;
    if (hi / lo >= 8.0) {
        for (double decade = std::pow(10.0, std::floor(std::log10(lo))); decade <= hi; decade *= 10)
            for (double m : {1.0, 2.0, 5.0})
                if (m * decade >= lo && m * decade <= hi) doses.push_back(m * decade);
    } else {
        const double step = niceTickStep(hi - lo, 6);
        for (double d = std::ceil(lo / step) * step; d <= hi + 1e-9 * step; d += step)
            doses.push_back(d);
    }
    return doses;
}

// The markers as a legend: a short dashed line in the marker's colour, its
// label and dose, one line each, from (x, y) downwards.
void drawLegend(QPainter& painter, int x, int y, const std::vector<DoseMarker>& markers) {
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const int lineY = y + int(k) * 16;
        painter.setPen(QPen(markerColour(k), 2, Qt::DashLine));
        painter.drawLine(x, lineY + 8, x + 24, lineY + 8);
        painter.setPen(kInk);
        plot::text(painter, x + 30, lineY,
                   markers[k].label + ": " + formatSignificant(markers[k].dose, 5));
    }
}

}  // namespace

double niceTickStep(double span, int count) {
    if (!(span > 0.0) || count < 1) return 1.0;
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw) return m * power;
    return 10.0 * power;
}

void drawRadialPlot(QPainter& painter, const QRect& area, const RadialPlot& plot,
                    const std::vector<DoseMarker>& markers, const std::string& title) {
    painter.save();
    painter.setFont(plot::font(12));
    painter.setPen(kInk);
    plot::text(painter, area.left() + 10, area.top() + 8, title);
    if (plot.precisions.empty()) {
        plot::text(painter, area.left() + 10, area.top() + 40, "Keine Dosen.");
        painter.restore();
        return;
    }

    // Origin at the left middle; the points take 80 % of the arc's radius.
    const int left = area.left() + 70, top = area.top() + 40, bottom = area.bottom() - 50;
    const double radius = area.right() - 90 - left;
    const double halfHeight = (bottom - top) / 2.0;
    const int originY = top + int(halfHeight);
    const double z0 = plot.centralLogDose;
    double zLow = plot.smallestLogDose, zHigh = plot.largestLogDose;
    for (const DoseMarker& m : markers)
        if (m.dose > 0.0)
            zLow = std::min(zLow, std::log(m.dose)), zHigh = std::max(zHigh, std::log(m.dose));
    const double slopeMax = std::max({z0 - zLow, zHigh - z0, 0.05});
    const double xMax = plot.largestPrecision * 1.05;
    const double ax = 0.8 * radius / xMax;
    // y scale: the points, the ±2 band and the arc must fit the height.
    double yMax = 2.5;
    for (std::size_t i = 0; i < plot.precisions.size(); ++i)
        yMax = std::max(yMax, std::abs(plot.standardised[i]) * 1.05);
    double ay = halfHeight / yMax;
    const double angleLimit = std::asin(std::min(1.0, 0.95 * halfHeight / radius));
    ay = std::min(ay, ax * std::tan(angleLimit) / slopeMax);
    const auto px = [&](double x) { return left + x * ax; };
    const auto py = [&](double y) { return originY - y * ay; };

    // ±2 band and central line.
    painter.fillRect(
        QRectF(QPointF(px(0), py(2)), QPointF(px(xMax / 1.05 * 1.0) + 0.2 * radius, py(-2))),
        kTwoSigmaBandColour);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kInk, 1));
    painter.drawLine(QPointF(px(0), py(0)), QPointF(left + radius, originY));

    // Axes: precision below, standardised estimate on the left.
    plot::line(painter, kInk, left, bottom + 6, int(px(xMax)) + 1, bottom + 6);
    const double xStep = niceTickStep(xMax, 6);
    for (double x = 0.0; x <= xMax; x += xStep) {
        plot::line(painter, kInk, int(px(x)), bottom + 6, int(px(x)), bottom + 10);
        const std::string label = formatSignificant(x, 4);
        plot::text(painter, int(px(x)) - textWidth(painter, label) / 2, bottom + 11, label);
    }
    const std::string xTitle = "Präzision 1/σ (σ: relativer Fehler)";
    plot::text(painter, int(px(xMax / 2)) - textWidth(painter, xTitle) / 2, bottom + 28, xTitle);
    plot::line(painter, kInk, left - 6, int(py(2)), left - 6, int(py(-2)) + 1);
    // A narrow band gets one label "±2" instead of three that overlap.
    const bool narrow = py(-2) - py(2) < 28;
    for (int y : {-2, 0, 2}) {
        plot::line(painter, kInk, left - 10, int(py(y)), left - 6, int(py(y)));
        if (narrow && y != 0) continue;
        const std::string label = y > 0 ? "+" + std::to_string(y) : std::to_string(y);
        plot::text(painter, left - 14 - textWidth(painter, label), int(py(y)) - 7, label);
    }
    if (narrow) plot::text(painter, left - 40, int(py(2)) - 20, "±2");
    painter.save();
    painter.translate(area.left() + 12, originY + 60);
    painter.rotate(-90);
    plot::text(painter, 0, 0, "standardisierte Dosis");
    painter.restore();

    // The dose scale on the arc: the direction of slope z − z0.
    const auto direction = [&](double z) {
        const double angle = std::atan2((z - z0) * ay, ax);
        return QPointF(std::cos(angle), -std::sin(angle));
    };
    const double arcLow = std::exp(zLow), arcHigh = std::exp(zHigh);
    QPainterPath arc;
    const int segments = 100;
    for (int k = 0; k <= segments; ++k) {
        const double z = zLow + (zHigh - zLow) * k / segments;
        const QPointF d = direction(z);
        const QPointF point(left + radius * d.x(), originY + radius * d.y());
        if (k == 0)
            arc.moveTo(point);
        else
            arc.lineTo(point);
    }
    painter.setPen(QPen(kInk, 1));
    painter.drawPath(arc);
    for (double dose : scaleDoses(arcLow, arcHigh)) {
        const QPointF d = direction(std::log(dose));
        painter.drawLine(QPointF(left + radius * d.x(), originY + radius * d.y()),
                         QPointF(left + (radius + 6) * d.x(), originY + (radius + 6) * d.y()));
        plot::text(painter, int(left + (radius + 10) * d.x()),
                   int(originY + (radius + 10) * d.y()) - 7, formatSignificant(dose, 4));
    }
    const QPointF upperEnd = direction(zHigh);
    plot::text(painter, int(left + (radius + 10) * upperEnd.x()),
               int(originY + (radius + 10) * upperEnd.y()) - 28, "Dosis");

    // Model doses as lines from the origin to the arc.
    for (std::size_t k = 0; k < markers.size(); ++k) {
        if (!(markers[k].dose > 0.0)) continue;
        const QPointF d = direction(std::log(markers[k].dose));
        painter.setPen(QPen(markerColour(k), 1, Qt::DashLine));
        painter.drawLine(QPointF(left, originY),
                         QPointF(left + radius * d.x(), originY + radius * d.y()));
    }
    drawLegend(painter, area.left() + 10, area.top() + 28, markers);

    // The doses.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    for (std::size_t i = 0; i < plot.precisions.size(); ++i)
        painter.drawEllipse(QPointF(px(plot.precisions[i]), py(plot.standardised[i])), 2.2, 2.2);
    painter.restore();
}

void drawDensityPlot(QPainter& painter, const QRect& area, const DensityCurve& curve,
                     std::span<const double> doses, const std::vector<DoseMarker>& markers,
                     const std::string& title) {
    painter.save();
    painter.setFont(plot::font(12));
    painter.setPen(kInk);
    plot::text(painter, area.left() + 10, area.top() + 8, title);
    if (curve.doses.size() < 2) {
        plot::text(painter, area.left() + 10, area.top() + 40, "Keine Dosen.");
        painter.restore();
        return;
    }
    const int left = area.left() + 80, right = area.right() - 30, top = area.top() + 50,
              bottom = area.bottom() - 60;
    const double x0 = curve.doses.front(), x1 = curve.doses.back();
    const double yTop = *std::max_element(curve.densities.begin(), curve.densities.end()) * 1.1;
    const auto px = [&](double x) { return left + (x - x0) / (x1 - x0) * (right - left); };
    const auto py = [&](double y) { return bottom - (yTop > 0 ? y / yTop : 0.0) * (bottom - top); };

    // Axes with ticks and labels.
    plot::line(painter, kInk, left, bottom + 2, right + 1, bottom + 2);
    plot::line(painter, kInk, left - 2, bottom, left - 2, top - 1);
    const double xStep = niceTickStep(x1 - x0, 8);
    for (double x = std::ceil(x0 / xStep) * xStep; x <= x1; x += xStep) {
        plot::line(painter, kInk, int(px(x)), bottom + 2, int(px(x)), bottom + 6);
        const std::string label = formatSignificant(std::abs(x) < 1e-12 * xStep ? 0.0 : x, 4);
        plot::text(painter, int(px(x)) - textWidth(painter, label) / 2, bottom + 16, label);
    }
    const std::string xTitle = "Dosis";
    plot::text(painter, (left + right) / 2 - textWidth(painter, xTitle) / 2, bottom + 34, xTitle);
    const double yStep = niceTickStep(yTop, 5);
    for (double y = 0.0; y <= yTop; y += yStep) {
        plot::line(painter, kInk, left - 6, int(py(y)), left - 2, int(py(y)));
        const std::string label = formatSignificant(y, 3);
        plot::text(painter, left - 9 - textWidth(painter, label), int(py(y)) - 7, label);
    }
    painter.save();
    painter.translate(area.left() + 8, (top + bottom) / 2 + 20);
    painter.rotate(-90);
    plot::text(painter, 0, 0, "Dichte");
    painter.restore();

    // Rug of the doses just above the axis.
    for (double d : doses)
        if (std::isfinite(d) && d >= x0 && d <= x1)
            plot::line(painter, QColor(90, 90, 90), int(px(d)), bottom, int(px(d)), bottom - 6);

    painter.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF line;
    for (std::size_t k = 0; k < curve.doses.size(); ++k)
        line << QPointF(px(curve.doses[k]), py(curve.densities[k]));
    painter.setPen(QPen(kCurveColour, 2));
    painter.drawPolyline(line);

    for (std::size_t k = 0; k < markers.size(); ++k) {
        const double d = markers[k].dose;
        if (!(d >= x0 && d <= x1)) continue;
        painter.setPen(QPen(markerColour(k), 1, Qt::DashLine));
        painter.drawLine(QPointF(px(d), bottom), QPointF(px(d), top));
    }
    drawLegend(painter, right - 170, top, markers);
    painter.restore();
}

QImage radialPlotImage(const RadialPlot& plot, const std::vector<DoseMarker>& markers,
                       const std::string& title, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    drawRadialPlot(painter, picture.rect(), plot, markers, title);
    return picture;
}

QImage densityPlotImage(const DensityCurve& curve, std::span<const double> doses,
                        const std::vector<DoseMarker>& markers, const std::string& title, int width,
                        int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    drawDensityPlot(painter, picture.rect(), curve, doses, markers, title);
    return picture;
}
