#include "schichtdosis/parameter_scan.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "test_files.h"

namespace {

// Processor seconds allowed for the 441 runs of a default scan (about 0.15 s
// here); sanitizer builds run several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kScanSecondsLimit = 2.0;
#else
constexpr double kScanSecondsLimit = 0.5;
#endif

TEST(GridValue, LinearAndLogarithmicGridsEndExactly) {
    const struct {
        double a, b;
        int n;
        bool log;
        std::vector<double> values;
    } cases[] = {
        {1, 3, 2, false, {1, 2, 3}},
        {1, 100, 2, true, {1, 10, 100}},
        {-1, 1, 4, false, {-1, -0.5, 0, 0.5, 1}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i <= c.n; ++i) {
            EXPECT_NEAR(gridValue(c.a, c.b, c.n, i, c.log), c.values[i], 1e-12) << "i = " << i;
        }
    }
    EXPECT_EQ(static_cast<float>(gridValue(1, 10000, 20, 20, true)), 10000.0f);
    EXPECT_EQ(static_cast<float>(gridValue(1, 10000, 20, 0, true)), 1.0f);
    EXPECT_NEAR(gridValue(1, 10000, 20, 1, true), 1.584893, 1e-6);
}

TEST(GridValue, RefusesZeroStepsAndNonPositiveLogarithmicBounds) {
    const struct {
        GridAxis axis;
        GridAxisError error;
    } cases[] = {
        {{1, 10000, 20, true}, GridAxisError::None},
        {{1, 10000, 0, true}, GridAxisError::ZeroSteps},
        {{1, 10000, 0, false}, GridAxisError::ZeroSteps},
        {{0, 10000, 20, true}, GridAxisError::NonPositiveLogBound},
        {{1, -5, 20, true}, GridAxisError::NonPositiveLogBound},
        {{0, 10, 20, false}, GridAxisError::None},
        {{1, 10, -1, true}, GridAxisError::ZeroSteps},  // an empty axis: nothing to scan
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkGridAxis(c.axis), c.error)
            << c.axis.start << " " << c.axis.end << " " << c.axis.steps;
    }
    EXPECT_EQ(gridAxisErrorText(GridAxisError::ZeroSteps),
              "Die Zahl der Schritte muss größer als 0 sein.");
}

TEST(ParameterScan, DefaultScanWritesFourHundredFortyOneLinesFromOneToTenThousand) {
    DepthModel model;
    TemporaryFolder folder;
    const auto path = folder.file("scan.txt");
    std::vector<std::string> countLines;
    ASSERT_TRUE(writeParameterScan(path.string(), model, DepthModelParameters{}, GridAxis{},
                                   GridAxis{}, [&](int line, const std::string& text) {
                                       if (line == 2) countLines.push_back(text);
                                   }));
    const auto lines = splitLines(readBytes(path));
    ASSERT_EQ(lines.size(), 1u + 441u + 5u);
    EXPECT_EQ(lines[0],
              "Extinktionsk.\tHalbwertstiefe\tTransmission\ttMax\tED[Lab]\tED[Nat]\tVerh\xE4ltnis");

    const auto first = splitFields(lines[1]);
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[0], "1,0");
    EXPECT_EQ(first[1], "0,693147");
    EXPECT_EQ(first[2], "0,367879");
    EXPECT_EQ(first[3], "1,0");
    const auto secondRow = splitFields(lines[22]);  // i = 1, j = 0
    EXPECT_EQ(secondRow[0], "1,58489");
    EXPECT_EQ(secondRow[3], "1,0");
    const auto last = splitFields(lines[441]);
    ASSERT_EQ(last.size(), 7u);
    EXPECT_EQ(last[0], "10000,0");
    EXPECT_EQ(last[3], "10000,0");
    EXPECT_EQ(splitFields(lines[21])[3], "10000,0");  // end of the first inner loop

    // After the rows, as comments: the parameters every grid point shares.
    const char* parameters[] = {"# Ext. Beta-DL (rel. zu int. Beta-DL) = 0.", "# Oberkante = 0.",
                                "# Unterkante = 2.", "# Rate1 [1/s] = 0.05",
                                "# Transparenz-Korr. f\xFCr OSL-Beitrag = aus"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[442 + i], parameters[i]);

    ASSERT_EQ(countLines.size(), 21u);
    EXPECT_EQ(countLines[1], "42 von 441 Berechnungen (10 %)");
    EXPECT_EQ(countLines.back(), "441 von 441 Berechnungen (100 %)");
    // The model keeps the series of the last grid point.
    EXPECT_EQ(model.parameters().extinctionCoefficient, 10000.0f);
    EXPECT_EQ(model.parameters().evaluationInterval, 10000.0f);
}

TEST(ParameterScan, CountLinesCountTheGridPointsComputed) {
    const struct {
        int pass, muSteps, timeSteps;
        const char* line;
    } cases[] = {
        {0, 20, 20, "21 von 441 Berechnungen (5 %)"},
        {1, 1, 2, "6 von 6 Berechnungen (100 %)"},
        {0, 2, 0, "1 von 3 Berechnungen (33 %)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scanCountLine(c.pass, c.muSteps, c.timeSteps), c.line);
    }
}

TEST(ParameterScan, UndefinedTotalsStopTheScanAndLeaveNoFile) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.rate1 = 0.0f;  // nothing read out: every ratio 0 / 0
    TemporaryFolder folder;
    const auto path = folder.file("scan.txt");
    std::string undefined;
    EXPECT_FALSE(writeParameterScan(path.string(), model, parameters, GridAxis{}, GridAxis{}, {},
                                    &undefined));
    EXPECT_EQ(undefined,
              "Das Werte-Raster wird nicht gespeichert: Rate1 [%/s] muss größer als 0 sein.");
    EXPECT_FALSE(std::filesystem::exists(path));

    // A clear layer (mu = 0) has no finite half-value depth.
    const GridAxis fromZero{0.0, 2.0, 2, false};
    EXPECT_FALSE(writeParameterScan(path.string(), model, DepthModelParameters{}, fromZero,
                                    GridAxis{}, {}, &undefined));
    EXPECT_EQ(undefined,
              "Das Werte-Raster wird nicht gespeichert: „Halbwertstiefe“ ist bei μ = 0 1/mm und T "
              "= 1 s unendlich.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ParameterScan, ProgressLinesAndTimingWithAllTimeCurves) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.singleCurveRequested = true;
    parameters.summedCurvesRequested = true;
    std::string texts[3];
    long lineCount = 0;
    ScanCallbacks callbacks;
    callbacks.writeLine = [&](std::string_view) { return ++lineCount > 0; };
    callbacks.progress = [&](int line, const std::string& text) { texts[line] = text; };

    // Processor time of this process: independent of other programs sharing the machine.
    const std::clock_t start = std::clock();
    ASSERT_TRUE(runParameterScan(model, parameters, GridAxis{}, GridAxis{}, callbacks));
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("default scan, 441 runs with all time curves: %.3f s\n", seconds);
    EXPECT_LT(seconds, kScanSecondsLimit);
    EXPECT_EQ(lineCount, 442 + 5);
    EXPECT_EQ(texts[0], "μ    = 10000.");
    EXPECT_EQ(texts[1], "tMax = 10000.");
}

}  // namespace
