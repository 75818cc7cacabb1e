#include "schichtdosis/depth_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>

#include "tests/support/allocation_counter.h"

namespace {

// Processor seconds allowed for the 441 runs of a default scan (about 0.15 s
// here); sanitizer builds run several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kScanSecondsLimit = 2.0;
#else
constexpr double kScanSecondsLimit = 0.5;
#endif

struct PointCase {
    double z;
    double expected;
    double tolerance;
};

TEST(DepthModelPoints, LabBetaDoseProfileAtItsEdges) {
    const PointCase cases[] = {
        {0.0, 1.0008, 1e-12},     // surface
        {0.91, 0.68047, 1e-9},    // start of the linear part
        {1.679, 0.001443, 1e-9},  // just before the end
        {1.68, 0.0, 0.0},         // end of the profile
        {2.5, 0.0, 0.0},          // beyond
        {-0.1, 0.0, 0.0},         // above the surface
    };
    for (const PointCase& c : cases) {
        EXPECT_NEAR(labBetaDoseProfile(c.z), c.expected, c.tolerance) << "z = " << c.z;
    }
    // The peak of about 1.249 lies near 0.15 mm.
    double peak = 0.0;
    double peakDepth = 0.0;
    for (double z = 0.0; z < 0.91; z += 0.001) {
        if (labBetaDoseProfile(z) > peak) {
            peak = labBetaDoseProfile(z);
            peakDepth = z;
        }
    }
    EXPECT_NEAR(peak, 1.249, 0.002);
    EXPECT_NEAR(peakDepth, 0.15, 0.02);
}

TEST(DepthModelPoints, NaturalDoseRateLiesBetweenSurfaceMeanAndInternalRate) {
    for (const double e : {0.0, 1.0, 2.0}) {
        EXPECT_DOUBLE_EQ(naturalBetaDoseRate(0.0, e), (1.0 + e) / 2.0) << "e = " << e;
        EXPECT_NEAR(naturalBetaDoseRate(50.0, e), 1.0, 1e-15) << "e = " << e;
    }
}

TEST(DepthModelPoints, OpticalQuantitiesForMuTen) {
    EXPECT_NEAR(halfValueDepth(10.0f), 0.0693147, 1e-7);
    EXPECT_NEAR(transmissionPerMillimetre(10.0f), 4.54e-5, 1e-7);
    EXPECT_NEAR(oslContribution(0.0, 10.0, 100.0, 0.05), 0.993262, 1e-6);
    EXPECT_NEAR(lightIntensity(0.1, 10.0), std::exp(-1.0), 1e-15);
    // O(t) = K e^(-Kt), K = k1 e^(-mu d)
    const double K = 0.05 * std::exp(-10.0 * 0.2);
    EXPECT_NEAR(oslDecay(30.0, 10.0, 0.2, 0.05), K * std::exp(-K * 30.0), 1e-18);
    EXPECT_TRUE(std::isinf(halfValueDepth(0.0f)));
}

TEST(DepthModelGrid, DefaultDepthAndTimeGrids) {
    DepthModel model;
    model.compute(DepthModelParameters{});
    EXPECT_FLOAT_EQ(model.depthStep(), 0.005f);
    EXPECT_FLOAT_EQ(model.depthAt(0), 0.0f);
    EXPECT_NEAR(model.depthAt(399), 1.995f, 1e-6);
    EXPECT_NEAR(model.timeStep(), 1.33333f, 1e-5);
    EXPECT_NEAR(model.timeAt(449), 598.667f, 1e-3);
}

TEST(DepthModelProfile, RunningIntegralsAreCumulativeSingleSums) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.externalDoseRateRatio = 0.5f;
    model.compute(parameters);
    const DepthProfile& p = model.profile();
    const float s = parameters.integralScaling;

    EXPECT_FLOAT_EQ(p.labDoseIntegral[0], s * p.labDose[0]);
    float sumLab = 0.0f;
    float sumEffectiveNatural = 0.0f;
    for (int i = 0; i < DepthModel::kDepthPoints; ++i) {
        sumLab += p.labDose[i];
        sumEffectiveNatural += p.effectiveNaturalDoseRate[i];
    }
    EXPECT_EQ(p.labDoseIntegral[399], static_cast<float>(s * static_cast<double>(sumLab)));
    EXPECT_EQ(model.totalEffectiveNaturalDoseRate(), sumEffectiveNatural);  // without s
    EXPECT_EQ(p.effectiveNaturalIntegral[399],
              static_cast<float>(s * static_cast<double>(sumEffectiveNatural)));
    EXPECT_FLOAT_EQ(model.totalRatio(),
                    model.totalEffectiveLabDose() / model.totalEffectiveNaturalDoseRate());
}

