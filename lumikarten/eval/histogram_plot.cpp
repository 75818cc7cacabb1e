// The histogram's bar chart: one pixel column per bar, the all-data series in
// black, the ROI series in their colours (side by side in the same column or
// stacked, in roiOrder), the Gauss fit as a curve, the trace-back range as a
// grey band, ticks and value labels, and the summary, statistics and fit texts.
#include "lumikarten/eval/histogram_plot.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "common/number_text.h"
#include "lumikarten/eval/histogram.h"
#include "lumikarten/eval/plot_painting.h"
#include "lumikarten/eval/static_text_sink.h"
#include "lumikarten/fit/curve_models.h"

namespace {

const QColor kBlack(0, 0, 0);
const QColor kFitColour(200, 75, 75);
const QColor kBandColour(170, 170, 170);
const std::array<QColor, kHistogramRoiCount> kRoiColours{
    QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255),     QColor(255, 255, 0),
    QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 127, 127), QColor(127, 127, 255)};

// A bar length in pixels: count / countsPerPixel truncated toward zero, at
// most plotHeight. Not limited below (a negative fit value draws below the
// axis), except that lengths far outside the window are held at a bound the
// integer conversion can take.
int barLength(double count, float countsPerPixel, int plotHeight) {
    const double length = std::trunc(count / static_cast<double>(countsPerPixel));
    return static_cast<int>(std::clamp(length, -1.0e6, static_cast<double>(plotHeight)));
}

// Axes two pixels off the plot area, ticks as single pixels, value labels
// under the major x ticks.
void drawAxes(QPainter& painter, const Histogram& histogram, int x0, int y0) {
    plot::line(painter, kBlack, x0, y0 + 2, x0 + histogram.barCount, y0 + 2);
    plot::line(painter, kBlack, x0 - 2, y0, x0 - 2, y0 - histogram.plotHeight);

    const int t8 =
        histogram.minorYTickCount > 0 ? histogram.plotHeight / histogram.minorYTickCount : 0;
    for (int i = 0; i <= histogram.minorYTickCount; ++i)
        plot::pixel(painter, kBlack, x0 - 3, y0 - i * t8);
    const int t2 =
        histogram.majorYTickCount > 0 ? histogram.plotHeight / histogram.majorYTickCount : 0;
    for (int j = 0; j <= histogram.majorYTickCount; ++j) {
        plot::pixel(painter, kBlack, x0 - 4, y0 - j * t2);
        plot::pixel(painter, kBlack, x0 - 5, y0 - j * t2);
    }
    const int u25 =
        histogram.minorTickCount > 0 ? histogram.barCount / histogram.minorTickCount : 0;
    for (int k = 0; k <= histogram.minorTickCount; ++k)
        plot::pixel(painter, kBlack, x0 + k * u25, y0 + 3);
    const int u5 = histogram.labelCount > 0 ? histogram.barCount / histogram.labelCount : 0;
    for (int l = 0; l <= histogram.labelCount; ++l) {
        plot::pixel(painter, kBlack, x0 + l * u5, y0 + 4);
        plot::pixel(painter, kBlack, x0 + l * u5, y0 + 5);
        if (histogram.labelCount > 0) {
            // cellCount / labelCount is not truncated.
            const double value = static_cast<double>(histogram.rangeStart) +
                                 static_cast<double>(histogram.cellCount) / histogram.labelCount *
                                     l * static_cast<double>(histogram.cellWidth);
            plot::text(painter, x0 + l * u5, y0 + 10, formatSignificant(value, 3));
        }
    }
}

// The summary line (1176).
std::string summaryLine(const Histogram& histogram) {
    // plotHeight times the stored single-precision countsPerPixel, in
    // double: a scale height of 4 shows as 3 (4/200 as a float is below 0.02).
    const int scale = static_cast<int>(static_cast<double>(histogram.plotHeight) *
                                       static_cast<double>(histogram.countsPerPixel));
    return std::to_string(histogram.totalCount) +
           " Punkte insgesamt. - Skalen-Höhe: " + std::to_string(scale) +
           " - Zellengröße: " + formatSignificant(histogram.cellWidth, 5) +
           " - Ein Pixel entspricht: " + formatSignificant(histogram.barWidth, 5);
}

// Trace-back band: bar positions of the range, quotients of the
// single-precision values truncated toward zero.
void drawTraceBand(QPainter& painter, const Histogram& histogram, int x0, int y0) {
    const double from = (static_cast<double>(histogram.traceStart) - histogram.rangeStart) /
                        static_cast<double>(histogram.barWidth);
    const double to = (static_cast<double>(histogram.traceEnd) - histogram.rangeStart) /
                      static_cast<double>(histogram.barWidth);
    const double limit = histogram.barCount + 1.0;  // truncated values 0 ... barCount
    if (from > -1.0 && from < limit && to > -1.0 && to < limit) {
        const int f = static_cast<int>(from);
        const int h = static_cast<int>(to);
        if (h > f && histogram.plotHeight > 1)
            painter.fillRect(
                QRect(x0 + f, y0 - histogram.plotHeight + 1, h - f, histogram.plotHeight - 1),
                kBandColour);
    }
}

