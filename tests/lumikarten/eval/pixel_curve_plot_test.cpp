#include "lumikarten/eval/pixel_curve_plot.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "lumikarten/eval/static_text_sink.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kDarkRed = qRgb(180, 0, 0);
const QRgb kDarkBlue = qRgb(0, 0, 122);
const QRgb kGreyBlue = qRgb(120, 120, 150);

// Drawn at (10, 10), 300 x 300: origin (40, 280), axes 240 pixels; doses up
// to 90 s give 2.4 pixels per second, signals up to 800 a signal axis to 1000
// (0.24 pixels per count).
PixelCurve sampleCurve() {
    PixelCurve curve;
    curve.count = 2;
    curve.x = {50.0f, 90.0f};
    curve.y = {500.0f, 800.0f};
    curve.sigma = {100.0f, 0.0f};
    curve.norm = {1.0f, 2.0f};
    curve.column = 3;
    curve.row = 4;
    curve.natural = 300.0f;
    curve.naturalError = 0.0f;
    curve.hasNatural = 1;
    // Linear growth 7.5 counts per second: ED 40 s for the natural 300.
    curve.equivalentDose = 40.0f;
    curve.doseError = 5.0f;
    curve.model = 0;
    curve.parameterCount = 2;
    curve.parameters = {0.0f, 7.5f};
    curve.correlation = 0.999f;
    curve.cycles = 4.0f;
    curve.hasFit = 1;
    return curve;
}

QImage drawn(const PixelCurve& curve, int yMode, StaticTextMap* texts) {
    QImage image(330, 330, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawPixelCurve(painter, curve, 10, 10, 300, 300, yMode, texts);
    painter.end();
    if (const char* path = std::getenv("LK_SAVE_PLOT")) image.save(QString::fromUtf8(path));
    return image;
}

bool anyPixel(const QImage& image, int x, int yFrom, int yTo, QRgb colour) {
    for (int y = yFrom; y <= yTo; ++y)
        if (image.pixel(x, y) == colour) return true;
    return false;
}

TEST(PixelCurvePlotTest, SignalModeDrawsAxesErrorBarsDoseMarkerConstructionAndCurve) {
    StaticTextMap texts;
    const QImage image = drawn(sampleCurve(), 0, &texts);
    // Axes from the origin (40, 280), end points excluded.
    EXPECT_EQ(image.pixel(40, 250), kBlack);
    EXPECT_EQ(image.pixel(40, 41), kBlack);
    EXPECT_EQ(image.pixel(43, 30), kWhite);
    EXPECT_EQ(image.pixel(200, 280), kBlack);
    EXPECT_EQ(image.pixel(300, 281), kWhite);
    // Point (50 s, 500): u = v = 120, error bar 24 pixels up and down (y 136 ... 184).
    EXPECT_EQ(image.pixel(160, 140), kBlack);
    EXPECT_EQ(image.pixel(160, 180), kBlack);
    EXPECT_EQ(image.pixel(160, 130), kWhite);
    // Dose marker at u = 96 with a horizontal error bar of 12 pixels on the axis.
    EXPECT_EQ(image.pixel(126, 280), kDarkRed);
    EXPECT_EQ(image.pixel(147, 280), kDarkRed);
    // Construction line at the natural signal across to u = 96: 0.24 as a float
    // times 300 is 71.99999, truncated to v = 71 (y = 209).
    EXPECT_EQ(image.pixel(90, 209), kGreyBlue);
    EXPECT_EQ(image.pixel(90, 208), kWhite);
    EXPECT_EQ(image.pixel(136, 240), kGreyBlue);
    // Growth curve: at u = 120 (50 s) the line is at v = 90 (y = 190).
    EXPECT_TRUE(anyPixel(image, 160, 188, 192, kDarkBlue));
    EXPECT_EQ(texts.text(1226), "(4,5)");  // column 3, row 4, counted from 1
    EXPECT_EQ(texts.text(1227), "ED:     40. ± 5. s");
}

TEST(PixelCurvePlotTest, NormalisationModeDrawsPointsOnlyButStillTheTexts) {
    StaticTextMap texts;
    const QImage image = drawn(sampleCurve(), 1, &texts);
    EXPECT_EQ(image.pixel(40, 250), kBlack);
    EXPECT_EQ(image.pixel(160, 140), kWhite);  // no error bar
    EXPECT_EQ(image.pixel(126, 280), kBlack);  // no dose marker on the axis
    EXPECT_EQ(image.pixel(90, 209), kWhite);   // no construction line
    EXPECT_FALSE(anyPixel(image, 160, 188, 192, kDarkBlue));
    EXPECT_EQ(texts.text(1232), "Zyklen: 4");
    EXPECT_EQ(texts.text(1231), "r²:     0.999");
}

TEST(PixelCurvePlotTest, OnePointDrawsNothingAndSetsNoText) {
    PixelCurve curve = sampleCurve();
    curve.count = 1;
    StaticTextMap texts;
    const QImage image = drawn(curve, 0, &texts);
    EXPECT_TRUE(texts.texts.empty());
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            ASSERT_EQ(image.pixel(x, y), kWhite) << x << "," << y;
}

}  // namespace
