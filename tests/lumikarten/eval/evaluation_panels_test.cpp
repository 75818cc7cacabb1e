// The evaluation window's panel grid: where each panel lies, which map
// pixel a click stands for, and the panel pictures rendered at their drawn
// size, which must equal what drawInBox and drawWithOverlays draw.
#include "lumikarten/eval/evaluation_panels.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <array>
#include <random>

#include "lumikarten/image/rendering.h"

TEST(EvaluationPanelsTest, PanelsLieInTwoColumnsOfThreeRows) {
    EXPECT_EQ(panelRect(0), QRect(10, 35, 550, 165));
    EXPECT_EQ(panelRect(2), QRect(10, 425, 550, 165));
    EXPECT_EQ(panelRect(4), QRect(575, 230, 550, 165));
    const struct {
        QPoint point;
        int panel;
    } hits[] = {{{0, 0}, 0},      {{564, 194}, 0}, {{565, 195}, 4}, {{600, 250}, 4},
                {{100, 584}, 2},  {{100, 585}, -1}, {{1130, 10}, -1}, {{-1, 10}, -1}};
    for (const auto& h : hits) EXPECT_EQ(panelAt(h.point), h.panel) << h.point.x() << "," << h.point.y();
}

TEST(EvaluationPanelsTest, ClickMapsThroughTheCentredDrawingOfTheDoseMap) {
    // 200 x 50 pixels: scale 2.75, the map 137.5 pixels high, centred 13.75
    // pixels below the panel's top.
    ImageMatrix dose;
    dose.create(200, 50, "Äquivalenz-Dosen", 0.0f, 1.0f, true);
    const struct {
        QPoint point;
        std::optional<QPoint> pixel;
    } clicks[] = {
        {{600, 250}, QPoint(9, 2)},    // column 1, row 1, local point (25, 20)
        {{10, 48}, QPoint(0, 0)},      // less than one pixel above the map: still row 0
        {{10, 45}, std::nullopt},      // more than one pixel above it
        {{5, 100}, QPoint(0, 18)},     // left of the panel: held to its left edge
        {{559, 185}, QPoint(199, 49)}, // bottom-right corner of the map
        {{562, 100}, std::nullopt},    // right of the panel: held to x 550, beyond the map
        {{1200, 50}, QPoint(21, 0)},   // a third column maps the same way
    };
    for (const auto& c : clicks)
        EXPECT_EQ(panelPixelAt(c.point, dose), c.pixel) << c.point.x() << "," << c.point.y();

    EXPECT_EQ(panelPixelAt({100, 100}, ImageMatrix()), std::nullopt);
}

namespace {

ImageMatrix randomImage(int width, int height, unsigned seed, bool mask) {
    ImageMatrix image;
    image.create(width, height, "Bild", 0.0f, mask ? 255.0f : 100.0f, true);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-10.0f, 110.0f);
    const std::array<float, 4> codes{0.0f, 0.0f, 4.0f, 1.0f};
    for (std::size_t i = 0; i < image.pixelCount(); ++i)
        image.rows.data()[i] = mask ? codes[random() % codes.size()] : value(random);
    return image;
}

}  // namespace

// Downscaled, upscaled, wide and tall images in the panel box and in the
// viewer's box, with and without an overlay: the same pixels as a full
// drawing with Qt's scaling.
TEST(EvaluationPanelsTest, PicturesAtTheDrawnSizeEqualTheFullDrawing) {
    const struct {
        int width, height, boxWidth, boxHeight;
    } cases[] = {{1024, 1024, 550, 165}, {64, 64, 550, 165}, {1000, 300, 550, 165},
                 {37, 23, 550, 165},     {512, 512, 1100, 330}, {333, 1024, 550, 165}};
    for (const auto& c : cases) {
        const ImageMatrix image = randomImage(c.width, c.height, 3, false);
        const ImageMatrix mask = randomImage(c.width, c.height, 4, true);
        const ImageMatrix* overlays[] = {&mask};
        for (const bool withOverlay : {false, true}) {
            QImage full(c.boxWidth, c.boxHeight, QImage::Format_ARGB32_Premultiplied);
            full.fill(Qt::transparent);
            {
                QPainter painter(&full);
                drawWithOverlays(image, painter, 0, 0, c.boxWidth, c.boxHeight,
                                 std::span<const ImageMatrix* const>(overlays, withOverlay ? 1 : 0));
            }
            const BoxPicture base = renderForBox(image, c.boxWidth, c.boxHeight, RenderMode::Greyscale);
            const BoxPicture marks = renderForBox(mask, c.boxWidth, c.boxHeight, RenderMode::Overlay);
            QImage fast(c.boxWidth, c.boxHeight, QImage::Format_ARGB32_Premultiplied);
            fast.fill(Qt::transparent);
            {
                QPainter painter(&fast);
                painter.drawImage(base.offset, base.image);
                if (withOverlay) painter.drawImage(marks.offset, marks.image);
            }
            EXPECT_EQ(base.scale, image.fitScale(float(c.boxWidth), float(c.boxHeight)));
            int differing = 0;
            for (int y = 0; y < full.height(); ++y)
                for (int x = 0; x < full.width(); ++x) differing += full.pixel(x, y) != fast.pixel(x, y);
            EXPECT_EQ(differing, 0) << c.width << "x" << c.height << " in " << c.boxWidth << "x"
                                    << c.boxHeight << (withOverlay ? " with overlay" : "");
        }
    }
    EXPECT_TRUE(renderForBox(ImageMatrix(), 550, 165, RenderMode::Greyscale).image.isNull());
}
