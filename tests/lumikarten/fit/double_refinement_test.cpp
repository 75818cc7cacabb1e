#include "lumikarten/fit/double_refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/saturating_optimum.h"

namespace {

struct Point {
    float x, y, sigma;
};

struct SaturatingCase {
    const char* name;
    std::vector<Point> points;
    float natural;
};

// Growth curves of five dose groups as the MASS calculation builds them for
// dim pixels of the synthetic sample, with a bright, clearly saturating one.
// On the first three the single-precision fit ends far above the optimum
// (a near-linear curve whose optimum is slightly convex, a2 < 0, on the far
// side of the line a2 = 0); on the fourth it ends just short of it.
const std::vector<SaturatingCase> kSaturatingCases = {
    {"convex optimum",
     {{100, 28.837f, 7.0135f}, {200, 69.744f, 14.354f}, {300, 75.636f, 12.829f},
      {400, 96.923f, 16.265f}, {500, 158.14f, 27.601f}},
     60.0f},
    {"convex optimum, scattered",
     {{100, 63.692f, 17.021f}, {200, 122.667f, 30.506f}, {300, 89.756f, 17.638f},
      {400, 106.238f, 20.064f}, {500, 152.457f, 30.201f}},
     100.0f},
    {"near-linear",
     {{100, 19.478f, 6.7281f}, {200, 81.667f, 29.418f}, {300, 52.387f, 12.012f},
      {400, 82.88f, 19.894f}, {500, 104.0f, 26.725f}},
     50.0f},
    {"stops short",
     {{100, 30.4f, 7.3438f}, {200, 43.2f, 9.6362f}, {300, 46.4545f, 9.0611f},
      {400, 71.795f, 13.881f}, {500, 68.511f, 12.099f}},
     50.0f},
    {"bright, saturating",
     {{100, 3170, 56.3f}, {200, 5210, 72.2f}, {300, 6290, 79.3f}, {400, 7130, 84.4f},
      {500, 7560, 86.9f}},
     4400.0f},
};

// The case's points into the fitter; their optimum found without the
// program's fitters.
test_support::SaturatingOptimum loadCurve(const SaturatingCase& c, LmFitter& fitter) {
    std::vector<double> x, y, sigma;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        fitter.x[i] = c.points[i].x;
        fitter.y[i] = c.points[i].y;
        fitter.sigma[i] = c.points[i].sigma;
        x.push_back(c.points[i].x);
        y.push_back(c.points[i].y);
        sigma.push_back(c.points[i].sigma);
    }
    return test_support::saturatingOptimum(x, y, sigma);
}

// Refines the fitter's fit and keeps the result in the fitter, as the
// calculations do; the status of the refined result.
int refineInPlace(DoubleRefinement& refinement, LmFitter& fitter, CurveModel model) {
    fitter.result = refinement.refine(fitter, model);
    return fitter.result.status();
}

class SaturatingRefinement : public testing::TestWithParam<SaturatingCase> {};

// The refined fit reaches the optimum found without the program's fitters,
// where the default fit may stop early: chi-square, the dose at the natural
// signal and the dose's error agree with the optimum's.
TEST_P(SaturatingRefinement, ReachesTheIndependentOptimum) {
    const SaturatingCase& c = GetParam();
    const std::int32_t n = std::int32_t(c.points.size());
    LmFitter fitter(n);
    const test_support::SaturatingOptimum optimum = loadCurve(c, fitter);
    ASSERT_FALSE(optimum.atEdge);

    ASSERT_EQ(fitter.fit(CurveModel::SaturatingExponential), 0);
    const double defaultChiSquare = fitter.result.chiSquare;
    const std::int32_t defaultSteps = fitter.result.outcome;
    DoubleRefinement refinement(n);
    refinement.tolerance = 1e-7;
    ASSERT_EQ(refineInPlace(refinement, fitter, CurveModel::SaturatingExponential), 0);

    const double optimumChi = double(optimum.chiSquare);
    EXPECT_LE(defaultChiSquare, optimumChi * 1.5) << "the default fit at least comes near";
    EXPECT_NEAR(fitter.result.chiSquare, optimumChi, optimumChi * 1e-6);
    EXPECT_GT(fitter.result.outcome, defaultSteps);

    const float dose = inverseFunction(CurveModel::SaturatingExponential)(
        c.natural, fitter.result.parameters.data(), nullptr);
    const float error = doseErrorWithCovariance(CurveModel::SaturatingExponential,
                                                fitter.result.parameters.data(), fitter.x.data(),
                                                fitter.sigma.data(), n, c.natural, 0.0f);
    const double optimumDose = double(optimum.doseAt(c.natural));
    ASSERT_TRUE(std::isfinite(error) && error > 0.0f);
    EXPECT_NEAR(dose, optimumDose, 0.01 * error);
}

