#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumikarten/eval/histogram_plot.h"
#include "lumikarten/eval/static_text_sink.h"

namespace {

constexpr int kX0 = 20;
constexpr int kY0 = 250;
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGrey = qRgb(170, 170, 170);
const QRgb kRoi2 = qRgb(0, 255, 0);
const QRgb kRoi5 = qRgb(255, 0, 255);

ImageMatrix makeMap(const std::vector<float>& values) {
    ImageMatrix map;
    map.create(static_cast<int>(values.size()), 1, "Karte", 0.0f, 1.0f, true);
    for (std::size_t i = 0; i < values.size(); ++i) map.rows.data()[i] = values[i];
    return map;
}

// The evaluation window's histogram, without a fit curve (fitS 0 gives a
// value that is not a number, so no fit segment is drawn).
Histogram windowHistogram() {
    return Histogram(5000, 500, 200, 0.0f, 5.0f);
}

QImage drawn(const Histogram& h, StaticTextMap* texts = nullptr) {
    QImage image(560, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawHistogram(painter, h, kX0, kY0, texts, true, true, true);
    painter.end();
    if (const char* path = std::getenv("LK_SAVE_PLOT")) image.save(QString::fromUtf8(path));
    return image;
}

// n values in bar `bar` (cells bar*10 ... bar*10+9 of 0.001 each).
std::vector<float> valuesInBar(int bar, int n) {
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
        values.push_back(0.01f * static_cast<float>(bar) + 0.0005f +
                         0.001f * static_cast<float>(i % 10));
    return values;
}

TEST(HistogramPlotTest, BarIsClippedAtThePlotHeight) {
    Histogram h = windowHistogram();
    h.compute(makeMap(valuesInBar(7, 30)), nullptr);
    h.scaleHeight = 25;  // countsPerPixel 0.125: 30 values would be 240 pixels
    h.updateScale();
    ASSERT_FLOAT_EQ(h.countsPerPixel, 0.125f);
    const QImage image = drawn(h);
    const int x = kX0 + 7;
    EXPECT_EQ(image.pixel(x, kY0), kBlack);
    EXPECT_EQ(image.pixel(x, kY0 - 199), kBlack);
    EXPECT_EQ(image.pixel(x, kY0 - 200), kWhite);
    EXPECT_EQ(image.pixel(x, kY0 + 1), kWhite);
    EXPECT_EQ(image.pixel(x + 1, kY0 - 100), kWhite);
    EXPECT_EQ(image.pixel(x - 1, kY0 - 100), kWhite);
    // Before the first fit (width 0) the fit values are not numbers: no curve.
    for (int px = kX0; px < kX0 + 500; ++px)
        for (int py = kY0 - 200; py <= kY0; ++py)
            ASSERT_NE(image.pixel(px, py), qRgb(200, 75, 75)) << px << "," << py;
}

TEST(HistogramPlotTest, TraceBackBandCoversItsBars) {
    Histogram h = windowHistogram();
    h.traceStart = 0.15f;
    h.traceEnd = 0.2f;
    h.compute(makeMap({}), nullptr);
    const QImage image = drawn(h);
    for (int x = kX0 + 15; x < kX0 + 20; ++x) {
        EXPECT_EQ(image.pixel(x, kY0 - 1), kGrey) << x;
        EXPECT_EQ(image.pixel(x, kY0 - 199), kGrey) << x;
        EXPECT_EQ(image.pixel(x, kY0 - 200), kWhite) << x;
        EXPECT_EQ(image.pixel(x, kY0), kWhite) << x;
    }
    EXPECT_EQ(image.pixel(kX0 + 14, kY0 - 100), kWhite);
    EXPECT_EQ(image.pixel(kX0 + 20, kY0 - 100), kWhite);

    // A range outside the histogram draws no band.
    h.traceStart = 6.0f;
    h.traceEnd = 7.0f;
    const QImage outside = drawn(h);
    for (int x = kX0; x < kX0 + 500; x += 7) ASSERT_EQ(outside.pixel(x, kY0 - 100), kWhite) << x;
}

TEST(HistogramPlotTest, RoiBarsSideBySideOrStackedInRoiOrder) {
    // Bar 30 holds ten values of ROI 2 and five of ROI 5; countsPerPixel 1.
    std::vector<float> values = valuesInBar(30, 15);
    std::vector<float> maskValues(15, 2.0f);
    for (int i = 10; i < 15; ++i) maskValues[static_cast<std::size_t>(i)] = 16.0f;
    const ImageMatrix map = makeMap(values);
    const ImageMatrix mask = makeMap(maskValues);

    struct Case {
        int stacked;
        std::array<int, 8> order;
        std::vector<std::pair<int, QRgb>> column;  // height above y0, colour
    };
    const std::array<int, 8> identity{0, 1, 2, 3, 4, 5, 6, 7};
    const std::array<int, 8> roi5First{4, 1, 2, 3, 0, 5, 6, 7};
    const Case cases[] = {
        // Stacked: ROI 5 first from 0 to 5, ROI 2 last (on top) from 5 to 15.
        {1, identity, {{0, kRoi5}, {4, kRoi5}, {5, kRoi2}, {14, kRoi2}, {15, kWhite}}},
        // Side by side: ROI 2 (drawn last) covers ROI 5; the black total shows above.
        {0, identity, {{0, kRoi2}, {9, kRoi2}, {10, kBlack}, {14, kBlack}, {15, kWhite}}},
        // ROI 5 moved to the front of the order: stacked on top of ROI 2.
        {1, roi5First, {{0, kRoi2}, {9, kRoi2}, {10, kRoi5}, {14, kRoi5}, {15, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stacked);
        Histogram h = windowHistogram();
        h.compute(map, &mask);
        h.scaleHeight = 200;
        h.updateScale();
        h.stacked = c.stacked;
        h.roiOrder = c.order;
        const QImage image = drawn(h);
        for (const auto& [height, colour] : c.column)
            EXPECT_EQ(image.pixel(kX0 + 30, kY0 - height), colour) << "height " << height;
    }
}

TEST(HistogramPlotTest, EmptyHistogramDrawsAxesTicksLabelsButNoBars) {
    Histogram h = windowHistogram();
    h.compute(makeMap({0.0f, 7.0f}), nullptr);
    ASSERT_EQ(h.countsPerPixel, 0.0f);
    const QImage image = drawn(h);
    // x axis two pixels below the plot, barCount pixels long.
    EXPECT_EQ(image.pixel(kX0, kY0 + 2), kBlack);
    EXPECT_EQ(image.pixel(kX0 + 499, kY0 + 2), kBlack);
    EXPECT_EQ(image.pixel(kX0 + 500, kY0 + 2), kWhite);
    // y axis two pixels left of it, plotHeight pixels high.
    EXPECT_EQ(image.pixel(kX0 - 2, kY0), kBlack);
    EXPECT_EQ(image.pixel(kX0 - 2, kY0 - 199), kBlack);
    EXPECT_EQ(image.pixel(kX0 - 2, kY0 - 200), kWhite);
    // Tick pixels.
    EXPECT_EQ(image.pixel(kX0 - 3, kY0 - 25), kBlack);
    EXPECT_EQ(image.pixel(kX0 - 3, kY0 - 24), kWhite);
    EXPECT_EQ(image.pixel(kX0 - 5, kY0 - 100), kBlack);
    EXPECT_EQ(image.pixel(kX0 - 5, kY0 - 75), kWhite);
    EXPECT_EQ(image.pixel(kX0 + 20, kY0 + 3), kBlack);
    EXPECT_EQ(image.pixel(kX0 + 100, kY0 + 5), kBlack);
    EXPECT_EQ(image.pixel(kX0 + 20, kY0 + 5), kWhite);
    // Nothing inside the plot area.
    for (int x = kX0; x < kX0 + 500; ++x) ASSERT_EQ(image.pixel(x, kY0), kWhite) << x;
    // A label under each major tick (some pixel of text in its box).
    for (int l = 0; l <= 5; ++l) {
        bool inked = false;
        for (int y = kY0 + 10; y < kY0 + 26 && !inked; ++y)
            for (int x = kX0 + 100 * l; x < kX0 + 100 * l + 20 && x < image.width(); ++x)
                inked = inked || image.pixel(x, y) != kWhite;
        EXPECT_TRUE(inked) << "label " << l;
    }
}

TEST(HistogramPlotTest, FitCurveFollowsTheScaledGauss) {
    Histogram h = windowHistogram();
    h.compute(makeMap(valuesInBar(100, 40)), nullptr);  // scale 50 -> 0.25 counts per pixel
    h.showTotal = 0;
    h.fitA = 0.2f;  // area in count x value: 0.2 / (0.5 sqrt(2 pi)) = 0.16 per cell
    h.fitS = 0.5f;
    h.fitXc = 2.5f;
    const QImage image = drawn(h);
    // Bar 250: 10 x 0.1596 = 1.596 counts, 6 pixels at 0.25 counts per pixel.
    const QRgb fit = qRgb(200, 75, 75);
    bool found = false;
    for (int y = kY0 - 9; y <= kY0 - 3; ++y) found = found || image.pixel(kX0 + 250, y) == fit;
    EXPECT_TRUE(found);
    EXPECT_EQ(image.pixel(kX0 + 250, kY0 - 20), kWhite);
}

TEST(HistogramPlotTest, TextsCarrySummaryStatisticsAndFit) {
    Histogram h = windowHistogram();
    h.compute(makeMap({1.0005f, 2.0005f, 3.0005f}), nullptr);
    h.valueCount = 3.0f;
    h.mean = 2.0f;
    h.median = 1.9995f;
    h.mode = 1.0f;
    h.meanDeviation = 2.0f / 3.0f;
    h.standardDeviation = 1.0f;
    h.variance = 123.0f;  // not shown
    h.skewness = 0.0f;
    h.kurtosis = 2.0f / 3.0f - 3.0f;
    h.fitXc = 2.25f;
    h.fitS = 0.5f;
    h.fitA = 12.5f;
    h.fitIterations = 7;
    h.fitR2 = 0.98765f;

    struct Case {
        int scaleHeight;
        const char* summary;
    };
    for (const Case c : {Case{4,
                              "3 Punkte insgesamt. - Skalen-Höhe: 3 - Zellengröße: 0.001 - Ein "
                              "Pixel entspricht: 0.01"},
                         Case{25,
                              "3 Punkte insgesamt. - Skalen-Höhe: 25 - Zellengröße: 0.001 - Ein "
                              "Pixel entspricht: 0.01"}}) {
        h.scaleHeight = c.scaleHeight;
        h.updateScale();
        StaticTextMap texts;
        drawn(h, &texts);
        EXPECT_EQ(texts.text(1176), c.summary);
    }

    StaticTextMap texts;
    drawn(h, &texts);
    EXPECT_EQ(texts.text(1177), "Anzahl = 3");  // a count, written as an integer
    EXPECT_EQ(texts.text(1178), "Mittelwert = 2.");
    EXPECT_EQ(texts.text(1179), "Median = 1.9995");
    EXPECT_EQ(texts.text(1180), "Modalwert = 1.");
    EXPECT_EQ(texts.text(1181), "Mittlere Abweichung = 0.66667");
    EXPECT_EQ(texts.text(1182), "Standard-Abweichung = 1.");
    EXPECT_EQ(texts.text(1183), "Schiefe = 0.");
    EXPECT_EQ(texts.text(1184), "Kurtosis = -2.3333");
    EXPECT_EQ(texts.text(1185), "xc  = 2.25");
    EXPECT_EQ(texts.text(1186), "sw  = 0.5");
    EXPECT_EQ(texts.text(1187), "A  = 12.5");
    EXPECT_EQ(texts.text(1188), "n  = 7");
    EXPECT_EQ(texts.text(1189), "r²  = 0.98765");

    // Switched off: no texts at all; the painter's pen and font come back.
    StaticTextMap none;
    QImage image(560, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    const QPen pen(QColor(1, 2, 3), 3);
    painter.setPen(pen);
    const QFont font = painter.font();
    drawHistogram(painter, h, kX0, kY0, &none, false, false, false);
    EXPECT_TRUE(none.texts.empty());
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.font(), font);
}

}  // namespace
