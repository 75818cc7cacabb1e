#include "lumikarten/app/grid_drawing.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <memory>

#include "lumikarten/config/tile_rendering.h"
#include "tests/support/picture_checks.h"

namespace {

using picture_checks::canvas;
using picture_checks::imageOf;
using picture_checks::rgbAt;

constexpr Rgb kBlack{0, 0, 0}, kCanvas{50, 60, 70}, kFrame{100, 100, 100};
constexpr Rgb kSelected{212, 158, 140}, kSameRowOrColumn{212, 198, 190};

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
