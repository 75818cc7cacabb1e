#include "lumikarten/viewer/image_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/allocation_counter.h"

namespace {

using Pixels = std::vector<std::vector<float>>;  // [y][x]

ImageMatrix makeImage(const Pixels& pixels) {
    ImageMatrix image;
    image.create(std::int32_t(pixels.at(0).size()), std::int32_t(pixels.size()), "Bild", -1.0f,
                 99.0f, false);
    image.displayMinimum = 2.0f;
    image.displayMaximum = 50.0f;
    image.flags = 5;
    for (std::size_t y = 0; y < pixels.size(); ++y)
        for (std::size_t x = 0; x < pixels[y].size(); ++x) image.rows[int(y)][x] = pixels[y][x];
    return image;
}

Pixels pixelsOf(const ImageMatrix& image) {
    Pixels pixels(std::size_t(image.height), std::vector<float>(std::size_t(image.width)));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) pixels[y][x] = image.rows[y][x];
    return pixels;
}

// Name, flags and the four range values stay as makeImage set them.
void expectKeptAttributes(const ImageMatrix& image) {
    EXPECT_EQ(image.name, "Bild");
    EXPECT_EQ(image.flags, 5u);
    EXPECT_EQ(image.minimum, -1.0f);
    EXPECT_EQ(image.maximum, 99.0f);
    EXPECT_EQ(image.displayMinimum, 2.0f);
    EXPECT_EQ(image.displayMaximum, 50.0f);
}

// 3 x 2 image, value 1 + x + 3y.
const Pixels kThreeByTwo = {{1, 2, 3}, {4, 5, 6}};

struct FixedTurnCase {
    const char* name;
    void (*operation)(ImageMatrix&);
    Pixels expected;
};

