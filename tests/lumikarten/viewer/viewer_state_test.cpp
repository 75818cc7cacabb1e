#include "lumikarten/viewer/viewer_state.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "lumikarten/viewer/indicator_image.h"

namespace {

// width x height, pixel (x, y) = 1 + x + width * y, limits 1 ... w*h, display 0 ... 100.
ImageMatrix numberedImage(int width, int height) {
    ImageMatrix image;
    image.create(width, height, "Quelle", 1.0f, float(width * height), false);
    image.displayMinimum = 0.0f;
    image.displayMaximum = 100.0f;
    image.flags = ImageMatrix::kFalseColour;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.rows[y][x] = float(1 + x + width * y);
    return image;
}

std::vector<float> pixelsOf(const ImageMatrix& image) {
    return std::vector<float>(image.rows.data(), image.rows.data() + image.pixelCount());
}

bool samePicture(const ImageMatrix& a, const ImageMatrix& b) {
    return a.width == b.width && a.height == b.height && pixelsOf(a) == pixelsOf(b);
}

TEST(ViewerState, WorksOnCopiesAndWritesBackOnlyWhenAskedAndSizesAgree) {
    ImageMatrix source = numberedImage(3, 2);
    const std::vector<float> original = pixelsOf(source);
    ViewerState viewer(source);
    EXPECT_TRUE(samePicture(viewer.workingCopy(), source));
    EXPECT_TRUE(samePicture(viewer.displayCopy(), source));
    EXPECT_EQ(viewer.displayCopy().name, "Quelle");
    EXPECT_EQ(viewer.displayCopy().displayMaximum, 100.0f);
    EXPECT_EQ(viewer.sizeText(), "Größe: 3x2 Punkte");
    EXPECT_EQ(viewer.indicator().name, "Indikator-Bild");
    EXPECT_EQ(viewer.indicator().width, 32);
    EXPECT_EQ(viewer.indicator().displayMaximum, 255.0f);

    viewer.apply(ViewerOperation::MirrorX);
    EXPECT_EQ(pixelsOf(source), original);  // the caller's image is not touched
    viewer.setDisplayMaximum(40.0);
    ASSERT_EQ(viewer.writeBack(), 0);
    EXPECT_EQ(pixelsOf(source), (std::vector<float>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(source.displayMaximum, 40.0f);
    EXPECT_EQ(source.flags, ImageMatrix::kFalseColour);  // flags are the caller's

    // A quarter turn of a non-square image cannot be written back.
    viewer.apply(ViewerOperation::RotateClockwise90);
    EXPECT_EQ(viewer.sizeText(), "Größe: 2x3 Punkte");
    EXPECT_EQ(viewer.displayCopy().width, 2);
    EXPECT_EQ(viewer.writeBack(), 1);
    EXPECT_EQ(pixelsOf(source), (std::vector<float>{3, 2, 1, 6, 5, 4}));

    // Once the caller's image is gone, nothing is written.
    viewer.apply(ViewerOperation::RotateCounterClockwise90);
    viewer.releaseSource();
    EXPECT_EQ(viewer.writeBack(), 1);
}

TEST(ViewerState, ConversionFactorOfEachChoice) {
    const struct {
        bool on;
        ConversionChoice choice;
        const char* typed;
        float factor;
    } cases[] = {
        {false, ConversionChoice::Varuzedore1, "5", 1.0f},
        {true, ConversionChoice::Varuzedore1, "5", 0.06f},
        {true, ConversionChoice::Varuzedore2, "", 0.015f},
        {true, ConversionChoice::TypedFactor, "2,5", 2.5f},
        {true, ConversionChoice::TypedFactor, "0.5e-1", 0.05f},
        {true, ConversionChoice::TypedFactor, "0", 1.0f},
        {true, ConversionChoice::TypedFactor, "abc", 1.0f},
        {true, ConversionChoice::TypedFactor, "1e999", 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewerState::conversionFactorFor(c.on, c.choice, c.typed), c.factor) << c.typed;
}

TEST(ViewerState, ConversionScalesTheDisplayCopyAndSurvivesOperations) {
    ImageMatrix source = numberedImage(2, 2);
    source.rows[0][0] = 1000.0f;
    source.displayMaximum = 1000.0f;
    ViewerState viewer(source);

    viewer.setConversion(true, ConversionChoice::Varuzedore1, "");
    EXPECT_EQ(viewer.displayCopy().rows[0][0], 1000.0f * 0.06f);
    EXPECT_EQ(formatSignificant(viewer.displayCopy().displayMaximum, ViewerState::kLimitDigits),
              "60.");
    EXPECT_EQ(viewer.workingCopy().rows[0][0], 1000.0f);  // written back unconverted
    viewer.apply(ViewerOperation::MirrorX);
    EXPECT_EQ(formatSignificant(viewer.displayCopy().displayMaximum, ViewerState::kLimitDigits),
              "60.");
    EXPECT_EQ(viewer.displayCopy().rows[0][1], 1000.0f * 0.06f);

    viewer.setConversion(false, ConversionChoice::Varuzedore1, "");
    EXPECT_EQ(viewer.displayCopy().displayMaximum, 1000.0f);
    EXPECT_EQ(viewer.displayCopy().rows[0][1], 1000.0f);
}

TEST(ViewerState, DisplayLimitsGoToBothCopiesThroughTheFactor) {
    ImageMatrix source = numberedImage(2, 1);
    source.rows[0][1] = 20575.0f;
    ViewerState viewer(source);
    viewer.setConversion(true, ConversionChoice::Varuzedore1, "");

    // Shift-click on a pixel shown as 1234.5.
    const float value = viewer.takeDisplayMaximumFrom(1, 0);
    EXPECT_EQ(formatSignificant(value, ViewerState::kLimitDigits), "1234.5");
    EXPECT_EQ(viewer.displayCopy().displayMaximum, value);
    EXPECT_FLOAT_EQ(viewer.workingCopy().displayMaximum, 20575.0f);

    viewer.takeDisplayMinimumFrom(0, 0);
    EXPECT_EQ(viewer.displayCopy().displayMinimum, 1.0f * 0.06f);
    EXPECT_FLOAT_EQ(viewer.workingCopy().displayMinimum, 1.0f);

    viewer.setDisplayMinimum(30.0);  // typed
    EXPECT_FLOAT_EQ(viewer.workingCopy().displayMinimum, 500.0f);
    viewer.apply(ViewerOperation::Rotate180);  // the refresh keeps the limits
    EXPECT_FLOAT_EQ(viewer.displayCopy().displayMinimum, 30.0f);
    EXPECT_FLOAT_EQ(viewer.displayCopy().displayMaximum, 1234.5f);
}

// Negative values (dark images minus the readout noise) have no counting
// error, and a dose map's failed pixels no value: words, not "nan".
TEST(ViewerState, ValuesWithoutANumberOrCountingErrorAreNamed) {
    ImageMatrix source = numberedImage(3, 1);
    source.rows[0][0] = -4.0f;
    source.rows[0][1] = std::numeric_limits<float>::quiet_NaN();
    ViewerState viewer(source);
    const struct {
        int x;
        const char* value;
        const char* error;
    } points[] = {{0, "Wert: -4.", "Zählfehler: – (negativer Wert)"},
                  {1, "Wert: nicht bestimmbar", "Zählfehler: –"},
                  {2, "Wert: 3.", "Zählfehler: 1.732"}};
    for (const auto& p : points) {
        viewer.selectPoint(p.x, 0);
        EXPECT_EQ(viewer.selectionLines()[3], p.value);
        EXPECT_EQ(viewer.selectionLines()[4], p.error);
    }
    ASSERT_TRUE(viewer.finishRectangle(0, 0));  // over the failed pixel
    EXPECT_EQ(viewer.selectionLines()[3], "Mittelwert: nicht bestimmbar");
}

TEST(ViewerState, PointAndRectangleWithTheirLinesAndStatistics) {
    ImageMatrix source = numberedImage(4, 3);  // 1 ... 12
    ViewerState viewer(source);
    EXPECT_EQ(viewer.selectionLines(), (std::array<std::string, 6>{}));
    EXPECT_FALSE(viewer.rectangleStatistics());
    EXPECT_EQ(viewer.statistics().count, 12);  // before any rectangle: the whole image
    EXPECT_EQ(viewer.statistics().mean, 6.5f);

    viewer.selectPoint(1, 2);
    EXPECT_EQ(viewer.selectionLines(),
              (std::array<std::string, 6>{"X:    2", "Y:    3", "", "Wert: 10.",
                                          "Zählfehler: 3.162", ""}));
    EXPECT_FALSE(viewer.finishRectangle(1, 2));  // released on the point itself

    // Dragged up and to the left: the corners are sorted.
    ASSERT_TRUE(viewer.finishRectangle(0, 0));
    EXPECT_EQ(viewer.rectangle()->x1, 0);
    EXPECT_EQ(viewer.rectangle()->y2, 2);
    EXPECT_EQ(viewer.selectionLines(),
              (std::array<std::string, 6>{"ROI: (1,1)-(2,3)", "", "6 Punkte", "Mittelwert: 5.5",
                                          "Std.Abw.: 3.6194", "Max: 10.   Min: 1."}));
    EXPECT_EQ(viewer.rectangleStatistics()->mean, 5.5f);

    // The statistics follow the pixels under the frame.
    viewer.setConversion(true, ConversionChoice::TypedFactor, "2");
    EXPECT_EQ(viewer.rectangleStatistics()->mean, 11.0f);
    EXPECT_EQ(viewer.selectionLines()[3], "Mittelwert: 11.");

    // A new point drops the rectangle but not its statistics.
    viewer.selectPoint(3, 0);
    EXPECT_FALSE(viewer.rectangle());
    EXPECT_EQ(viewer.statistics().mean, 11.0f);
}

TEST(ViewerState, QuarterTurnDropsSelectionsThatFallOutsideOnly) {
    ImageMatrix source = numberedImage(4, 3);
    ViewerState viewer(source);
    viewer.selectPoint(3, 0);
    viewer.apply(ViewerOperation::RotateClockwise90);  // 3 x 4 now: column 3 is gone
    EXPECT_FALSE(viewer.point());

    viewer.selectPoint(0, 0);
    viewer.finishRectangle(2, 1);
    viewer.apply(ViewerOperation::RotateCounterClockwise90);  // 4 x 3: still inside
    ASSERT_TRUE(viewer.rectangle());
    EXPECT_EQ(viewer.rectangleStatistics()->count, 6);
    viewer.selectPoint(0, 0);
    viewer.finishRectangle(3, 2);
    viewer.apply(ViewerOperation::RotateClockwise90);  // corner (3, 2) lies outside 3 x 4
    EXPECT_FALSE(viewer.rectangle());
    EXPECT_TRUE(viewer.point());
    EXPECT_EQ(viewer.selectionLines()[0], "X:    1");
}

TEST(ViewerState, IndicatorShowsEveryOperationAndTopViewComesOnce) {
    ImageMatrix fresh;
    makeIndicatorImage(fresh);
    const struct {
        ViewerOperation operation;
        void (*onImage)(ImageMatrix&);
    } cases[] = {
        {ViewerOperation::MirrorX, mirrorX},
        {ViewerOperation::MirrorY, mirrorY},
        {ViewerOperation::RotateClockwise90, rotateClockwise90},
        {ViewerOperation::Rotate180, rotate180},
        {ViewerOperation::RotateCounterClockwise90, rotateCounterClockwise90},
    };
    for (const auto& c : cases) {
        ImageMatrix source = numberedImage(3, 3);
        ViewerState viewer(source);
        viewer.apply(c.operation);
        ImageMatrix expected;
        makeIndicatorImage(expected);
        c.onImage(expected);
        EXPECT_TRUE(samePicture(viewer.indicator(), expected));
        EXPECT_FALSE(samePicture(viewer.indicator(), fresh));  // the letter has no symmetry
    }

    ImageMatrix source = numberedImage(3, 3);
    ViewerState viewer(source);
    EXPECT_TRUE(viewer.apply(ViewerOperation::TopView));
    EXPECT_TRUE(viewer.topViewUsed());
    const std::vector<float> once = pixelsOf(viewer.workingCopy());
    EXPECT_FALSE(viewer.apply(ViewerOperation::TopView));
    EXPECT_EQ(pixelsOf(viewer.workingCopy()), once);

    ImageMatrix smoothed = numberedImage(3, 3);
    ViewerState smoothing(smoothed);
    smoothing.smooth(LowPassKernel::Filter1);
    EXPECT_EQ(smoothing.workingCopy().rows[0][0], 0.0f);  // the border of a smoothed image
    EXPECT_EQ(smoothing.workingCopy().rows[1][1], 5.0f);
    EXPECT_FALSE(samePicture(smoothing.indicator(), fresh));
}

TEST(ViewerState, CosmicRayToolsActOnTheRectangleOrElseThePoint) {
    ImageMatrix source = numberedImage(4, 3);
    ViewerState viewer(source);
    EXPECT_FALSE(viewer.removeSelected());
    EXPECT_FALSE(viewer.adjustSelected());

    viewer.selectPoint(1, 1);  // value 6, ring 1 2 3 5 7 9 10 11: mean 6
    viewer.removeSelected();
    EXPECT_EQ(viewer.workingCopy().rows[1][1], 0.0f);
    EXPECT_EQ(viewer.displayCopy().rows[1][1], 0.0f);
    EXPECT_TRUE(viewer.adjustSelected());
    EXPECT_EQ(viewer.workingCopy().rows[1][1], 6.0f);

    viewer.finishRectangle(2, 2);
    EXPECT_TRUE(viewer.removeSelected());
    EXPECT_EQ(pixelsOf(viewer.workingCopy()),
              (std::vector<float>{1, 2, 3, 4, 5, 0, 0, 8, 9, 0, 0, 12}));
    EXPECT_EQ(viewer.rectangleStatistics()->maximum, 0.0f);
}

}  // namespace
