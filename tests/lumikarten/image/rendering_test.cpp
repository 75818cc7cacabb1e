#include "lumikarten/image/rendering.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <memory>

#include "lumikarten/image/colour_scale.h"
#include "tests/support/picture_checks.h"

namespace {

using picture_checks::canvas;
using picture_checks::imageOf;
using picture_checks::rgbAt;

constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kCanvas{50, 60, 70};

TEST(ColourScale, LevelsAndSchemes) {
    // Display range 5 … 5 counts as range 1.
    EXPECT_EQ(valueToColour(5.0f, 5, 5, RenderMode::Greyscale, false), kBlack);
    EXPECT_EQ(valueToColour(5.5f, 5, 5, RenderMode::Greyscale, false), (Rgb{127, 127, 127}));
    EXPECT_EQ(valueToColour(6.0f, 5, 5, RenderMode::Greyscale, false), kWhite);
    EXPECT_EQ(valueToColour(1e9f, 5, 5, RenderMode::Greyscale, false), kWhite);
    EXPECT_EQ(valueToColour(-7.0f, 5, 5, RenderMode::Greyscale, false), kBlack);
    EXPECT_EQ(displayLevel(std::numeric_limits<float>::quiet_NaN(), 0, 1), 0);

    const struct {
        float value;
        Rgb colour;
    } overlays[] = {{0.0f, kBlack},
                    {0.5f, kBlack},
                    {3.0f, kBlack},
                    {129.0f, kBlack},
                    {1.0f, {255, 0, 0}},
                    {257.0f, {255, 0, 0}},
                    {2.0f, {0, 255, 0}},
                    {4.0f, {0, 0, 255}},
                    {8.0f, {255, 255, 0}},
                    {16.0f, {255, 0, 255}},
                    {32.0f, {0, 255, 255}},
                    {64.0f, {255, 127, 127}},
                    {128.0f, {127, 127, 255}},
                    {1e20f, kBlack}};
    for (const auto& c : overlays)
        EXPECT_EQ(valueToColour(c.value, 0, 255, RenderMode::Overlay, false), c.colour) << c.value;
}

TEST(Rendering, FalseColourTableOnRenderedPixels) {
    // One row of levels 0 … 255 (display range 0 … 255).
    ImageMatrix image;
    image.create(256, 1, "Falschfarben", 0.0f, 255.0f, false);
    image.flags = ImageMatrix::kFalseColour;
    for (int v = 0; v < 256; ++v) image.rows[0][v] = float(v);
    for (RenderMode mode : {RenderMode::Greyscale, RenderMode::Overlay}) {
        const QImage bitmap = renderToBitmap(image, mode);
        ASSERT_EQ(bitmap.size(), QSize(256, 1));
        const struct {
            int level;
            Rgb colour;
        } table[] = {{0, kBlack},         {42, {0, 0, 252}},      {43, {0, 3, 255}},
                     {64, {0, 129, 255}}, {85, {0, 255, 255}},    {106, {0, 255, 129}},
                     {128, {3, 255, 0}},  {170, {255, 255, 0}},   {191, {255, 129, 0}},
                     {213, {255, 3, 3}},  {254, {255, 249, 249}}, {255, kWhite}};
        for (const auto& c : table) EXPECT_EQ(rgbAt(bitmap, c.level, 0), c.colour) << c.level;
    }
    image.flags = 0;
    const QImage grey = renderToBitmap(image, RenderMode::Greyscale);
    EXPECT_EQ(rgbAt(grey, 200, 0), (Rgb{200, 200, 200}));
}

TEST(Rendering, ThumbnailOfAWideImage) {
    // 512 × 256 into a 110 × 33 box at (15, 12): scale 33/256, drawn 66 × 33 at (37, 12).
    auto image = imageOf(512, 256, 0.0f, 0.0f, 1.0f);
    for (int y = 0; y < 256; ++y)
        for (int x = 256; x < 512; ++x) image->rows[y][x] = 1.0f;  // right half white
    QImage target = canvas(140, 60, QColor(50, 60, 70));
    float scale = 0;
    {
        QPainter painter(&target);
        scale = drawInBox(*image, painter, 15, 12, 110, 33);
    }
    EXPECT_EQ(scale, 33.0f / 256.0f);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 140; ++x) {
            const bool inside = x >= 37 && x < 103 && y >= 12 && y < 45;
            const Rgb expected = !inside ? kCanvas : x < 70 ? kBlack : kWhite;  // no smoothing
            ASSERT_EQ(rgbAt(target, x, y), expected) << x << "," << y;
        }
    }
}