TEST(ImageOperations, FixedMirroringsAndTurnsMoveKnownPixels) {
    const FixedTurnCase cases[] = {
        {"mirrorX", mirrorX, {{3, 2, 1}, {6, 5, 4}}},
        {"mirrorY", mirrorY, {{4, 5, 6}, {1, 2, 3}}},
        // Top-right of the result is the old top-left.
        {"rotateClockwise90", rotateClockwise90, {{4, 1}, {5, 2}, {6, 3}}},
        {"rotate180", rotate180, {{6, 5, 4}, {3, 2, 1}}},
        {"rotateCounterClockwise90", rotateCounterClockwise90, {{3, 6}, {2, 5}, {1, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageMatrix image = makeImage(kThreeByTwo);
        c.operation(image);
        EXPECT_EQ(image.width, int(c.expected[0].size()));
        EXPECT_EQ(image.height, int(c.expected.size()));
        EXPECT_EQ(pixelsOf(image), c.expected);
        expectKeptAttributes(image);
    }
}

TEST(ImageOperations, RepeatedTurnsGiveBackTheImage) {
    std::mt19937 random(7);
    Pixels pixels(3, std::vector<float>(5));
    for (auto& row : pixels)
        for (auto& v : row) v = float(random() % 1000);
    const std::vector<std::pair<const char*, std::function<void(ImageMatrix&)>>> cycles = {
        {"mirrorX twice", [](ImageMatrix& i) { mirrorX(i), mirrorX(i); }},
        {"mirrorY twice", [](ImageMatrix& i) { mirrorY(i), mirrorY(i); }},
        {"rotate180 twice", [](ImageMatrix& i) { rotate180(i), rotate180(i); }},
        {"four clockwise",
         [](ImageMatrix& i) {
             for (int k = 0; k < 4; ++k) rotateClockwise90(i);
         }},
        {"four counter-clockwise",
         [](ImageMatrix& i) {
             for (int k = 0; k < 4; ++k) rotateCounterClockwise90(i);
         }},
        {"clockwise then back",
         [](ImageMatrix& i) { rotateClockwise90(i), rotateCounterClockwise90(i); }},
        {"mirrorX mirrorY is rotate180",
         [](ImageMatrix& i) { mirrorX(i), mirrorY(i), rotate180(i); }},
    };
    for (const auto& [name, cycle] : cycles) {
        SCOPED_TRACE(name);
        ImageMatrix image = makeImage(pixels);
        cycle(image);
        EXPECT_EQ(pixelsOf(image), pixels);
    }
}

TEST(ImageOperations, ImageWithoutPixelsIsLeftAlone) {
    ImageMatrix image;
    mirrorX(image), mirrorY(image), rotate180(image);
    rotateClockwise90(image), rotateCounterClockwise90(image);
    lowPass(image, LowPassKernel::Filter1);
    fillSelection(image, 3.0f, Selection::rectangle(0, 0, 5, 5));
    EXPECT_EQ(rotateAboutCentre(image, 30.0), -1);
    EXPECT_EQ(topView(image), -1);
    EXPECT_EQ(borderMean(image, Selection::pixel(0, 0)), 0.0f);
    EXPECT_EQ(selectionStatistics(image, Selection::rectangle(0, 0, 1, 1)).count, 0);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_FALSE(image.hasPixels());
}

// Value 1 + x + W*y, so that 0 marks a pixel nothing was taken for.
Pixels numbered(int w, int h) {
    Pixels pixels(static_cast<std::size_t>(h), std::vector<float>(static_cast<std::size_t>(w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y][x] = float(1 + x + w * y);
    return pixels;
}

struct RotationCase {
    const char* name;
    int w, h;
    double angle;
    bool imageCentre;
    double cx, cy;
    Pixels expected;
};

TEST(ImageOperations, RotateAboutCentreFollowsTheSinglePrecisionFormula) {
    // Expected pixels worked out from sx = cx + dx cos t + dy sin t,
    // sy = cy - dx sin t + dy cos t with t = float(angle * 0.017453292522222223),
    // truncated towards zero.
    const RotationCase cases[] = {
        {"0 degrees copies", 4, 3, 0.0, true, 0, 0, numbered(4, 3)},
        // cos t is -4.37e-8, not 0: at (3, 3) sx = 2.99999996 and sy = 0.99999996,
        // so the pixel comes from (2, 0) (value 3) instead of (3, 1).
        {"90 degrees, not an exact quarter turn",
         4,
         4,
         90.0,
         true,
         0,
         0,
         {{0, 13, 9, 5}, {0, 14, 10, 5}, {15, 11, 11, 6}, {16, 12, 7, 3}}},
        {"45 degrees about (1.5, 1)",
         5,
         3,
         45.0,
         false,
         1.5,
         1.0,
         {{6, 1, 2, 2, 0}, {11, 7, 2, 3, 4}, {12, 12, 8, 4, 4}}},
        {"30 degrees about the centre of 4 x 3",
         4,
         3,
         30.0,
         true,
         0,
         0,
         {{5, 1, 2, 3}, {9, 5, 6, 3}, {9, 10, 7, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageMatrix image = makeImage(numbered(c.w, c.h));
        const int result = c.imageCentre ? rotateAboutCentre(image, c.angle)
                                         : rotateAboutCentre(image, c.angle, c.cx, c.cy);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(pixelsOf(image), c.expected);
        expectKeptAttributes(image);
    }
}

TEST(ImageOperations, RotateAboutCentreRefusesACentreOutsideTheImage) {
    struct Case {
        int w, h;
        double cx, cy;
    };
    const Case outside[] = {{4, 3, -0.01, 1}, {4, 3, 3.01, 1}, {4, 3, 1, -0.5}, {4, 3, 1, 2.5}};
    for (const auto& c : outside) {
        ImageMatrix image = makeImage(numbered(c.w, c.h));
        EXPECT_EQ(rotateAboutCentre(image, 10.0, c.cx, c.cy), -1);
        EXPECT_EQ(pixelsOf(image), numbered(c.w, c.h));
    }
    // The image centre of a one-pixel-wide or -high image lies at W/2 > W-1.
    for (auto [w, h] : {std::pair{1, 4}, std::pair{4, 1}}) {
        ImageMatrix image = makeImage(numbered(w, h));
        EXPECT_EQ(rotateAboutCentre(image, 10.0), -1);
        EXPECT_EQ(topView(image), -1);
        EXPECT_EQ(pixelsOf(image), numbered(w, h));
    }
    // The far corner itself is allowed.
    ImageMatrix image = makeImage(numbered(4, 3));
    EXPECT_EQ(rotateAboutCentre(image, 0.0, 3.0, 2.0), 0);
    EXPECT_EQ(pixelsOf(image), numbered(4, 3));
}

TEST(ImageOperations, TopViewTurnsByMinus120ThenMirrors) {
    ImageMatrix image = makeImage(numbered(3, 3));
    EXPECT_EQ(topView(image), 0);
    // -120 degrees about (1.5, 1.5) gives {0,0,9},{3,6,8},{2,2,4}; then mirrored in X.
    EXPECT_EQ(pixelsOf(image), (Pixels{{9, 0, 0}, {8, 6, 3}, {4, 2, 2}}));
    expectKeptAttributes(image);
}

TEST(ImageOperations, LowPassKernelsOnAHandComputedImage) {
    const Pixels source = {{1, 2, 4, 8}, {3, 5, 7, 11}, {13, 17, 19, 23}, {29, 31, 37, 41}};
    struct Case {
        LowPassKernel kernel;
        float inner[2][2];  // results at (1,1), (2,1); (1,2), (2,2)
    };
    // Filter 1 at (1,1): corners (1+4+13+19)/16 + edges (2+3+7+17)/8 + centre 5/4 = 7.1875.
    const Case cases[] = {
        {LowPassKernel::Filter1, {{7.1875f, 9.75f}, {17.5f, 20.75f}}},
        {LowPassKernel::Filter2, {{7.6f, 10.3f}, {17.8f, 21.0f}}},
        {LowPassKernel::Filter3, {{7.8881f, 10.6656f}, {17.8871f, 21.2201f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(lowPassKernelText(c.kernel));
        ImageMatrix image = makeImage(source);
        lowPass(image, c.kernel);
        const Pixels result = pixelsOf(image);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool border = x == 0 || y == 0 || x == 3 || y == 3;
                if (border)
                    EXPECT_EQ(result[y][x], 0.0f) << x << "," << y;
                else
                    EXPECT_FLOAT_EQ(result[y][x], c.inner[y - 1][x - 1]) << x << "," << y;
            }
        expectKeptAttributes(image);
    }
}

TEST(ImageOperations, LowPassOnConstantAndNarrowImages) {
    ImageMatrix flat = makeImage(Pixels(5, std::vector<float>(6, 8.0f)));
    lowPass(flat, LowPassKernel::Filter1);
    EXPECT_EQ(flat.rows[2][3], 8.0f);
    EXPECT_EQ(flat.rows[0][3], 0.0f);
    EXPECT_EQ(flat.rows[2][5], 0.0f);

    // Filter 3's weights add up to 0.9999.
    ImageMatrix flat3 = makeImage(Pixels(3, std::vector<float>(3, 8.0f)));
    lowPass(flat3, LowPassKernel::Filter3);
    EXPECT_FLOAT_EQ(flat3.rows[1][1], 7.9992f);

    for (auto [w, h] : {std::pair{2, 5}, std::pair{5, 2}, std::pair{1, 1}}) {
        ImageMatrix narrow =
            makeImage(Pixels(std::size_t(h), std::vector<float>(std::size_t(w), 3.0f)));
        lowPass(narrow, LowPassKernel::Filter2);
        EXPECT_EQ(pixelsOf(narrow),
                  Pixels(std::size_t(h), std::vector<float>(std::size_t(w), 0.0f)));
    }
    EXPECT_STREQ(lowPassKernelText(LowPassKernel::Filter2),
                 "0.1000  0.1000  0.1000\n0.1000  0.2000  0.1000\n0.1000  0.1000  0.1000");
}

TEST(ImageOperations, ScaleValuesScalesPixelsAndRanges) {
    ImageMatrix image = makeImage({{1000, -50}});
    image.displayMinimum = 0.0f;
    image.displayMaximum = 1000.0f;
    scaleValues(image, kConversionVaruzedore1);
    EXPECT_EQ(image.rows[0][0], 60.0f);
    EXPECT_EQ(image.rows[0][1], -50.0f * 0.06f);
    EXPECT_EQ(image.displayMinimum, 0.0f);
    EXPECT_EQ(image.displayMaximum, 60.0f);
    EXPECT_EQ(image.minimum, -1.0f * 0.06f);
    EXPECT_EQ(image.maximum, 99.0f * 0.06f);
}

TEST(ImageOperations, FillSelectionSetsOnlyPixelsInsideTheImage) {
    struct Case {
        const char* name;
        Selection selection;
        int changed;
    };
    const Case cases[] = {
        {"single pixel", Selection::pixel(3, 1), 1},
        {"rectangle (2,2)-(4,3)", Selection::rectangle(2, 2, 4, 3), 6},
        {"second corner left of the first", Selection::rectangle(4, 2, 2, 3), 0},
        {"second corner above the first", Selection::rectangle(2, 3, 4, 2), 0},
        {"reaching out of the image", Selection::rectangle(4, 3, 9, 9), 4},
        {"pixel outside", Selection::pixel(6, 0), 0},
        {"negative corner", Selection::rectangle(-3, -3, 0, 0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageMatrix image = makeImage(numbered(6, 5));
        fillSelection(image, 0.0f, c.selection);
        int changed = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= c.selection.x1 && x <= c.selection.x2 &&
                                    y >= c.selection.y1 && y <= c.selection.y2;
                if (image.rows[y][x] == 0.0f) {
                    ++changed;
                    EXPECT_TRUE(inside) << x << "," << y;
                }
            }
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(ImageOperations, BorderMeanAveragesTheRingInsideTheImage) {
    // 1 + x + 4y on a 4 x 4 image.
    const ImageMatrix image = makeImage(numbered(4, 4));
    struct Case {
        const char* name;
        Selection selection;
        float mean;
    };
    const Case cases[] = {
        // Eight neighbours of (1,1): 1 2 3 5 7 9 10 11.
        {"inner pixel", Selection::pixel(1, 1), 48.0f / 8},
        // Corner (0,0): only 2, 5 and 6 lie in the image.
        {"corner pixel", Selection::pixel(0, 0), 13.0f / 3},
        // Ring of (1,1)-(2,2) is the image border: 12 pixels summing to 102.
        {"inner rectangle", Selection::rectangle(1, 1, 2, 2), 102.0f / 12},
        // Ring of (0,0)-(2,1): column 3 rows 0..2 (4, 8, 12) and row 2 columns 0..2 (9, 10, 11).
        {"rectangle at the corner", Selection::rectangle(0, 0, 2, 1), 54.0f / 6},
        // Nothing around the whole image: 0 instead of 0/0.
        {"whole image", Selection::rectangle(0, 0, 3, 3), 0.0f},
        {"larger than the image", Selection::rectangle(-1, -1, 4, 4), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(borderMean(image, c.selection), c.mean);
    }
}

TEST(ImageOperations, CosmicRayToolsFillTheSelection) {
    ImageMatrix image = makeImage(numbered(4, 4));
    image.rows[1][1] = 5000.0f;  // a cosmic-ray spot
    adjustSelection(image, Selection::pixel(1, 1));
    EXPECT_FLOAT_EQ(image.rows[1][1], 6.0f);

    // The ring is read before the rectangle changes.
    ImageMatrix block = makeImage(numbered(4, 4));
    adjustSelection(block, Selection::rectangle(1, 1, 2, 2));
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x) EXPECT_FLOAT_EQ(block.rows[y][x], 8.5f);
    EXPECT_EQ(block.rows[0][0], 1.0f);

    ImageMatrix cleared = makeImage(numbered(4, 4));
    adjustSelection(cleared, Selection::rectangle(0, 0, 3, 3));
    EXPECT_EQ(pixelsOf(cleared), Pixels(4, std::vector<float>(4, 0.0f)));

    removeSelection(image, Selection::pixel(2, 3));
    EXPECT_EQ(image.rows[3][2], 0.0f);
    EXPECT_EQ(image.rows[3][1], 14.0f);
}

TEST(ImageOperations, SelectionStatisticsOfRectangles) {
    const ImageMatrix image = makeImage({{1, 3, 5, 6, 7}, {4, 4, 4, 4, 4}, {2, 4, 4, 9, 0}});
    struct Case {
        const char* name;
        Selection selection;
        SelectionStatistics expected;
    };
    const Case cases[] = {
        {"two values", Selection::rectangle(0, 0, 1, 0), {2, 2.0f, 1.4142135f, 3.0f, 1.0f}},
        {"minimum is a pixel, not 0",
         Selection::rectangle(2, 0, 4, 0),
         {3, 6.0f, 1.0f, 7.0f, 5.0f}},
        {"single pixel", Selection::pixel(3, 2), {1, 9.0f, 0.0f, 9.0f, 9.0f}},
        {"constant rectangle", Selection::rectangle(1, 1, 4, 1), {4, 4.0f, 0.0f, 4.0f, 4.0f}},
        // 1 3 4 4 2 4: mean 3, squares 4+0+1+1+1+1 = 8, sd sqrt(8/5).
        {"two rows", Selection::rectangle(0, 0, 1, 2), {6, 3.0f, 1.2649111f, 4.0f, 1.0f}},
        {"no pixels", Selection::rectangle(3, 0, 2, 2), {0, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"clipped to the image",
         Selection::rectangle(3, 2, 8, 8),
         {2, 4.5f, 6.3639612f, 9.0f, 0.0f}},
        {"entirely outside", Selection::rectangle(6, 0, 8, 2), {0, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SelectionStatistics s = selectionStatistics(image, c.selection);
        EXPECT_EQ(s.count, c.expected.count);
        EXPECT_FLOAT_EQ(s.mean, c.expected.mean);
        EXPECT_FLOAT_EQ(s.standardDeviation, c.expected.standardDeviation);
        EXPECT_EQ(s.maximum, c.expected.maximum);
        EXPECT_EQ(s.minimum, c.expected.minimum);
    }
}

TEST(ImageOperations, SumOfSquaresIsRoundedToSinglePrecisionRowByRow) {
    // 8193 pixels with mean exactly 100: one of 8292 (squared deviation 2^26)
    // and 8192 of 99 (squared deviation 1). Once the sum holds 2^26, adding 1
    // in single precision changes nothing, so the order decides the result.
    const int n = 8193;
    for (const bool bigFirst : {true, false}) {
        SCOPED_TRACE(bigFirst ? "large deviation first" : "large deviation last");
        ImageMatrix image;
        image.create(n, 1, "Bild", 0, 1, false);
        std::fill_n(image.rows.data(), n, 99.0f);
        image.rows[0][bigFirst ? 0 : n - 1] = 8292.0f;
        const SelectionStatistics s =
            selectionStatistics(image, Selection::rectangle(0, 0, n - 1, 0));
        EXPECT_EQ(s.count, n);
        EXPECT_EQ(s.mean, 100.0f);
        // Sum of squares 2^26 when the ones are lost, 2^26 + 8192 when they come first.
        const double squares = bigFirst ? 67108864.0 : 67117056.0;
        EXPECT_EQ(s.standardDeviation, float(std::sqrt(squares / (n - 1))));
    }
}

TEST(ImageOperations, PerPixelLoopsAllocateNothingPerPixel) {
    ImageMatrix image = makeImage(Pixels(64, std::vector<float>(48, 2.0f)));
    const std::vector<std::pair<const char*, std::function<void()>>> moving = {
        {"mirrorX", [&] { mirrorX(image); }},
        {"rotateClockwise90", [&] { rotateClockwise90(image); }},
        {"rotateAboutCentre", [&] { rotateAboutCentre(image, 33.0); }},
        {"lowPass", [&] { lowPass(image, LowPassKernel::Filter3); }},
    };
    for (const auto& [name, operation] : moving) {
        SCOPED_TRACE(name);
        startCountingAllocations();
        operation();
        // The new pixel buffer comes from malloc, which is not counted;
        // nothing else may be allocated.
        EXPECT_EQ(stopCountingAllocations().count, 0u);
    }
    const Selection rectangle = Selection::rectangle(3, 3, 40, 30);
    const std::vector<std::pair<const char*, std::function<void()>>> inPlace = {
        {"scaleValues", [&] { scaleValues(image, 0.015f); }},
        {"fillSelection", [&] { fillSelection(image, 1.0f, rectangle); }},
        {"adjustSelection", [&] { adjustSelection(image, rectangle); }},
        {"selectionStatistics", [&] { (void)selectionStatistics(image, rectangle); }},
    };
    for (const auto& [name, operation] : inPlace) {
        SCOPED_TRACE(name);
        startCountingAllocations();
        operation();
        EXPECT_EQ(stopCountingAllocations().count, 0u);
    }
}

}  // namespace
