#include "schichtdosis/window_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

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

// The window with every curve box on, and one field changed from its initial text.
TEST(WindowInputs, MeaninglessCurvesAndResultsNameTheFieldAtFault) {
    const WindowFieldTexts initial{"0.000", "2.000", "1.5", "0.005", "0.1", "600.0", "0.05", "10"};
    DepthCurveSelection allDepth;
    allDepth.fill(true);
    TimeCurveSelection allTime;
    allTime.fill(true);
    const char* rateZero = "Rate1 [%/s] muss größer als 0 sein.";
    const char* layer = "Unterkante [mm] muss größer als Oberkante [mm] sein.";
    const char* scaling = "Skalierung Integrale muss größer als 0 sein.";
    const char* step = "„Jede … Ausleuchtkurve“ muss eine ganze Zahl von 1 bis 400 sein.";
    const struct {
        std::string WindowFieldTexts::*field;
        const char* text;
        const char* results;
        const char* timePlot;
        const char* depthCurves;
        std::vector<int> depthLeftOut;
        const char* timeCurves;
        bool summedLeftOut;
    } cases[] = {
        {&WindowFieldTexts::rate1, "0.05", "", "", "", {}, "", false},
        {&WindowFieldTexts::rate1,
         "0",
         rateZero,
         rateZero,
         rateZero,
         {1010, 1025, 1026, 1027, 1022, 1023, 1024},
         "",
         false},
        {&WindowFieldTexts::rate1,
         "-1",
         rateZero,
         rateZero,
         rateZero,
         {1010, 1025, 1026, 1027, 1022, 1023, 1024},
         "",
         false},
        {&WindowFieldTexts::rate1,
         "abc",
         "Rate1 [%/s] enthält keine Zahl.",
         "Rate1 [%/s] enthält keine Zahl.",
         "Rate1 [%/s] enthält keine Zahl.",
         {1010, 1025, 1026, 1027, 1022, 1023, 1024},
         "",
         false},
        {&WindowFieldTexts::upperEdge, "3", layer, layer, "", {}, "", false},
        {&WindowFieldTexts::integralScaling,
         "0",
         "",
         "",
         scaling,
         {1028, 1029, 1022, 1023},
         "",
         false},
        {&WindowFieldTexts::summationStep, "500", "", "", "", {}, step, true},
        {&WindowFieldTexts::summationStep, "5,5", "", "", "", {}, step, true},
        {&WindowFieldTexts::summationStep, "0", "", "", "", {}, step, true},
    };
    for (const auto& c : cases) {
        WindowFieldTexts texts = initial;
        texts.*c.field = c.text;
        const WindowFaults faults = windowFaults(texts, 1.5f, 0.1f, allDepth, allTime);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(faults.results, c.results);
        EXPECT_EQ(faults.timePlot, c.timePlot);
        EXPECT_EQ(faults.depthCurves, c.depthCurves);
        for (std::size_t k = 0; k < kDepthCurveCount; ++k) {
            const int id = kDepthCurves[k].controlId;
            const bool expected =
                std::find(c.depthLeftOut.begin(), c.depthLeftOut.end(), id) != c.depthLeftOut.end();
            EXPECT_EQ(faults.depthLeftOut[k], expected) << id;
        }
        EXPECT_EQ(faults.timeCurves, c.timeCurves);
        EXPECT_FALSE(faults.timeLeftOut[kSingleTimeCurve]);
        for (std::size_t k = 1; k < kTimeCurveCount; ++k) {
            EXPECT_EQ(faults.timeLeftOut[k], c.summedLeftOut) << kTimeCurves[k].controlId;
        }
    }

    // Left out only where shown; two causes are both named.
    WindowFieldTexts texts = initial;
    texts.summationStep = "500";
    TimeCurveSelection singleOnly{};
    singleOnly[kSingleTimeCurve] = true;
    EXPECT_EQ(windowFaults(texts, 1.5f, 0.1f, allDepth, singleOnly).timeCurves, "");
    texts.rate1 = "0";
    texts.integralScaling = "0";
    EXPECT_EQ(windowFaults(texts, 1.5f, 0.1f, allDepth, allTime).depthCurves,
              std::string(rateZero) + " " + scaling);
}

