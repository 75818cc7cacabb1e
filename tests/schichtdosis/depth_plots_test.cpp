#include "schichtdosis/depth_plots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

const QRgb kBackground = qRgb(212, 208, 200);
const QRgb kBlack = qRgb(0, 0, 0);

bool onlyBackground(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != kBackground) return false;
        }
    }
    return true;
}

int columnOf(float value, float maximum) {
    return static_cast<int>(50 + value / static_cast<double>(maximum * 0.0025f));
}

TEST(DepthPlot, AxesAndReferenceLineWithoutCurves) {
    DepthModel model;
    model.compute(DepthModelParameters{});
    const QImage picture = drawDepthPlot(model, DepthCurveSelection{}, 1.5f, 0.0f, 2.0f);
    ASSERT_EQ(picture.size(), QSize(500, 500));
    EXPECT_EQ(picture.pixel(10, 10), kBackground);
    EXPECT_EQ(picture.pixel(50, 50), kBlack);
    EXPECT_EQ(picture.pixel(449, 50), kBlack);  // value axis: 400 pixels
    EXPECT_EQ(picture.pixel(50, 449), kBlack);  // depth axis: 400 pixels
    EXPECT_EQ(picture.pixel(50, 460), kBackground);
    EXPECT_EQ(picture.pixel(316, 200), kBlack);  // value 1 at 50 + 266
    EXPECT_EQ(picture.pixel(315, 200), kBackground);
    EXPECT_EQ(picture.pixel(317, 200), kBackground);
}

TEST(DepthPlot, CurveVerticesLieOnTheirRowsInTheirColours) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.upperEdge = 0.5f;  // the grid, and row 50, start at the upper edge
    parameters.lowerEdge = 2.5f;
    model.compute(parameters);
    DepthCurveSelection shown{};
    shown[3] = true;  // Labor-Beta-Dosis, blue
    shown[2] = true;  // Nat. Beta-Dosisleistung, 180 180 0
    const QImage picture = drawDepthPlot(model, shown, 1.5f, 0.5f, 2.5f);
    for (const int i : {20, 100, 150}) {
        EXPECT_EQ(picture.pixel(columnOf(model.profile().labDose[i], 1.5f), 50 + i),
                  qRgb(0, 0, 255))
            << "i = " << i;
        EXPECT_EQ(picture.pixel(columnOf(model.profile().naturalDoseRate[i], 1.5f), 50 + i),
                  qRgb(180, 180, 0))
            << "i = " << i;
    }
}

TEST(TimePlot, AxesAndSingleCurve) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.singleCurveRequested = true;
    model.compute(parameters);
    TimeCurveSelection shown{};
    shown[kSingleTimeCurve] = true;
    const float maximum = automaticTimeMaximum(model, shown, 0.1f);
    EXPECT_EQ(maximum, model.timeCurves().single[0]);  // a decay: largest at t = 0
    const QImage picture = drawTimePlot(model, shown, maximum, 600.0f);
    ASSERT_EQ(picture.size(), QSize(500, 250));
    EXPECT_EQ(picture.pixel(499, 225), kBlack);  // time axis: 450 pixels
    EXPECT_EQ(picture.pixel(50, 26), kBlack);    // intensity axis: 200 pixels up
    EXPECT_EQ(picture.pixel(50, 20), kBackground);
    const double yUnit = maximum * 0.005f;
    for (const int j : {100, 300}) {
        const int x = 50 + j;  // t_j lies on column 50 + j
        const int y = static_cast<int>(225 - model.timeCurves().single[j] / yUnit);
        EXPECT_EQ(picture.pixel(x, y), qRgb(255, 0, 255)) << "j = " << j;
    }
}

TEST(Plots, NoScaleDrawsNothing) {
    DepthModel model;
    model.compute(DepthModelParameters{});
    DepthCurveSelection depthShown{};
    depthShown.fill(true);
    TimeCurveSelection timeShown{};
    timeShown.fill(true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float maximum, top, bottom;
    } depthCases[] = {{0.0f, 0.0f, 2.0f}, {-1.0f, 0.0f, 2.0f}, {1.5f, 0.0f, 0.0f},
                      {1.5f, 2.0f, 1.0f}, {nan, 0.0f, 2.0f},   {INFINITY, 0.0f, 2.0f}};
    for (const auto& c : depthCases) {
        EXPECT_TRUE(onlyBackground(drawDepthPlot(model, depthShown, c.maximum, c.top, c.bottom)))
            << c.maximum << " " << c.top << " " << c.bottom;
    }
    const struct {
        float maximum, tMax;
    } timeCases[] = {{0.0f, 600.0f}, {-0.1f, 600.0f}, {0.1f, 0.0f}, {0.1f, -600.0f}};
    for (const auto& c : timeCases) {
        EXPECT_TRUE(onlyBackground(drawTimePlot(model, timeShown, c.maximum, c.tMax)))
            << c.maximum << " " << c.tMax;
    }
}

TEST(Plots, AutomaticMaximaSkipHiddenCurvesAndNonPositiveValues) {
    DepthModel model;
    model.compute(DepthModelParameters{});
    DepthCurveSelection shown{};
    EXPECT_EQ(automaticDepthMaximum(model, shown, 1.5f), 1.5f);  // nothing shown
    shown[4] = true;                                             // Dlab / Dnat
    float largest = 0.0f;
    for (const float v : model.profile().doseRatio) largest = std::max(largest, v);
    EXPECT_EQ(automaticDepthMaximum(model, shown, 1.5f), largest);
    // Summed curves not requested: all 0, so the last maximum stays.
    TimeCurveSelection timeShown{};
    timeShown[1] = true;
    EXPECT_EQ(automaticTimeMaximum(model, timeShown, 0.1f), 0.1f);
}

// Contrast ratio of relative luminances (sRGB), as for graphics on screen.
TEST(DepthPlot, RatioCurvesStandOutFromTheBackground) {
    auto luminance = [](int red, int green, int blue) {
        auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
    };
    const double background = luminance(212, 208, 200);
    for (const DepthCurveStyle& curve : kDepthCurves) {
        if (std::string(curve.label) != "Verhältnis") continue;
        const double contrast =
            (background + 0.05) / (luminance(curve.red, curve.green, curve.blue) + 0.05);
        EXPECT_GE(contrast, 3.0) << curve.controlId;
    }
}

}  // namespace
