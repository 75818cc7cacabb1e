#include "lumikarten/roi/roi_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

int countValue(const RoiMask& mask, float value) {
    int n = 0;
    for (std::size_t i = 0; i < mask.pixelCount(); ++i) n += mask.rows.data()[i] == value;
    return n;
}

TEST(RoiMask, CreateGivesAClearedMaskWithRange0To255) {
    RoiMask mask;
    mask.flags = 2;
    createRoiMask(mask, 30, 20, "Regions Of Interest");
    EXPECT_EQ(mask.width, 30);
    EXPECT_EQ(mask.height, 20);
    EXPECT_EQ(mask.name, "Regions Of Interest");
    EXPECT_EQ(mask.minimum, 0.0f);
    EXPECT_EQ(mask.displayMinimum, 0.0f);
    EXPECT_EQ(mask.maximum, 255.0f);
    EXPECT_EQ(mask.displayMaximum, 255.0f);
    EXPECT_EQ(mask.flags, 2u);
    EXPECT_EQ(countValue(mask, 0.0f), 600);
}

TEST(RoiMask, BitsAndRoiNumbersOfMaskValues) {
    EXPECT_EQ(roiBit(1), 1);
    EXPECT_EQ(roiBit(3), 4);
    EXPECT_EQ(roiBit(8), 128);
    EXPECT_EQ(roiBit(0), 0);
    EXPECT_EQ(roiBit(9), 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value;
        int roi;
    } cases[] = {{0.0f, 0},  {0.5f, 0},   {1.0f, 1},   {2.0f, 2},   {3.0f, 2},
                 {4.0f, 3},  {127.9f, 7}, {128.0f, 8}, {255.0f, 8}, {256.0f, 0},
                 {-1.0f, 0}, {nan, 0},    {1e30f, 0},  {-4.0f, 0}};
    for (const auto& c : cases) EXPECT_EQ(roiNumberOf(c.value), c.roi) << c.value;

    EXPECT_EQ(roiMaskCode(3.9f), 3);
    EXPECT_EQ(roiMaskCode(-1.5f), -1);
    EXPECT_EQ(roiMaskCode(nan), 0);
    EXPECT_EQ(roiMaskCode(3e9f), 0);
}

TEST(RoiMask, PaintingNeverTakesPixelsFromAnotherRoi) {
    RoiMask mask;
    createRoiMask(mask, 8, 8, "m");
    paintRoi(mask, 0, 0, 4, 1);  // ROI 1 on (0..3, 0..3)
    paintRoi(mask, 2, 2, 4, 3);  // ROI 3 on (2..5, 2..5), but not where ROI 1 is
    EXPECT_EQ(countValue(mask, 1.0f), 16);
    EXPECT_EQ(countValue(mask, 4.0f), 16 - 4);
    EXPECT_EQ(mask.rows[3][3], 1.0f);
    EXPECT_EQ(mask.rows[4][4], 4.0f);

    eraseRoi(mask, 0, 0, 10, 3);  // erasing ROI 3 everywhere keeps ROI 1
    EXPECT_EQ(countValue(mask, 1.0f), 16);
    EXPECT_EQ(countValue(mask, 4.0f), 0);

    // A pixel in two ROIs (value 5) loses only the erased one.
    mask.rows[7][7] = 5.0f;
    eraseRoi(mask, 7, 7, 1, 1);
    EXPECT_EQ(mask.rows[7][7], 4.0f);
    eraseRoi(mask, 7, 7, 1, 2);  // bit not set: unchanged
    EXPECT_EQ(mask.rows[7][7], 4.0f);

    clearRoiMask(mask);
    EXPECT_EQ(countValue(mask, 0.0f), 64);
}

TEST(RoiMask, BrushCoversItsSquareInsideTheMaskOnly) {
    const struct {
        int column, row, brush, painted;
    } cases[] = {
        {10, 20, 4, 16},  // columns 10..13, rows 20..23
        {30, 20, 4, 8},   // right edge: columns 30, 31 only
        {30, 38, 6, 4},   // bottom-right corner
        {-2, -3, 4, 2},   // top-left outside: columns 0..1, row 0
        {32, 0, 4, 0},    // entirely right of the mask
        {5, 5, 0, 0},     // no brush
    };
    for (const auto& c : cases) {
        RoiMask mask;
        createRoiMask(mask, 32, 40, "m");
        paintRoi(mask, c.column, c.row, c.brush, 8);
        EXPECT_EQ(countValue(mask, 128.0f), c.painted) << c.column << "," << c.row;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 32; ++x)
                if (mask.rows[y][x] != 0.0f) {
                    EXPECT_TRUE(x >= c.column && x < c.column + c.brush && y >= c.row &&
                                y < c.row + c.brush);
                }
    }
    RoiMask mask;
    createRoiMask(mask, 32, 40, "m");
    paintRoi(mask, 10, 20, 4, 0);  // no such ROI
    paintRoi(mask, 10, 20, 4, 9);
    EXPECT_EQ(countValue(mask, 0.0f), 32 * 40);
}

}  // namespace