// The ROI series of one bar at x, in roiOrder: side by side in the same
// column, or stacked.
void drawRoiBars(QPainter& painter, const Histogram& histogram, int x, int y0,
                 const std::array<int, kHistogramSeriesCount>& sums) {
    int base = 0;
    for (int k = kHistogramRoiCount - 1; k >= 0; --k) {
        const int r = histogram.roiOrder[static_cast<std::size_t>(k)] + 1;
        if (r < 1 || r > kHistogramRoiCount) continue;
        const QColor& colour = kRoiColours[static_cast<std::size_t>(r - 1)];
        const double count = sums[static_cast<std::size_t>(r)];
        if (histogram.stacked) {
            const int length =
                std::min(barLength(count, histogram.countsPerPixel, histogram.plotHeight) + base,
                         histogram.plotHeight);
            plot::line(painter, colour, x, y0 - base, x, y0 - length);
            base = length;
        } else {
            const int length = barLength(count, histogram.countsPerPixel, histogram.plotHeight);
            plot::line(painter, colour, x, y0, x, y0 - length);
            base = length;
        }
    }
}

// Bars and the fit curve. Nothing when the scale is 0 (empty histogram or
// halved to 0).
void drawBars(QPainter& painter, const Histogram& histogram, int x0, int y0) {
    if (!(histogram.countsPerPixel > 0.0f && histogram.cellsPerBar > 0)) return;
    const ModelFunction gauss = modelFunction(CurveModel::Gauss);
    const float fitParameters[3] = {histogram.fitA, histogram.fitS, histogram.fitXc};
    int previousFit = 0;
    for (int p = 0; p < histogram.barCount; ++p) {
        std::array<int, kHistogramSeriesCount> sums{};
        for (int j = p * histogram.cellsPerBar; j < (p + 1) * histogram.cellsPerBar; ++j)
            for (int k = 0; k < kHistogramSeriesCount; ++k) sums[k] += histogram.seriesCount(j, k);

        // The fit at the lower edge of the bar's middle cell, scaled to a bar.
        const int middle = p * histogram.cellsPerBar + histogram.cellsPerBar / 2;
        const float edge = histogram.rangeStart + static_cast<float>(middle) * histogram.cellWidth;
        const double fitValue =
            static_cast<double>(histogram.cellsPerBar) * gauss(edge, fitParameters, nullptr);

        const int x = x0 + p;
        if (histogram.showTotal)
            plot::line(painter, kBlack, x, y0, x,
                       y0 - barLength(sums[0], histogram.countsPerPixel, histogram.plotHeight));

        if (histogram.showRois) drawRoiBars(painter, histogram, x, y0, sums);

        if (histogram.showFit) {
            const double scaled = fitValue / static_cast<double>(histogram.countsPerPixel);
            if (std::isfinite(scaled)) {
                const int length =
                    barLength(fitValue, histogram.countsPerPixel, histogram.plotHeight);
                painter.setPen(QPen(kFitColour, 2));
                if (p == 0)
                    painter.drawLine(x0, y0, x0, y0 - length);
                else
                    painter.drawLine(x - 1, y0 - previousFit, x, y0 - length);
                previousFit = length;
            } else {
                previousFit = 0;  // no segment for a value that is not finite
            }
        }
    }
}

}  // namespace

void drawHistogram(QPainter& painter, const Histogram& histogram, int x0, int y0,
                   StaticTextSink* texts, bool summaryText, bool fitText, bool statisticsText) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(plot::font(12));
    painter.setPen(QPen(kBlack, 1));

    drawAxes(painter, histogram, x0, y0);
    if (summaryText && texts != nullptr) texts->setStaticText(1176, summaryLine(histogram));
    drawTraceBand(painter, histogram, x0, y0);
    drawBars(painter, histogram, x0, y0);

    if (statisticsText && texts != nullptr) {
        const std::array<std::string, 8> lines = histogram.statisticsLines();
        for (int k = 0; k < 8; ++k) texts->setStaticText(1177 + k, lines[std::size_t(k)]);
    }
    if (fitText && texts != nullptr) {
        const std::array<std::string, 5> lines = histogram.fitLines();
        for (int k = 0; k < 5; ++k) texts->setStaticText(1185 + k, lines[std::size_t(k)]);
    }

    painter.restore();
}
