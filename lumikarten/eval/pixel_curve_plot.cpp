// Drawing of one pixel's growth curve: axes with ticks and labels, the dose
// points as red crosses with error bars, the natural signal on the signal
// axis, the equivalent dose on the dose axis with its error, the construction
// line from the natural signal across to the dose, and the fitted curve.
#include "lumikarten/eval/pixel_curve_plot.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "lumikarten/eval/plot_painting.h"
#include "lumikarten/eval/static_text_sink.h"
#include "lumikarten/fit/curve_models.h"

namespace {

const QColor kCurveInk(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kDarkRed(180, 0, 0);
const QColor kDarkBlue(0, 0, 122);
const QColor kGreyBlue(120, 120, 150);

// A screen coordinate: rounded to the nearest integer, halves away from zero;
// far-off values are held where the integer conversion can take them.
int screen(double value) {
    if (std::isnan(value)) return -1000000;
    return static_cast<int>(std::clamp(roundToDecimals(value, 0), -1.0e6, 1.0e6));
}

int truncated(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -1.0e6, 1.0e6));
}

// Plot units (u to the right, v upwards from the origin) to screen pixels.
struct Frame {
    QPainter& painter;
    float x0;
    float y0;

    int sx(double u) const { return screen(x0 + u); }
    int sy(double v) const { return screen(y0 - v); }
    void line(const QColor& colour, double u1, double v1, double u2, double v2) const {
        plot::line(painter, colour, sx(u1), sy(v1), sx(u2), sy(v2));
    }
    void cross(double u, double v) const {
        painter.setPen(QPen(kRed, 2));
        painter.drawLine(sx(u - 3), sy(v - 3), sx(u + 3), sy(v + 3));
        painter.drawLine(sx(u + 3), sy(v - 3), sx(u - 3), sy(v + 3));
    }
    void verticalErrorBar(const QColor& colour, double u, double v, double e) const {
        line(colour, u, v - e, u, v + e);
        line(colour, u - 2, v - e, u + 2, v - e);
        line(colour, u - 2, v + e, u + 2, v + e);
    }
};

}  // namespace

void drawPixelCurve(QPainter& painter, const PixelCurve& curve, int left, int top, int width,
                    int height, int yMode, StaticTextSink* texts) {
    const int count = curve.count;
    const auto& x = curve.x;
    const auto& y = curve.y;
    const auto& sigma = curve.sigma;
    const auto& norm = curve.norm;
    if (count < 2 || static_cast<int>(x.size()) < count || static_cast<int>(y.size()) < count ||
        static_cast<int>(sigma.size()) < count || static_cast<int>(norm.size()) < count)
        return;
    const PixelCurveScales s = pixelCurveScales(curve, left, top, width, height, yMode);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float aw = s.axisWidth;
    const float ah = s.axisHeight;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(plot::font(8));
    painter.setPen(QPen(kCurveInk, 1));
    const Frame f{painter, s.originX, s.originY};

    // Axes.
    f.line(kCurveInk, 0, 0, 0, ah);
    f.line(kCurveInk, 0, 0, aw, 0);

    // Ticks and labels.
    for (int i = 0; i <= 5; ++i) {
        const float u = static_cast<float>(i) * 0.2f * aw;
        plot::line(painter, kCurveInk, f.sx(u), screen(s.originY + 0.01f * ah), f.sx(u),
                   screen(s.originY - 0.01f * ah));
        plot::text(painter, truncated(s.originX + u - 0.005f * w),
                   truncated(s.originY + 0.025f * h), s.xLabels[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i <= 25; ++i) {
        const float u = static_cast<float>(i) * 0.04f * aw;
        plot::line(painter, kCurveInk, f.sx(u), screen(s.originY + 0.005f * ah), f.sx(u),
                   screen(s.originY - 0.005f * ah));
    }
    for (int j = 0; j <= 5; ++j) {
        const float v = static_cast<float>(j) * 0.2f * ah;
        plot::line(painter, kCurveInk, screen(s.originX - 0.01f * aw), f.sy(v),
                   screen(s.originX + 0.01f * aw), f.sy(v));
        plot::text(painter, truncated(s.originX - 0.085f * w),
                   truncated(s.originY - v - 0.012f * h), s.yLabels[static_cast<std::size_t>(j)]);
    }
    for (int j = 0; j <= 25; ++j) {
        const float v = static_cast<float>(j) * 0.04f * ah;
        plot::line(painter, kCurveInk, screen(s.originX - 0.005f * aw), f.sy(v),
                   screen(s.originX + 0.005f * aw), f.sy(v));
    }

    const auto clampedTrunc = [](double value, float limit) {
        return std::clamp(static_cast<double>(truncated(value)), 0.0, static_cast<double>(limit));
    };

    // Points.
    for (int i = 0; i < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const double px = clampedTrunc(static_cast<double>(s.xScale) * x[k], aw);
        const double value = yMode == 1 ? norm[k] : y[k];
        const double py = clampedTrunc(static_cast<double>(s.yScale) * value, ah);
        f.cross(px, py);
        if (yMode == 0)
            f.verticalErrorBar(kCurveInk, px, py, truncated(static_cast<double>(s.yScale) * sigma[k]));
    }

    if (yMode == 0) {
        if (curve.hasNatural) {
            const double py = clampedTrunc(static_cast<double>(s.yScale) * curve.natural, ah);
            f.cross(0, py);
            f.verticalErrorBar(kDarkRed, 0, py,
                               truncated(static_cast<double>(s.yScale) * curve.naturalError));
        }
        if (curve.hasFit) {
            const double px =
                clampedTrunc(static_cast<double>(s.xScale) * curve.equivalentDose, aw);
            f.cross(px, 0);
            const double e = static_cast<double>(s.xScale) * curve.doseError;  // not truncated
            f.line(kDarkRed, px - e, 0, px + e, 0);
            f.line(kDarkRed, px - e, -2, px - e, 2);
            f.line(kDarkRed, px + e, -2, px + e, 2);

            const double pyN = clampedTrunc(static_cast<double>(s.yScale) * curve.natural, ah);
            f.line(kGreyBlue, 0, pyN, px, pyN);
            f.line(kGreyBlue, px, pyN, px, 0);

            if (const ModelFunction function = modelFunction(static_cast<CurveModel>(curve.model));
                function != nullptr &&
                static_cast<int>(curve.parameters.size()) >= curve.parameterCount) {
                // 29 segments: the curve ends one step before the end of the axis.
                const double step = static_cast<double>(s.xEnd) / 30.0;
                for (int k = 1; k <= 29; ++k) {
                    const float xa = static_cast<float>((k - 1) * step);
                    const float xb = static_cast<float>(k * step);
                    const double ya = function(xa, curve.parameters.data(), nullptr);
                    const double yb = function(xb, curve.parameters.data(), nullptr);
                    f.line(kDarkBlue, s.xScale * xa, s.yScale * ya, s.xScale * xb, s.yScale * yb);
                }
            }
        }
    }

    if (texts != nullptr) writePixelCurveTexts(curve, *texts);
    painter.restore();
}