INSTANTIATE_TEST_SUITE_P(Curves, SaturatingRefinement, testing::ValuesIn(kSaturatingCases),
                         [](const testing::TestParamInfo<SaturatingCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// The default fit of the first curves ends far above the optimum: the table
// holds curves that need the refinement.
TEST(DoubleRefinement, TheTableHoldsFitsThatEndEarly) {
    int early = 0;
    for (const SaturatingCase& c : kSaturatingCases) {
        LmFitter fitter(std::int32_t(c.points.size()));
        const double optimum = double(loadCurve(c, fitter).chiSquare);
        fitter.fit(CurveModel::SaturatingExponential);
        early += fitter.result.chiSquare > optimum * (1.0 + 1e-4);
    }
    EXPECT_GE(early, 4);
}

// A straight line: the error of its inverse x = (N - a0) / a1 in closed form,
// sigma_x^2 = (var a0 + x^2 var a1 + 2 x cov(a0, a1) + sigma_N^2) / a1^2, with the
// covariances of the weighted least-squares line.
TEST(DoseErrorWithCovariance, LineEqualsTheClosedForm) {
    const std::vector<float> x = {100, 200, 300, 400, 500};
    const std::vector<float> y = {52, 97, 161, 198, 255};
    const std::vector<float> sigma = {7.3f, 9.9f, 12.7f, 14.1f, 16.0f};
    long double s = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const long double w = 1.0L / ((long double)sigma[i] * sigma[i]);
        s += w;
        sx += w * x[i];
        sxx += w * x[i] * x[i];
        sy += w * y[i];
        sxy += w * x[i] * y[i];
    }
    const long double delta = s * sxx - sx * sx;
    const float a[2] = {float((sxx * sy - sx * sxy) / delta), float((s * sxy - sx * sy) / delta)};
    for (const float natural : {30.0f, 180.0f, 400.0f}) {
        for (const float sigmaNatural : {0.0f, 13.5f}) {
            const long double dose = ((long double)natural - a[0]) / a[1];
            const long double variance =
                (sxx - 2 * dose * sx + dose * dose * s) / delta + (long double)sigmaNatural * sigmaNatural;
            const double expected = double(std::sqrt(variance) / std::fabs((long double)a[1]));
            const float error = doseErrorWithCovariance(CurveModel::Linear, a, x.data(), sigma.data(),
                                                        std::int32_t(x.size()), natural, sigmaNatural);
            EXPECT_NEAR(error, expected, expected * 1e-5) << "N = " << natural << ", sigma_N = " << sigmaNatural;
            // The diagonal propagation leaves out cov(a0, a1) < 0 and comes out larger.
            float derivatives[3];
            inverseFunction(CurveModel::Linear)(natural, a, derivatives);
            const float errors[2] = {float(std::sqrt(sxx / delta)), float(std::sqrt(s / delta))};
            EXPECT_GT(propagateError(derivatives, errors, sigmaNatural, 2), error);
        }
    }
}

// A noise-free curve is an exact solution; a failed fit is refined from the
// start vector; a value that names no model is refused.
TEST(DoubleRefinement, ExactCurvesFailedFitsAndNoModel) {
    LmFitter fitter(5);
    const float a[3] = {10.0f, 900.0f, 1.0f / 300.0f};
    for (int i = 0; i < 5; ++i) {
        fitter.x[i] = 100.0f * float(i + 1);
        fitter.y[i] = float(10.0 + 900.0 * -std::expm1(-double(fitter.x[i]) / 300.0));
        fitter.sigma[i] = 1.0f;
    }
    DoubleRefinement refinement(5);
    fitter.fit(CurveModel::SaturatingExponential);
    ASSERT_EQ(refineInPlace(refinement, fitter, CurveModel::SaturatingExponential), 0);
    EXPECT_LT(fitter.result.chiSquare, 1e-6f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fitter.result.parameters[k], a[k], std::fabs(a[k]) * 1e-4);

    fitter.options.maxIterations = 1;  // the single-precision fit cannot finish
    fitter.fit(CurveModel::SaturatingExponential);
    ASSERT_LT(fitter.result.outcome, 0);
    ASSERT_EQ(refineInPlace(refinement, fitter, CurveModel::SaturatingExponential), 0);
    EXPECT_LT(fitter.result.chiSquare, 1e-6f);
    EXPECT_GT(fitter.result.outcome, 0);

    EXPECT_EQ(refineInPlace(refinement, fitter, CurveModel(4)), -1);
    EXPECT_EQ(fitter.result.outcome, LmFitter::kNoModel);
    EXPECT_EQ(fitter.result.parameters[1], 0.0f);
}

// A saturating curve measured at dose 0 only has no rate to find: the
// refinement fails with the code result maps have always held for it.
TEST(DoubleRefinement, NoDoseAboveZeroKeepsItsStoredCode) {
    LmFitter fitter(3);
    for (int i = 0; i < 3; ++i) {
        fitter.x[i] = 0.0f;
        fitter.y[i] = 100.0f + float(i);
        fitter.sigma[i] = 1.0f;
    }
    fitter.fit(CurveModel::SaturatingExponential);
    DoubleRefinement refinement(3);
    const FitResult refined = refinement.refine(fitter, CurveModel::SaturatingExponential);
    EXPECT_EQ(refined.outcome, -546);
    EXPECT_EQ(refined.outcome, fitFailureCode(FitFailure::NoDoseAboveZero));
    EXPECT_EQ(refined.parameters[0], 0.0f);
    EXPECT_EQ(refined.chiSquare, 0.0f);
}

}  // namespace