TEST(DepthModelProfile, EffectiveValuesWeightByLightAndContribution) {
    for (const bool transparency : {false, true}) {
        DepthModel model;
        DepthModelParameters parameters;
        parameters.externalDoseRateRatio = 1.0f;  // Dnat = 1 at every depth
        parameters.transparencyCorrection = transparency;
        model.compute(parameters);
        const DepthProfile& p = model.profile();
        for (int i = 0; i < DepthModel::kDepthPoints; i += 37) {
            const double z = model.depthAt(i);
            const double L = std::exp(-10.0 * z);
            const double B = (1.0 - std::exp(-100.0 * 0.05 * L)) * (transparency ? L : 1.0);
            SCOPED_TRACE(testing::Message() << "i = " << i << " transparency " << transparency);
            EXPECT_FLOAT_EQ(p.naturalDoseRate[i], 1.0f);
            EXPECT_NEAR(p.oslContribution[i], B, 1e-6 * B + 1e-30);
            // L enters ENat once more, with or without the correction.
            EXPECT_NEAR(p.effectiveNaturalDoseRate[i], L * B, 1e-6 * L * B + 1e-30);
            if (!transparency && p.oslContribution[i] != 0.0f) {
                EXPECT_NEAR(p.effectiveRatio[i], p.doseRatio[i], 1e-6f * p.doseRatio[i]);
            }
        }
    }
}

// The ratios of an opaque layer, where the effective values leave the range of
// float after a few hundredths of a millimetre: checked against the weighted
// means summed in long double from the logarithms of the weights.
TEST(DepthModelProfile, RatiosStayFiniteWhereTheEffectiveValuesUnderflow) {
    for (const bool transparency : {true, false}) {
        DepthModel model;
        DepthModelParameters parameters;
        parameters.extinctionCoefficient = 31.6227766f;
        parameters.evaluationInterval = 31622.7766f;
        parameters.transparencyCorrection = transparency;
        parameters.integralScaling = 0.0f;  // cancels in the ratios
        model.compute(parameters);
        const DepthProfile& p = model.profile();
        const long double mu = parameters.extinctionCoefficient;
        const long double Tk1 =
            static_cast<long double>(parameters.evaluationInterval) * parameters.rate1;
        long double sumLab = 0, sumNatural = 0, weightedLab = 0, weightedNatural = 0;
        int underflowed = 0;
        for (int i = 0; i < DepthModel::kDepthPoints; ++i) {
            const long double z = model.depthAt(i);
            const long double light = std::exp(-mu * z);
            const long double w = light * -std::expm1(-Tk1 * light) * (transparency ? light : 1.0L);
            sumLab += p.labDose[i];
            sumNatural += p.naturalDoseRate[i];
            weightedLab += w * p.labDose[i];
            weightedNatural += w * p.naturalDoseRate[i];
            if (p.effectiveNaturalDoseRate[i] == 0.0f) ++underflowed;
            SCOPED_TRACE(testing::Message() << "i = " << i << ", transparency " << transparency);
            EXPECT_EQ(p.effectiveRatio[i], p.doseRatio[i]);  // ELab / ENat = Dlab / Dnat
            EXPECT_NEAR(p.integralRatio[i], static_cast<float>(sumLab / sumNatural),
                        1e-4 * p.integralRatio[i]);  // float running sums
            const double expected = static_cast<double>(weightedLab / weightedNatural);
            EXPECT_NEAR(p.effectiveIntegralRatio[i], expected, 1e-6 * expected);
        }
        EXPECT_GT(underflowed, 40) << "the case must reach the underflow";
    }
}

TEST(DepthModelProfile, WithoutReadOutTheEffectiveRatiosAreUndefined) {
    for (const float k1 : {0.0f, -1.0f}) {
        DepthModel model;
        DepthModelParameters parameters;
        parameters.rate1 = k1;
        model.compute(parameters);
        EXPECT_TRUE(std::isnan(model.profile().effectiveRatio[0])) << k1;
        EXPECT_TRUE(std::isnan(model.profile().effectiveIntegralRatio[399])) << k1;
        EXPECT_TRUE(std::isfinite(model.profile().integralRatio[399])) << k1;
    }
}

TEST(DepthModelPoints, OslContributionKeepsTheFractionsDeepInTheLayer) {
    // 1 - exp(-x) is 0 in double for x below 1e-16; the fraction is x there.
    const double x = 31622.7766 * 0.05 * std::exp(-31.6227766 * 2.0);
    EXPECT_NEAR(oslContribution(2.0, 31.6227766, 31622.7766, 0.05), x, 1e-12 * x);
    // Its logarithm where the fraction itself leaves the range of double.
    EXPECT_DOUBLE_EQ(logOslContribution(30.0, 1000.0, 100.0, 0.05), std::log(5.0) - 30000.0);
    for (const double z : {0.0, 0.1, 1.0}) {
        EXPECT_NEAR(logOslContribution(z, 10.0, 100.0, 0.05),
                    std::log(oslContribution(z, 10.0, 100.0, 0.05)), 1e-12)
            << z;
    }
}

