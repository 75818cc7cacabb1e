#include "schichtdosis/depth_plots.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <cmath>
#include <vector>

#include "schichtdosis/window_inputs.h"

namespace {

constexpr int kOrigin = 50;                       // both plots: axes start at x = 50
constexpr int kTimeAxisRow = 225;                 // time plot: the time axis
constexpr int kDepthAxisPixels = 400;             // depth plot: length of the depth axis
constexpr float kDepthUnitFactor = 0.0025f;       // 1 / 400 pixels
constexpr float kTimeUnitFactor = 0.0022222223f;  // 1 / 450 pixels
constexpr float kIntensityUnitFactor = 0.005f;    // 1 / 200 pixels
// Far outside the picture a coordinate only needs to stay outside it; this
// keeps the conversion to int defined.
constexpr double kCoordinateLimit = 1.0e6;
// Grid points fall on whole pixels (row 50 + i, column 50 + j); the float grid
// may land a hair below, which truncation would turn into the pixel before.
constexpr double kGridNudge = 1.0e-3;

// Truncated toward zero, as every coordinate of the plots.
int pixel(double coordinate) {
    if (coordinate > kCoordinateLimit) return static_cast<int>(kCoordinateLimit);
    if (coordinate < -kCoordinateLimit) return -static_cast<int>(kCoordinateLimit);
    return static_cast<int>(coordinate);
}

QImage blankPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(plotBackground());
    return picture;
}

void preparePainter(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void setPen(QPainter& painter, int red, int green, int blue) {
    QPen pen(QColor(red, green, blue));
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
}

// A polyline through the points; a non-finite point breaks it.
class Polyline {
public:
    explicit Polyline(QPainter& painter) : painter_(painter) { points_.reserve(450); }
    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            flush();
            return;
        }
        points_.emplace_back(pixel(x), pixel(y));
    }
    void flush() {
        if (points_.size() == 1) painter_.drawPoint(points_.front());
        if (points_.size() > 1)
            painter_.drawPolyline(points_.data(), static_cast<int>(points_.size()));
        points_.clear();
    }
    ~Polyline() { flush(); }

private:
    QPainter& painter_;
    std::vector<QPoint> points_;
};

}  // namespace

QRgb plotBackground() {
    return qRgb(212, 208, 200);
}

QImage drawDepthPlot(const DepthModel& model, const DepthCurveSelection& shown, float maximum,
                     float upperEdge, float lowerEdge) {
    QImage picture = blankPicture(kDepthPlotWidth, kDepthPlotHeight);
    const float thickness = lowerEdge - upperEdge;
    if (!usablePlotScale(maximum) || !usablePlotScale(thickness)) return picture;

    const float xUnit = maximum * kDepthUnitFactor;    // value per pixel
    const float yUnit = thickness * kDepthUnitFactor;  // mm per pixel
    QPainter painter(&picture);
    preparePainter(painter);

    setPen(painter, 0, 0, 0);
    const int axisEnd = kOrigin + pixel(thickness / static_cast<double>(yUnit));
    painter.drawLine(kOrigin, kOrigin, kOrigin + pixel(maximum / static_cast<double>(xUnit)),
                     kOrigin);
    painter.drawLine(kOrigin, kOrigin, kOrigin, axisEnd);
    const int referenceX = pixel(kOrigin + 1.0 / xUnit);
    painter.drawLine(referenceX, kOrigin, referenceX, axisEnd);

    for (std::size_t c = 0; c < kDepthCurveCount; ++c) {
        if (!shown[c]) continue;
        const DepthCurveStyle& curve = kDepthCurves[c];
        setPen(painter, curve.red, curve.green, curve.blue);
        const std::vector<float>& series = model.profile().*curve.series;
        Polyline line(painter);
        for (int i = 0; i < DepthModel::kDepthPoints; ++i) {
            const double depth = model.depthAt(i);
            line.add(kOrigin + series[i] / static_cast<double>(xUnit),
                     kOrigin + (depth - upperEdge) / yUnit + kGridNudge);
        }
    }
    return picture;
}

QImage drawTimePlot(const DepthModel& model, const TimeCurveSelection& shown, float maximum,
                    float timeAxisMaximum) {
    QImage picture = blankPicture(kTimePlotWidth, kTimePlotHeight);
    if (!usablePlotScale(maximum) || !usablePlotScale(timeAxisMaximum)) return picture;

    const float xUnit = timeAxisMaximum * kTimeUnitFactor;  // seconds per pixel
    const float yUnit = maximum * kIntensityUnitFactor;     // intensity per pixel
    QPainter painter(&picture);
    preparePainter(painter);

    setPen(painter, 0, 0, 0);
    painter.drawLine(kOrigin, kTimeAxisRow,
                     kOrigin + pixel(timeAxisMaximum / static_cast<double>(xUnit)), kTimeAxisRow);
    painter.drawLine(kOrigin, kTimeAxisRow, kOrigin,
                     kTimeAxisRow - pixel(maximum / static_cast<double>(yUnit)));

    for (std::size_t c = 0; c < kTimeCurveCount; ++c) {
        if (!shown[c]) continue;
        const TimeCurveStyle& curve = kTimeCurves[c];
        setPen(painter, curve.red, curve.green, curve.blue);
        const std::vector<float>& series = model.timeCurves().*curve.series;
        Polyline line(painter);
        for (int j = 0; j < DepthModel::kTimePoints; ++j) {
            line.add(kOrigin + model.timeAt(j) / static_cast<double>(xUnit) + kGridNudge,
                     kTimeAxisRow - series[j] / static_cast<double>(yUnit));
        }
    }
    return picture;
}

namespace {

void drawNoteIn(QImage& picture, const QRect& area, const QString& line) {
    QPainter painter(&picture);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, line);
}

}  // namespace

void drawPlotNote(QImage& picture, const QString& line) {
    drawNoteIn(picture, picture.rect().adjusted(10, 0, -10, 0), line);
}

void drawPlotFootnote(QImage& picture, const QString& line) {
    // Two pixels below the lowest axis row: 450 in the depth plot, 225 in the time plot.
    const int lowestAxisRow =
        picture.height() == kTimePlotHeight ? kTimeAxisRow : kOrigin + kDepthAxisPixels;
    const int top = lowestAxisRow + 2;
    drawNoteIn(picture, QRect(10, top, picture.width() - 20, picture.height() - top), line);
}
