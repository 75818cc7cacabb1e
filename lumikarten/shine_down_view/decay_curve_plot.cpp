#include "lumikarten/shine_down_view/decay_curve_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "lumikarten/config_view/configuration_summary.h"
#include "lumikarten/eval/histogram.h"
#include "lumikarten/eval/plot_painting.h"

void drawDecayCurve(QPainter& painter, const DecayCurve& curve, const QRect& rect) {
    painter.save();
    painter.fillRect(rect, Qt::white);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    if (curve.x.empty()) {
        painter.restore();
        return;
    }
    // Plot area inside the frame: room for the labels at the left and below.
    // The top margin keeps the highest label below the axis title.
    const QRect area = rect.adjusted(60, 28, -20, -42);
    float xMax = *std::max_element(curve.x.begin(), curve.x.end());
    float yMin = 0.0f;
    float yMax = *std::max_element(curve.y.begin(), curve.y.end());
    yMin = std::min(yMin, *std::min_element(curve.y.begin(), curve.y.end()));
    if (curve.fitted()) {
        for (int k = 0; k <= 100; ++k) {
            const float v = curve.modelValue(xMax * float(k) / 100.0f);
            if (std::isfinite(v)) {
                yMax = std::max(yMax, v);
                yMin = std::min(yMin, v);
            }
        }
    }
    xMax = niceScaleValue(xMax) > 0.0f ? niceScaleValue(xMax) : std::max(xMax, 1.0f);
    // The signal axis in steps of a nice size, from a multiple of it below
    // the lowest value to one above the highest.
    float yStep = niceScaleValue((yMax - yMin) / 5.0f);
    if (!(yStep > 0.0f)) yStep = yMax > yMin ? (yMax - yMin) / 5.0f : 1.0f;
    const float yBottom = std::floor(yMin / yStep) * yStep;
    float yTop = std::ceil(yMax / yStep) * yStep;
    if (!(yTop > yBottom)) yTop = yBottom + yStep;
    const int yTicks = int(std::lround((yTop - yBottom) / yStep));
    const auto px = [&](float x) { return area.left() + double(x) / xMax * area.width(); };
    const auto py = [&](float y) {
        return area.bottom() - double(y - yBottom) / (yTop - yBottom) * area.height();
    };

    painter.setFont(plot::font(12));
    painter.setPen(Qt::black);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    // Five steps divide every nice axis end (1, 2.5, 5, 7.5 times a power of ten) evenly.
    for (int k = 0; k <= 5; ++k) {
        const float xv = xMax * float(k) / 5.0f;
        const int x = int(px(xv));
        painter.drawLine(x, area.bottom(), x, area.bottom() + 4);
        const QString label = QString::fromStdString(summaryNumber(xv));
        const int w = painter.fontMetrics().horizontalAdvance(label);
        painter.drawText(x - w / 2, area.bottom() + 18, label);
    }
    for (int k = 0; k <= yTicks; ++k) {
        const float yv = yBottom + yStep * float(k);
        const int y = int(py(yv));
        painter.drawLine(area.left() - 4, y, area.left(), y);
        const QString yLabel = QString::fromStdString(summaryNumber(yv));
        painter.drawText(area.left() - 8 - painter.fontMetrics().horizontalAdvance(yLabel), y + 4,
                         yLabel);
    }
    const QString xTitle = QStringLiteral("Stimulationszeit [s]");
    painter.drawText(area.center().x() - painter.fontMetrics().horizontalAdvance(xTitle) / 2,
                     rect.bottom() - 5, xTitle);
    painter.drawText(rect.left() + 4, rect.top() + 11, QStringLiteral("Signal"));
    if (yBottom < 0.0f) {
        painter.setPen(QColor(190, 190, 190));
        painter.drawLine(QPointF(area.left(), py(0.0f)), QPointF(area.right(), py(0.0f)));
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    if (curve.fitted()) {
        QPainterPath path;
        constexpr int kSteps = 200;
        bool started = false;
        for (int k = 0; k <= kSteps; ++k) {
            const float t = xMax * float(k) / kSteps;
            const float v = curve.modelValue(t);
            if (!std::isfinite(v)) continue;
            const QPointF point(px(t), std::clamp(py(v), double(rect.top()), double(rect.bottom())));
            if (started)
                path.lineTo(point);
            else
                path.moveTo(point);
            started = true;
        }
        painter.setPen(QPen(QColor(200, 40, 40), 1.5));
        painter.drawPath(path);
    }
    painter.setPen(Qt::black);
    painter.setBrush(QColor(30, 60, 160));
    for (std::size_t k = 0; k < curve.x.size(); ++k)
        painter.drawRect(QRectF(px(curve.x[k]) - 2.5, py(curve.y[k]) - 2.5, 5, 5));
    painter.restore();
}
