#include "lumikarten/config/tile_rendering.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <memory>

#include "tests/support/picture_checks.h"

namespace {

using picture_checks::canvas;
using picture_checks::imageOf;
using picture_checks::rgbAt;

constexpr Rgb kWhite{255, 255, 255}, kFrame{100, 100, 100}, kKey{11, 22, 33};

TEST(TileRendering, TileHasFrameThumbnailKeyBackgroundAndText) {
    TimelineImage slot;
    slot.image = imageOf(512, 256, 1.0f, 0.0f, 1.0f);
    slot.exposure = 2.0f;
    slot.timeOffset = 4.0f;
    slot.readoutNoise = 412.0f;
    buildTile(slot, 3);
    const QImage* tile = tileBitmap(slot);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->size(), QSize(140, 120));
    EXPECT_EQ(rgbAt(*tile, 0, 0), kKey);
    EXPECT_EQ(rgbAt(*tile, 5, 5), kKey);
    EXPECT_EQ(rgbAt(*tile, 135, 115), kKey);
    for (const auto& [x, y] :
         {std::pair{1, 1}, {70, 1}, {139, 1}, {139, 60}, {139, 119}, {70, 119}, {1, 60}})
        EXPECT_EQ(rgbAt(*tile, x, y), kFrame) << x << "," << y;
    for (int y = 12; y < 45; ++y)
        for (int x = 37; x < 103; ++x) ASSERT_EQ(rgbAt(*tile, x, y), kWhite) << x << "," << y;
    EXPECT_EQ(rgbAt(*tile, 36, 20), kKey);
    EXPECT_EQ(rgbAt(*tile, 103, 20), kKey);

    // Each of the five text lines left some non-key pixels on an opaque white
    // background; nothing is written above the first line.
    for (const int top : {48, 62, 75, 88, 101}) {
        int white = 0, dark = 0;
        for (int y = top; y < top + 12; ++y)
            for (int x = 14; x < 139; ++x) {
                const Rgb c = rgbAt(*tile, x, y);
                white += c == kWhite;
                dark += c.red < 100 && c.green < 100 && c.blue < 100 && !(c == kKey);
            }
        EXPECT_GT(white, 20) << top;
        EXPECT_GT(dark, 10) << top;
    }

    // Rebuilding replaces the tile; the label offset moves the text.
    slot.labelOffsetY = 6.0f;
    buildTile(slot, 4);
    int whiteInFirstRows = 0;
    for (int x = 14; x < 139; ++x) whiteInFirstRows += rgbAt(*tileBitmap(slot), x, 48) == kWhite;
    EXPECT_EQ(whiteInFirstRows, 0);
}

// Each line's white background must not cover the line above: every dark
// pixel of a line drawn alone stays dark when all lines are drawn ("g" of
// "Belichtung" reaches into the background of the line below).
TEST(TileRendering, TileLinesKeepTheDescendersOfTheLineAbove) {
    const QString lines[] = {"Bild Nr.: 1 (4x3)", "ZeitOffset: 0 s", "Belichtung: 2 s",
                             "Rauschen: 12 Cts", "Versatz: (+0,+0),+0°"};
    const int tops[] = {48, 62, 75, 88, 101};
    const auto draw = [&](int only) {
        QImage image = canvas(kTileWidth, kTileHeight, QColor(200, 200, 200));
        QPainter painter(&image);
        QString shown[5];
        for (int k = 0; k < 5; ++k)
            if (only < 0 || k == only) shown[k] = lines[k];
        drawTileLines(painter, shown, 14, tops);
        return image;
    };
    const QImage all = draw(-1);
    for (int k = 0; k < 5; ++k) {
        const QImage alone = draw(k);
        int dark = 0;
        for (int y = 0; y < kTileHeight; ++y)
            for (int x = 0; x < kTileWidth; ++x) {
                if (qGray(alone.pixel(x, y)) > 64) continue;
                ++dark;
                EXPECT_LE(qGray(all.pixel(x, y)), 64) << "line " << k << " at " << x << "," << y;
            }
        EXPECT_GT(dark, 20) << "line " << k;
    }
}

// buildTiles draws the pictures of many tiles on several threads and the text
// afterwards: every tile must come out as buildTile draws it alone, also where
// a label moved up over the thumbnail.
TEST(TileRendering, TilesBuiltTogetherEqualTilesBuiltOneByOne) {
    Configuration configuration;
    auto second = std::make_unique<DoseGroup>();
    second->name = "AL";
    configuration.insertDoseGroup(1, std::move(second));
    for (int k = 0; k < 24; ++k) {
        auto slot = std::make_unique<TimelineImage>();
        const int width = 40 + 7 * k;
        const int height = 30 + 3 * k;
        slot->image = imageOf(width, height, 0.0f, 0.0f, float(width + height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) slot->image->rows[y][x] = float(x + y * (k % 3));
        slot->timeOffset = 1.5f * float(k);
        slot->exposure = 2.0f;
        slot->readoutNoise = 400.0f + float(k);
        slot->labelOffsetX = float(k % 5) - 2.0f;
        slot->labelOffsetY = k % 4 == 0 ? -14.0f : float(k % 3);
        Timeline& timeline = k % 2 == 0 ? configuration.group(k % 4 / 2)->measurement
                                        : configuration.group(k % 4 / 2)->normalisation;
        timeline.append(std::move(slot));
    }
    buildTiles(configuration);

    int compared = 0;
    for (int g = 0; g < configuration.doseGroupCount; ++g) {
        for (Timeline* timeline : {&configuration.group(g)->measurement,
                                   &configuration.group(g)->normalisation}) {
            for (int s = 0; s < timeline->count; ++s) {
                TimelineImage& slot = *timeline->at(s);
                const auto* together = dynamic_cast<const QtTileBitmap*>(slot.tile.get());
                ASSERT_NE(together, nullptr);
                const QImage bitmap = together->bitmap;
                const QImage keyed = together->keyedCopy;
                buildTile(slot, s + 1);
                const auto* alone = dynamic_cast<const QtTileBitmap*>(slot.tile.get());
                ASSERT_EQ(bitmap.format(), QImage::Format_RGB32);
                EXPECT_TRUE(bitmap == alone->bitmap) << g << " " << s;
                EXPECT_TRUE(keyed == alone->keyedCopy) << g << " " << s;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 24);
}

}  // namespace
