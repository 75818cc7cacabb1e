#include "schichtdosis/window_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(WindowInputs, TypedNumbersReadACommaAndStayInFloatRange) {
    const struct {
        const char* text;
        float value;
        bool holdsNumber;
    } cases[] = {
        {"0,5", 0.5f, true},    {"0.5", 0.5f, true},       {" -2,25 mm", -2.25f, true},
        {",5", 0.5f, true},     {"abc", 0.0f, false},      {"inf", 0.0f, false},
        {"", 0.0f, false},      {"-", 0.0f, false},        {"1e39", kInf, true},
        {"-1e39", -kInf, true}, {"3.4e38", 3.4e38f, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typedFloat(c.text), c.value) << c.text;
        EXPECT_EQ(holdsTypedNumber(c.text), c.holdsNumber) << c.text;
    }
}

TEST(WindowInputs, EachUndrawablePlotNamesItsField) {
    // Depth plot: upper edge, lower edge, maximum in use, maximum's text.
    const struct {
        const char* upper;
        const char* lower;
        float maximum;
        const char* maximumText;
        const char* line;
    } depth[] = {
        {"0.000", "2.000", 1.5f, "1.5", ""},
        {"abc", "2", 1.5f, "1.5", ""},  // reads as 0: a usable layer
        {"3", "2", 1.5f, "1.5", "Unterkante [mm] muss größer als Oberkante [mm] sein."},
        {"0", "-1", 1.5f, "1.5", "Unterkante [mm] muss größer als Oberkante [mm] sein."},
        {"1", "1,0", 1.5f, "1.5", "Unterkante [mm] muss größer als Oberkante [mm] sein."},
        {"0", "abc", 1.5f, "1.5", "Unterkante [mm] enthält keine Zahl."},
        {"0", "inf", 1.5f, "1.5", "Unterkante [mm] enthält keine Zahl."},
        {"1e39", "2", 1.5f, "1.5", "Oberkante [mm] ist keine endliche Zahl."},
        {"-3e38", "3e38", 1.5f, "1.5", "Unterkante [mm] minus Oberkante [mm] ist zu groß."},
        {"0", "2", 0.0f, "0", "Maximum Plotachse muss größer als 0 sein."},
        {"0", "2", -1.0f, "-1", "Maximum Plotachse muss größer als 0 sein."},
        {"0", "2", 0.0f, "x", "Maximum Plotachse enthält keine Zahl."},
        {"0", "2", kInf, "1e40", "Maximum Plotachse ist keine endliche Zahl."},
        {"0", "0", 0.0f, "0", "Unterkante [mm] muss größer als Oberkante [mm] sein."},
    };
    for (const auto& c : depth) {
        EXPECT_EQ(depthPlotFault(c.upper, c.lower, c.maximum, c.maximumText), c.line)
            << c.upper << " / " << c.lower << " / " << c.maximumText;
    }

    const struct {
        const char* axis;
        float maximum;
        const char* maximumText;
        const char* line;
    } time[] = {
        {"600.0", 0.1f, "0.1", ""},
        {"0", 0.1f, "0.1", "Max. Zeitachse muss größer als 0 sein."},
        {"abc", 0.1f, "0.1", "Max. Zeitachse enthält keine Zahl."},
        {"600", 0.0f, "0,0", "Max. Intensität muss größer als 0 sein."},
        {"-5", -1.0f, "-1", "Max. Zeitachse muss größer als 0 sein."},
    };
    for (const auto& c : time) {
        EXPECT_EQ(timePlotFault(c.axis, c.maximum, c.maximumText), c.line)
            << c.axis << " / " << c.maximumText;
    }
}

TEST(WindowInputs, ResultsThatAreNoNumberReadAsGermanWords) {
    EXPECT_EQ(resultText(0.0, 6), "0.");
    EXPECT_EQ(resultText(std::nan(""), 6), "nicht bestimmbar");
    EXPECT_EQ(resultText(std::numeric_limits<double>::infinity(), 6), "unendlich");
    EXPECT_EQ(resultText(-std::numeric_limits<double>::infinity(), 6), "minus unendlich");
    EXPECT_EQ(resultText(2.48812, 4), "2.488");
}

}  // namespace
