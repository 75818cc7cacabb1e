#include "lumikarten/image/image_matrix.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageMatrix, NewImageIsEmpty) {
    ImageMatrix image;
    EXPECT_EQ(image.name, "Nicht initialisiert!");
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_FALSE(image.hasPixels());
    EXPECT_EQ(image.flags, 0u);
    EXPECT_EQ(image.minimum + image.maximum + image.displayMinimum + image.displayMaximum, 0.0f);
}

TEST(ImageMatrix, CreateClearsAndSetsRanges) {
    for (auto [w, h] : {std::pair{300, 200}, std::pair{256, 1}, std::pair{1, 513}}) {
        ImageMatrix image;
        image.flags = 6;
        ASSERT_EQ(image.create(w, h, "Maske", 0.0f, 255.0f, true), 0);
        EXPECT_EQ(image.pixelCount(), std::size_t(w) * h);
        float sum = 0.0f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) sum += image.rows[y][x] != 0.0f;
        EXPECT_EQ(sum, 0.0f);
        EXPECT_EQ(image.displayMinimum, 0.0f);
        EXPECT_EQ(image.displayMaximum, 255.0f);
        EXPECT_EQ(image.flags, 6u);
        EXPECT_EQ(image.name, "Maske");
    }
}

TEST(ImageMatrix, RowAccessIsRowMajor) {
    ImageMatrix image;
    image.create(3, 2, "a", 0, 1, true);
    image.rows[1][2] = 7.0f;
    EXPECT_EQ(image.rows.data()[5], 7.0f);
}

TEST(ImageMatrix, CopyFromRefusesOtherSizesAndKeepsFlags) {
    ImageMatrix wide, tall;
    wide.create(10, 20, "wide", 0, 1, true);
    tall.create(20, 10, "tall", 2, 3, true);
    tall.rows[0][0] = 5.0f;
    EXPECT_EQ(wide.copyFrom(tall), 1);
    EXPECT_EQ(wide.copyPixelsFrom(tall), 1);
    EXPECT_EQ(wide.name, "wide");
    EXPECT_EQ(wide.rows[0][0], 0.0f);

    ImageMatrix source, target;
    source.create(4, 3, "Quelle", -1.0f, 9.0f, true);
    source.displayMaximum = 4.0f;
    source.flags = ImageMatrix::kFalseColour;
    source.rows[2][3] = 1.5f;
    target.create(4, 3, "Ziel", 0, 1, true);
    target.flags = 8;
    ASSERT_EQ(target.copyFrom(source), 0);
    EXPECT_EQ(target.name, "Quelle");
    EXPECT_EQ(target.minimum, -1.0f);
    EXPECT_EQ(target.maximum, 9.0f);
    EXPECT_EQ(target.displayMaximum, 4.0f);
    EXPECT_EQ(target.rows[2][3], 1.5f);
    EXPECT_EQ(target.flags, 8u);

    ImageMatrix pixelsOnly;
    pixelsOnly.create(4, 3, "Nur Pixel", 0, 1, true);
    ASSERT_EQ(pixelsOnly.copyPixelsFrom(source), 0);
    EXPECT_EQ(pixelsOnly.name, "Nur Pixel");
    EXPECT_EQ(pixelsOnly.maximum, 1.0f);
    EXPECT_EQ(pixelsOnly.rows[2][3], 1.5f);
}

TEST(ImageMatrix, FitScale) {
    ImageMatrix square, wide;
    square.width = square.height = 512;
    wide.width = 1024;
    wide.height = 64;
    EXPECT_FLOAT_EQ(square.fitScale(110, 33), 33.0f / 512.0f);
    EXPECT_FLOAT_EQ(wide.fitScale(110, 33), 110.0f / 1024.0f);
}

TEST(ImageMatrix, BufferExchange) {
    ImageMatrix image;
    image.create(3, 2, "a", 0, 1, true);
    PixelBuffer turned = ImageMatrix::allocateRows(2, 3, true);
    turned[2][1] = 4.0f;
    image.freePixels();
    EXPECT_FALSE(image.hasPixels());
    EXPECT_EQ(image.width, 3);  // freePixels leaves the sizes to the caller
    image.rows = std::move(turned);
    std::swap(image.width, image.height);
    EXPECT_EQ(image.rows[2][1], 4.0f);
}

}  // namespace