TEST(WindowInputs, SummationStepMustBeAWholeNumberFromOneToFourHundred) {
    const std::string field = "Die Zahl bei „Jede … Ausleuchtkurve zur Summenbildung verwenden“";
    const struct {
        const char* text;
        std::optional<std::int32_t> integer;
        std::string fault;
    } cases[] = {
        {"10", 10, ""},
        {" 400", 400, ""},
        {"1e2", 100, ""},
        {"5,0", 5, ""},
        {"5,5", std::nullopt, field + " muss eine ganze Zahl sein."},
        {"abc", std::nullopt, field + " muss eine ganze Zahl sein."},
        {"0", 0, kSummationStepMessage},
        {"-5", -5, kSummationStepMessage},
        {"500", 500,
         field + " darf höchstens 400 sein (so viele Tiefenpunkte hat der "
                 "Tiefenverlauf)."},
        {"3e9", std::nullopt, field + " muss eine ganze Zahl sein."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typedInteger(c.text), c.integer) << c.text;
        EXPECT_EQ(summationStepFault(c.text), c.fault) << c.text;
    }
}

TEST(WindowInputs, GridTextsNameTheFieldAtFault) {
    const struct {
        GridAxisTexts texts;
        const char* message;  // nullptr: a usable grid
        GridField field;
    } cases[] = {
        {{"1", "10000", "20", true}, nullptr, GridField::Start},
        {{"0", "10", "5", false}, nullptr, GridField::Start},
        {{"1", "10000", "0", true},
         "Die Zahl der Schritte muss größer als 0 sein.",
         GridField::Steps},
        {{"1", "10000", "-3", true},
         "Die Zahl der Schritte muss größer als 0 sein.",
         GridField::Steps},
        {{"1", "10000", "5,5", true},
         "Die Zahl der Schritte muss eine ganze Zahl sein.",
         GridField::Steps},
        {{"0", "10000", "20", true},
         "Ein logarithmisches Raster braucht einen Startwert und einen Endwert größer als 0.",
         GridField::Start},
        {{"1", "-5", "20", true},
         "Ein logarithmisches Raster braucht einen Startwert und einen Endwert größer als 0.",
         GridField::End},
        {{"abc", "10", "20", false}, "Der Startwert enthält keine Zahl.", GridField::Start},
        {{"1", "1e999", "20", false}, "Der Endwert ist keine endliche Zahl.", GridField::End},
    };
    for (const auto& c : cases) {
        const std::optional<GridTextFault> fault = checkGridAxisTexts(c.texts);
        SCOPED_TRACE(c.texts.start + " " + c.texts.end + " " + c.texts.steps);
        if (c.message == nullptr) {
            EXPECT_FALSE(fault.has_value());
            continue;
        }
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(fault->message, c.message);
        EXPECT_EQ(fault->field, c.field);
    }
    const GridAxis axis = gridAxisOf({"2,5", "7", "4", false});
    EXPECT_EQ(axis.start, 2.5);
    EXPECT_EQ(axis.steps, 4);
}

TEST(WindowInputs, ReadableNumbersWriteLargeWholeNumbersInFull) {
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {1e5, 4, "100000."},         {31622.7766, 4, "31623."},
        {-2e5, 4, "-200000."},       {10.0, 4, "10."},
        {1000.0, 4, "1000."},        {0.0693147, 4, "0.06931"},
        {1.847e-12, 4, "1.847e-12"}, {1e20, 4, "1.e+20"},
    };
    for (const auto& c : cases) EXPECT_EQ(readableNumber(c.value, c.digits), c.text) << c.value;
}

}  // namespace
