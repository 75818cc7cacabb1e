#include "lumikarten/image/rendering.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <memory>

#include "lumikarten/app/grid_drawing.h"
#include "lumikarten/config/tile_rendering.h"
#include "lumikarten/image/colour_scale.h"

namespace {

Rgb rgbAt(const QImage& image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return {static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
            static_cast<std::uint8_t>(qBlue(pixel))};
}

std::unique_ptr<ImageMatrix> imageOf(int width, int height, float value, float displayMinimum,
                                     float displayMaximum) {
    auto image = std::make_unique<ImageMatrix>();
    image->create(width, height, "Bild", displayMinimum, displayMaximum, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image->rows[y][x] = value;
    return image;
}

QImage canvas(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kCanvas{50, 60, 70};
constexpr Rgb kFrame{100, 100, 100}, kKey{11, 22, 33};
constexpr Rgb kSelected{212, 158, 140}, kSameRowOrColumn{212, 198, 190};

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

TEST(Rendering, TileHasFrameThumbnailKeyBackgroundAndText) {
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
TEST(Rendering, TileLinesKeepTheDescendersOfTheLineAbove) {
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
TEST(Rendering, TilesBuiltTogetherEqualTilesBuiltOneByOne) {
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

class GridTest : public ::testing::Test {
protected:
    // groupCount groups, group g with imagesPerGroup measurement and two
    // normalisation images, every tile built.
    void build(int groupCount, int imagesPerGroup) {
        configuration_.renew();
        for (int g = 1; g < groupCount; ++g) {
            auto group = std::make_unique<DoseGroup>();
            group->name = "AL";
            group->irradiationDuration = float(g);
            configuration_.insertDoseGroup(g, std::move(group));
        }
        for (int g = 0; g < groupCount; ++g) {
            for (int i = 0; i < imagesPerGroup; ++i) {
                auto slot = std::make_unique<TimelineImage>();
                slot->image = imageOf(8, 8, 0.0f, 0.0f, 1.0f);
                configuration_.group(g)->measurement.append(std::move(slot));
            }
            for (int i = 0; i < 2; ++i) {
                auto slot = std::make_unique<TimelineImage>();
                slot->image = imageOf(8, 8, 0.0f, 0.0f, 1.0f);
                configuration_.group(g)->normalisation.append(std::move(slot));
            }
        }
        buildTiles(configuration_);
    }
    QImage draw(const GridView& view) {
        QImage target = canvas(1300, 900, QColor(50, 60, 70));
        QPainter painter(&target);
        drawConfiguration(painter, configuration_, view);
        return target;
    }
    // The colour at the top-left corner of a tile place (outside its frame).
    static Rgb place(const QImage& image, int x, int y) { return rgbAt(image, x, y); }
    Configuration configuration_;
};

TEST_F(GridTest, TilesAndSelectionHighlight) {
    build(2, 2);
    GridView view;
    view.selectedGroup = 1;
    view.selectedSlot = 0;
    const QImage grid = draw(view);
    EXPECT_EQ(place(grid, 172, 225), kSelected);         // group 1, slot 0
    EXPECT_EQ(place(grid, 32, 225), kSameRowOrColumn);   // group 0, slot 0
    EXPECT_EQ(place(grid, 172, 345), kSameRowOrColumn);  // group 1, slot 1
    EXPECT_EQ(place(grid, 32, 345), kCanvas);            // group 0, slot 1
    EXPECT_EQ(rgbAt(grid, 173, 226), kFrame);            // the tile itself on top
    EXPECT_EQ(rgbAt(grid, 33 + 70, 225 + 20), kBlack);   // its thumbnail
    EXPECT_EQ(place(grid, 312, 225), kCanvas);           // no third group
    EXPECT_EQ(place(grid, 32, 465), kCanvas);            // no third slot

    // Without a selected group nothing is highlighted, whatever the slot.
    view.selectedGroup = -1;
    const QImage plain = draw(view);
    EXPECT_EQ(place(plain, 172, 225), kCanvas);
    EXPECT_EQ(place(plain, 32, 225), kCanvas);
    EXPECT_EQ(rgbAt(plain, 33, 226), kFrame);
}

TEST_F(GridTest, ColumnsRowsAndNormalisation) {
    build(9, 7);
    GridView view;
    QImage grid = draw(view);
    EXPECT_EQ(rgbAt(grid, 32 + 7 * 140 + 1, 226), kFrame);   // eighth column
    EXPECT_EQ(rgbAt(grid, 32 + 8 * 140 + 1, 226), kCanvas);  // no ninth
    EXPECT_EQ(rgbAt(grid, 33, 225 + 4 * 120 + 1), kFrame);   // fifth row
    EXPECT_EQ(rgbAt(grid, 33, 225 + 5 * 120 + 1), kCanvas);  // no sixth

    view.showNormalisation = true;
    view.selectedGroup = 1;
    view.selectedSlot = 1;
    grid = draw(view);
    EXPECT_EQ(rgbAt(grid, 32 + 280 + 1, 226), kFrame);        // group 1 measurement
    EXPECT_EQ(rgbAt(grid, 32 + 280 + 138 + 1, 226), kFrame);  // group 1 normalisation
    EXPECT_EQ(place(grid, 32 + 280 + 139, 345), kSelected);   // its selected normalisation tile
    EXPECT_EQ(rgbAt(grid, 32 + 3 * 280 + 1, 226), kFrame);    // fourth group
    EXPECT_EQ(rgbAt(grid, 32 + 4 * 280 + 1, 226), kCanvas);   // no fifth
    EXPECT_EQ(rgbAt(grid, 32 + 138 + 70, 225 + 120 + 1), kFrame);       // two normalisation images,
    EXPECT_EQ(rgbAt(grid, 32 + 138 + 70, 225 + 2 * 120 + 1), kCanvas);  // no third

    // Scrolled by two groups: group 2 in the first column, hit test alike.
    view = GridView{};
    view.firstVisibleGroup = 2;
    view.selectedGroup = 2;
    view.selectedSlot = 0;
    grid = draw(view);
    EXPECT_EQ(place(grid, 32, 225), kSelected);
    EXPECT_EQ(rgbAt(grid, 32 + 6 * 140 + 1, 226), kFrame);  // group 8
    EXPECT_EQ(rgbAt(grid, 32 + 7 * 140 + 1, 226), kCanvas);
    const auto hit = tileAt(configuration_, view, 40, 230);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->group, 2);
    EXPECT_EQ(hit->slot, 0);
    EXPECT_FALSE(tileAt(configuration_, view, 32 + 7 * 140 + 5, 230));  // beyond the last group
    EXPECT_FALSE(tileAt(configuration_, view, 31, 230));
    // Rows 0 … 4 are drawn; y = 825 lies in row 5, which is not, although
    // the timeline holds seven images. x = 1152 lies beyond the eighth column.
    EXPECT_EQ(tileAt(configuration_, GridView{}, 40, 824)->slot, 4);
    EXPECT_FALSE(tileAt(configuration_, GridView{}, 40, 825));
    EXPECT_FALSE(tileAt(configuration_, GridView{}, 1152, 230));
}

TEST_F(GridTest, WithNormalisationAClickHitsTheTileDrawnUnderIt) {
    build(3, 2);  // two normalisation images per group (see ColumnsRowsAndNormalisation)
    GridView view;
    view.showNormalisation = true;
    struct Case {
        int x, y;
        bool hit;
        int group, slot;
        bool normalisation;
    };
    const Case cases[] = {
        {32 + 5, 230, true, 0, 0, false},           // group 0, measurement
        {32 + 137, 350, true, 0, 1, false},         // last pixel before the normalisation tile
        {32 + 138, 350, true, 0, 1, true},          // the normalisation tile lies on top
        {32 + 280 + 200, 230, true, 1, 0, true},    // group 1, normalisation
        {32 + 280 + 278, 230, false, 0, 0, false},  // the gap behind it
        {32 + 138 + 5, 225 + 2 * 120 + 5, false, 0, 0, false},  // no third normalisation image
        {32 + 3 * 280 + 5, 230, false, 0, 0, false},            // no fourth group
    };
    for (const Case& c : cases) {
        const auto hit = tileAt(configuration_, view, c.x, c.y);
        ASSERT_EQ(hit.has_value(), c.hit) << c.x << "," << c.y;
        if (!hit) continue;
        EXPECT_EQ(hit->group, c.group) << c.x;
        EXPECT_EQ(hit->slot, c.slot) << c.x;
        EXPECT_EQ(hit->normalisation, c.normalisation) << c.x;
    }
}

}  // namespace