TEST(DepthModelCurves, SummedCurvesFollowTheGeometricSeriesOfTheSummedDepths) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.summedCurvesRequested = true;
    parameters.externalDoseRateRatio = 1.0f;
    model.compute(parameters);
    // At t = 0 each depth contributes K = k1 e^(-mu z), z = 10 k dz, k = 0 ... 39.
    const double r = std::exp(-10.0 * 10 * 0.005);
    const double expected = 0.05 * (1.0 - std::pow(r, 40)) / (1.0 - r);
    EXPECT_NEAR(model.timeCurves().summed[0], expected, 1e-6 * expected);
    EXPECT_NEAR(model.timeCurves().summedNatural[0], expected, 1e-6 * expected);  // Dnat = 1
    EXPECT_GT(model.timeCurves().summedLab[0], 0.0f);
}

TEST(DepthModelCurves, SummationStepsAtTheEdgesOfTheGrid) {
    struct Case {
        int step;
        bool surfaceOnly;  // false: all curves 0
    };
    for (const Case c : {Case{401, false}, Case{400, true}, Case{0, false}, Case{-3, false}}) {
        DepthModel model;
        DepthModelParameters parameters;
        parameters.summedCurvesRequested = true;
        parameters.summationStep = c.step;
        model.compute(parameters);
        const TimeCurves& curves = model.timeCurves();
        for (const int j : {0, 100, 449}) {
            const double t = model.timeAt(j);
            const double surface = c.surfaceOnly ? 0.05 * std::exp(-0.05 * t) : 0.0;
            SCOPED_TRACE(testing::Message() << "n = " << c.step << ", j = " << j);
            EXPECT_NEAR(curves.summed[j], surface, 1e-6 * surface);
            EXPECT_NEAR(curves.summedLab[j], surface * 1.0008, 1e-6 * surface);
            EXPECT_NEAR(curves.summedNatural[j], surface * 0.5, 1e-6 * surface);
        }
    }
}

TEST(DepthModelCurves, SingleCurveAtTheSelectedDepth) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.singleCurveRequested = true;
    parameters.extinctionCoefficient = 1.0f;
    model.compute(parameters);
    const double K = 0.05 * std::exp(-1.0);  // depth 1 mm
    for (const int j : {0, 1, 449}) {
        const double expected = K * std::exp(-K * model.timeAt(j));
        EXPECT_NEAR(model.timeCurves().single[j], expected, 1e-6 * expected) << "j = " << j;
    }
    // Not requested: the summed curves stay 0.
    EXPECT_EQ(model.timeCurves().summed[0], 0.0f);
}

TEST(DepthModelFailures, DegenerateInputsAreStoredNotRefused) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.lowerEdge = 0.0f;  // zero thickness
    parameters.timeAxisMaximum = 0.0f;
    parameters.extinctionCoefficient = 0.0f;
    parameters.summedCurvesRequested = true;
    parameters.singleCurveRequested = true;
    model.compute(parameters);
    EXPECT_EQ(model.depthStep(), 0.0f);
    EXPECT_EQ(model.depthAt(399), 0.0f);
    EXPECT_EQ(model.timeAt(449), 0.0f);
    EXPECT_TRUE(std::isinf(model.halfValueDepth()));
    EXPECT_FLOAT_EQ(model.profile().intensity[399], 1.0f);
}

TEST(DepthModelPerformance, ComputeAllocatesNothingAndAScanFinishesWellWithinASecond) {
    DepthModel model;
    DepthModelParameters parameters;
    parameters.singleCurveRequested = true;
    parameters.summedCurvesRequested = true;
    parameters.transparencyCorrection = true;

    const std::size_t before = allocationCount();
    model.compute(parameters);
    EXPECT_EQ(allocationCount(), before);

    // Processor time of this process: independent of other programs sharing the machine.
    const std::clock_t start = std::clock();
    for (int run = 0; run < 441; ++run) {
        parameters.evaluationInterval = 1.0f + run;
        model.compute(parameters);
    }
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    RecordProperty("seconds_for_441_runs", std::to_string(seconds));
    std::printf("441 runs with all time curves: %.3f s\n", seconds);
    EXPECT_LT(seconds, kScanSecondsLimit);
}

}  // namespace