TEST(Rendering, BoxMappingInvertsWithinOnePixel) {
    // Within one pixel of the coarser side: image → screen → image when the
    // image is enlarged, screen → image → screen when it is reduced.
    for (const auto& [imageSize, boxSize] :
         {std::pair{512, 110}, {256, 33}, {7, 300}, {1000, 999}, {64, 1024}}) {
        const float scale = float(boxSize) / float(imageSize);
        if (scale >= 1.0f) {
            for (int c = 0; c < imageSize; ++c) {
                const int screen = imageToBox(c, imageSize, boxSize, scale, 15);
                EXPECT_NEAR(boxToImage(screen, imageSize, boxSize, scale, 15), c, 1) << imageSize;
            }
        } else {
            for (int s = 15; s < 15 + boxSize; ++s) {
                const int c = boxToImage(s, imageSize, boxSize, scale, 15);
                EXPECT_NEAR(imageToBox(c, imageSize, boxSize, scale, 15), s, 1) << imageSize;
            }
        }
    }
    // A 10-pixel image in a 40-pixel box from 100: pixel 3 starts at screen 112.
    EXPECT_EQ(imageToBox(3, 10, 40, 4.0f, 100), 112);
    EXPECT_EQ(boxToImage(115, 10, 40, 4.0f, 100), 3);
}

TEST(Rendering, OverlaysAreDrawnTransparentlyInTheirColours) {
    auto base = imageOf(4, 2, 0.5f, 0.0f, 1.0f);  // grey 127
    ImageMatrix roi;
    roi.create(4, 2, "Regions Of Interest", 0.0f, 255.0f, true);
    roi.rows[0][0] = 1.0f;   // red
    roi.rows[1][3] = 32.0f;  // cyan
    roi.rows[0][2] = 3.0f;   // not a colour: transparent
    ImageMatrix second;
    second.create(4, 2, "zweite", 0.0f, 255.0f, true);
    second.rows[1][0] = 128.0f;
    ImageMatrix wrongSize;
    wrongSize.create(2, 2, "andere", 0.0f, 255.0f, true);
    wrongSize.rows[0][1] = 2.0f;
    const ImageMatrix* overlays[] = {&roi, &second, &wrongSize};

    QImage target = canvas(40, 20, QColor(50, 60, 70));
    {
        QPainter painter(&target);
        EXPECT_EQ(drawWithOverlays(*base, painter, 0, 0, 40, 20, overlays), 10.0f);
    }
    const Rgb grey{127, 127, 127};
    const struct {
        int x, y;
        Rgb colour;
    } expected[] = {{5, 5, {255, 0, 0}},      {35, 15, {0, 255, 255}}, {25, 5, grey},
                    {5, 15, {127, 127, 255}}, {15, 5, grey},           {15, 15, grey}};
    for (const auto& e : expected)
        EXPECT_EQ(rgbAt(target, e.x, e.y), e.colour) << e.x << "," << e.y;
}

TEST(Rendering, KeyColourIsTransparentAsTheBitmapStoresIt) {
    // A 16-bit bitmap cannot hold (11, 22, 33) exactly; its key pixels must
    // still become transparent, and no other pixel.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB16}) {
        QImage bitmap(3, 1, format);
        bitmap.fill(QColor(11, 22, 33));
        bitmap.setPixel(1, 0, qRgb(200, 100, 50));
        const QImage keyed = keyedCopyOf(bitmap, qRgb(11, 22, 33));
        ASSERT_EQ(keyed.format(), QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0) << format;
        EXPECT_EQ(qAlpha(keyed.pixel(1, 0)), 255) << format;
        EXPECT_EQ(qAlpha(keyed.pixel(2, 0)), 0) << format;
    }
}

}  // namespace
