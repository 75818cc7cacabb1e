#include "lumikarten/fit/lm_fitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/allocation_counter.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fills the fitter with the model's values at xs plus Gaussian noise of
// relative size `noise` (sigma = noise * |f|, at least `floor`).
void fillNoisy(LmFitter& fitter, CurveModel model, const std::vector<float>& a,
               const std::vector<float>& xs, float noise, float floor, std::mt19937& rng) {
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const float f = modelFunction(model)(xs[i], a.data(), nullptr);
        const float s = std::max(noise * std::fabs(f), floor);
        fitter.x[i] = xs[i];
        fitter.y[i] = f + s * gauss(rng);
        fitter.sigma[i] = s;
    }
}

std::vector<float> decayTimes() {
    std::vector<float> xs;
    for (int j = 0; j < 20; ++j) xs.push_back(float(j) + 0.5f);
    return xs;
}

// code 0: any negative failure code
void expectZeroedFailure(const LmFitter& f, int result, std::int32_t code = 0) {
    EXPECT_EQ(result, -1);
    if (code != 0) {
        EXPECT_EQ(f.result.outcome, code);
    } else {
        EXPECT_LT(f.result.outcome, 0);
    }
    for (int k = 0; k < LmFitter::kMaxParameters; ++k) {
        EXPECT_EQ(f.result.parameters[k], 0.0f);
        EXPECT_EQ(f.result.parameterErrors[k], 0.0f);
    }
    EXPECT_EQ(f.result.chiSquare, 0.0f);
    EXPECT_EQ(f.result.rSquared, 0.0f);
}

// The fit recovers the parameters of noisy synthetic curves, and its errors
// are the real spread: over many curves (fit - truth) / error has a standard
// deviation near 1 for every parameter.
TEST(LmFitter, RecoversKnownParametersWithinTheirErrors) {
    struct Case {
        CurveModel model;
        std::vector<float> truth;
        std::vector<float> xs;
        float noise;
        float floor;
    };
    const Case cases[] = {
        {CurveModel::Linear, {200, 30}, {0, 1, 2, 3, 4}, 0.02f, 1},
        {CurveModel::SaturatingExponential,
         {20, 5000, 0.003f},
         {100, 200, 300, 400, 500, 700, 1000},
         0.02f,
         1},
        {CurveModel::SingleExponential, {0.3f, 2000, 50}, decayTimes(), 0.02f, 2},
        // components in the fitter's order: the slower one first
        {CurveModel::DoubleExponential, {50, 500, 0.05f, 2000, 0.5f}, decayTimes(), 0.005f, 2},
    };
    constexpr int kCurves = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        const int m = parameterCount(c.model);
        std::mt19937 rng(42);
        LmFitter fitter(std::int32_t(c.xs.size()));
        std::vector<double> sum(m), sumSquares(m);
        int succeeded = 0;
        for (int curve = 0; curve < kCurves; ++curve) {
            fillNoisy(fitter, c.model, c.truth, c.xs, c.noise, c.floor, rng);
            if (fitter.fit(c.model) != 0) continue;
            ++succeeded;
            EXPECT_GT(fitter.result.outcome, 0);
            EXPECT_GT(fitter.result.rSquared, 0.9f);
            for (int k = 0; k < m; ++k) {
                const double pull = (fitter.result.parameters[k] - c.truth[k]) / fitter.result.parameterErrors[k];
                sum[k] += pull;
                sumSquares[k] += pull * pull;
            }
        }
        EXPECT_GE(succeeded, kCurves * 95 / 100);
        for (int k = 0; k < m; ++k) {
            SCOPED_TRACE(k);
            const double mean = sum[k] / succeeded;
            const double spread = std::sqrt(sumSquares[k] / succeeded - mean * mean);
            EXPECT_LT(std::fabs(mean), 0.3);
            EXPECT_GT(spread, 0.8);
            EXPECT_LT(spread, 1.25);
        }
    }
}

// `fitted` is the model at the final parameters, computed exactly as
// modelFunction() computes it; a refit of the same points gives the same
// bits, whatever the fitter did in between.
TEST(LmFitter, ResultsAreReproducibleAndFittedMatchesTheModel) {
    std::mt19937 rng(7);
    LmFitter fitter(20);
    fillNoisy(fitter, CurveModel::SingleExponential, {0.3f, 2000, 50}, decayTimes(), 0.02f, 2, rng);
    const std::vector<float> x(fitter.x.begin(), fitter.x.end()),
        y(fitter.y.begin(), fitter.y.end()), sigma(fitter.sigma.begin(), fitter.sigma.end());
    ASSERT_EQ(fitter.fit(CurveModel::SingleExponential), 0);
    const LmFitter first = fitter;
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(fitter.fitted[k], modelFunction(CurveModel::SingleExponential)(
                                        x[k], fitter.result.parameters.data(), nullptr));
    }
    // something else in between, then the same points again
    fillNoisy(fitter, CurveModel::DoubleExponential, {50, 2000, 0.5f, 500, 0.05f}, decayTimes(),
              0.01f, 2, rng);
    fitter.fit(CurveModel::DoubleExponential);
    fitter.x.assign(x.begin(), x.end());
    fitter.y.assign(y.begin(), y.end());
    fitter.sigma.assign(sigma.begin(), sigma.end());
    ASSERT_EQ(fitter.fit(CurveModel::SingleExponential), 0);
    EXPECT_EQ(std::memcmp(fitter.result.parameters.data(), first.result.parameters.data(), sizeof(float) * 5), 0);
    EXPECT_EQ(
        std::memcmp(fitter.result.parameterErrors.data(), first.result.parameterErrors.data(), sizeof(float) * 5),
        0);
    EXPECT_EQ(fitter.result.chiSquare, first.result.chiSquare);
    EXPECT_EQ(fitter.result.rSquared, first.result.rSquared);
    EXPECT_EQ(fitter.result.outcome, first.result.outcome);
    EXPECT_EQ(fitter.fitted, first.fitted);
    EXPECT_EQ(fitter.startValues[0], 0.1f);
    EXPECT_EQ(fitter.parameterCount, 3);
    EXPECT_EQ(fitter.result.parameters[3], 0.0f);  // entries beyond m read 0
}

// Each reachable failure code, provoked by the situation it names. After
// every failure the results read 0; `fitted` keeps its previous contents
// unless the iteration itself finished (covariance failure).
TEST(LmFitter, FailureCodes) {
    struct Case {
        const char* what;
        std::vector<float> x, y, sigma;
        std::int32_t code;
        bool fittedWritten;
    };
    const std::vector<float> ones(4, 1.0f);
    const Case cases[] = {
        // all x = 0: the slope's column of the curvature matrix is 0, a zero
        // pivot in the first step
        {"zero column", {0, 0, 0, 0}, {1, 2, 3, 4}, ones, -290, false},
        // x not a number: no element of the matrix compares, no pivot
        {"no pivot", {0, 1, kNaN, 3}, {1, 2, 3, 4}, ones, -290, false},
        // all x = 2: the curvature matrix is singular but its damped form is
        // not. A y that is not a number makes chi2 not a number, so every
        // step is accepted and lambda shrinks until 1 + lambda rounds to 1 in
        // single precision: an exactly zero pivot in a later step.
        {"singular after damping fades", {2, 2, 2, 2}, {1, 2, kNaN, 4}, ones, -546, false},
        // the same singular matrix with real y: the iteration converges on the
        // line through the mean, and the undamped covariance step meets the
        // exact zero pivot
        {"singular covariance", {2, 2, 2, 2}, {1, 2, 3, 4}, ones, -802, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LmFitter fitter(4);
        fitter.x.assign(c.x.begin(), c.x.end());
        fitter.y.assign(c.y.begin(), c.y.end());
        fitter.sigma.assign(c.sigma.begin(), c.sigma.end());
        std::fill(fitter.fitted.begin(), fitter.fitted.end(), -7.0f);
        const int result = fitter.fit(CurveModel::Linear);
        expectZeroedFailure(fitter, result, c.code);
        if (c.fittedWritten) {
            EXPECT_FLOAT_EQ(fitter.fitted[0], 2.5f);
        } else {
            EXPECT_EQ(fitter.fitted[0], -7.0f);
        }
    }
}

// A chi2 of exactly 0 is an exact solution: the fit ends as converged with
// its parameters (the relative change 0/0 must not keep it running into the
// iteration limit). Two points of a line are what a plateau over two
// evaluations fits for every pixel.
TEST(LmFitter, AnExactSolutionConverges) {
    struct Case {
        const char* what;
        std::vector<float> x, y, sigma;
        float intercept, slope;
    };
    const Case cases[] = {
        {"on the start line 10 + 10 x", {0, 1, 2, 3}, {10, 20, 30, 40}, {1, 1, 1, 1}, 10, 10},
        {"two points", {0, 1}, {40, 42}, {2, 3}, 40, 2},
        {"two equal doses", {0, 1}, {250, 250}, {5, 5}, 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LmFitter fitter(std::int32_t(c.x.size()));
        fitter.x.assign(c.x.begin(), c.x.end());
        fitter.y.assign(c.y.begin(), c.y.end());
        fitter.sigma.assign(c.sigma.begin(), c.sigma.end());
        ASSERT_EQ(fitter.fit(CurveModel::Linear), 0) << fitter.result.outcome;
        EXPECT_GE(fitter.result.outcome, 0);
        EXPECT_LT(fitter.result.outcome, 500);
        EXPECT_NEAR(fitter.result.parameters[0], c.intercept, 1e-3f * std::fabs(c.intercept));
        EXPECT_NEAR(fitter.result.parameters[1], c.slope, 1e-3f);
        EXPECT_NEAR(fitter.result.chiSquare, 0.0f, 1e-6f);
        EXPECT_GT(fitter.result.parameterErrors[0], 0.0f);
    }
}

// A point with sigma = 0 has infinite weight: the fit does not succeed.
TEST(LmFitter, ZeroSigmaFails) {
    for (CurveModel model :
         {CurveModel::Linear, CurveModel::SingleExponential, CurveModel::DoubleExponential}) {
        SCOPED_TRACE(int(model));
        std::mt19937 rng(3);
        LmFitter fitter(20);
        fillNoisy(fitter, CurveModel::SingleExponential, {0.3f, 2000, 50}, decayTimes(), 0.02f, 2,
                  rng);
        fitter.sigma[5] = 0.0f;
        expectZeroedFailure(fitter, fitter.fit(model));
    }
}

TEST(LmFitter, RefusesValuesThatNameNoModelAndWrongStartVectors) {
    LmFitter fitter(3);
    fitter.x = {1, 2, 3};
    fitter.y = {1, 2.5f, 2.9f};
    fitter.sigma = {1, 1, 1};
    expectZeroedFailure(fitter, fitter.fit(CurveModel(4)), LmFitter::kNoModel);
    const float two[2] = {1, 1};
    expectZeroedFailure(fitter, fitter.fit(CurveModel::Quadratic, two), LmFitter::kNoModel);
    EXPECT_EQ(fitter.fit(CurveModel::Linear, two), 0);
}

// With a chi2 that is not a number every step is accepted and lambda shrinks
// tenfold per step; after about 320 steps it would underflow to 0. The
// iteration must go on soundly to its limit instead of taking 0 for the
// covariance request or misreading a step.
TEST(LmFitter, LambdaUnderflowRunsToTheIterationLimit) {
    LmFitter fitter(4);
    fitter.x = {0, 1, 2, 3};
    fitter.y = {1, kNaN, 3, 4};
    fitter.sigma = {1, 1, 1, 1};
    expectZeroedFailure(fitter, fitter.fit(CurveModel::Linear), -4096);
    fitter.options.maxIterations = 400;
    expectZeroedFailure(fitter, fitter.fit(CurveModel::Linear), -4096);
}

// This line reaches its least-squares minimum (7.7 + 2.2 x, chi2 1.8) with a
// last accepted change above the tolerance; from then on every step is
// rejected with chi2 unchanged. Rejected steps must not end the iteration: it
// ends only once lambda has overflowed to infinity and no longer grows, after
// about 310 rejections, as a success at the minimum.
TEST(LmFitter, RejectedStepsAtTheMinimumDoNotEndTheFit) {
    LmFitter fitter(4);
    fitter.x = {0, 1, 2, 3};
    fitter.y = {8, 9, 13, 14};
    fitter.sigma = {1, 1, 1, 1};
    ASSERT_EQ(fitter.fit(CurveModel::Linear), 0);
    EXPECT_GT(fitter.result.outcome, 300);
    EXPECT_LT(fitter.result.outcome, 400);
    EXPECT_NEAR(fitter.result.parameters[0], 7.7f, 1e-4f);
    EXPECT_NEAR(fitter.result.parameters[1], 2.2f, 1e-4f);
    EXPECT_NEAR(fitter.result.chiSquare, 1.8f, 1e-4f);
}

// The start vector DoubleExponential had before: both components identical.
const std::vector<float> kOldDoubleStart = {1, 10, 0.01f, 10, 0.01f};

// Clean two-component decay, counting noise on 2000 e^-0.5x + 500 e^-0.05x + 50.
void fillTwoComponentDecay(LmFitter& fitter, float scale) {
    const float truth[5] = {50 * scale, 2000 * scale, 0.5f, 500 * scale, 0.05f};
    const auto xs = decayTimes();
    for (int j = 0; j < 20; ++j) {
        fitter.x[j] = xs[j];
        fitter.y[j] = modelFunction(CurveModel::DoubleExponential)(xs[j], truth, nullptr);
        fitter.sigma[j] = std::sqrt(fitter.y[j]);
    }
}

// The default start finds both components of a clean two-component decay.
TEST(LmFitter, DoubleExponentialFindsBothComponents) {
    for (float scale : {0.2f, 1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        LmFitter fitter(20);
        fillTwoComponentDecay(fitter, scale);
        ASSERT_EQ(fitter.fit(CurveModel::DoubleExponential), 0);
        EXPECT_NEAR(fitter.result.parameters[2], 0.05f, 0.0005f);
        EXPECT_NEAR(fitter.result.parameters[4], 0.5f, 0.005f);
        EXPECT_NEAR(fitter.result.parameters[1], 500 * scale, 5 * scale);
        EXPECT_NEAR(fitter.result.parameters[3], 2000 * scale, 20 * scale);
        EXPECT_LT(fitter.result.chiSquare, 1e-3f);
    }
}

// On noisy decays (Poisson counts, sigma from counting and readout noise) the
// default start ends with two distinct rates and reaches the chi-square
// minimum (the fit started at the true parameters) far more often than the
// symmetric start (1, 10, 0.01, 10, 0.01), whose components begin identical.
TEST(LmFitter, DoubleExponentialStartSeparatesNoisyComponents) {
    constexpr int kCurves = 300;
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> brightness(0.2f, 2.0f);
    LmFitter fitter(20);
    int distinctDefault = 0, reachDefault = 0, reachSymmetric = 0;
    for (int c = 0; c < kCurves; ++c) {
        const float A = brightness(rng);
        const float truth[5] = {50, 500 * A, 0.05f, 2000 * A, 0.5f};
        const auto xs = decayTimes();
        for (int j = 0; j < 20; ++j) {
            const float f = modelFunction(CurveModel::DoubleExponential)(xs[j], truth, nullptr);
            fitter.x[j] = xs[j];
            fitter.y[j] = float(std::poisson_distribution<int>(f)(rng));
            fitter.sigma[j] = std::sqrt(std::fabs(std::trunc(fitter.y[j])) + 2.3f);
        }
        ASSERT_EQ(fitter.fit(CurveModel::DoubleExponential, truth), 0);
        const float minimum = fitter.result.chiSquare * 1.001f;
        if (fitter.fit(CurveModel::DoubleExponential) == 0) {
            distinctDefault += fitter.result.parameters[4] > 1.01f * fitter.result.parameters[2];
            reachDefault += fitter.result.chiSquare <= minimum;
        }
        if (fitter.fit(CurveModel::DoubleExponential, kOldDoubleStart) == 0) {
            reachSymmetric += fitter.result.chiSquare <= minimum;
        }
    }
    EXPECT_GE(distinctDefault, kCurves * 99 / 100);
    EXPECT_GE(reachDefault, kCurves * 65 / 100);
    EXPECT_GE(reachDefault, reachSymmetric + kCurves / 10);
}

// After every fit, successful or not, parameter 2 <= parameter 4, and the
// amplitudes and errors move with their rates.
TEST(LmFitter, DoubleExponentialComponentsAreOrdered) {
    LmFitter fitter(20);
    fillTwoComponentDecay(fitter, 1.0f);
    for (int j = 0; j < 20; ++j) fitter.sigma[j] = 0.01f * fitter.y[j];
    const std::vector<float> slowFirst = {40, 400, 0.04f, 1500, 0.6f};
    const std::vector<float> fastFirst = {40, 1500, 0.6f, 400, 0.04f};
    ASSERT_EQ(fitter.fit(CurveModel::DoubleExponential, slowFirst), 0);
    const LmFitter a = fitter;
    ASSERT_EQ(fitter.fit(CurveModel::DoubleExponential, fastFirst), 0);
    EXPECT_LE(fitter.result.parameters[2], fitter.result.parameters[4]);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(fitter.result.parameters[k], a.result.parameters[k], 1e-3 * std::fabs(a.result.parameters[k]));
        EXPECT_NEAR(fitter.result.parameterErrors[k], a.result.parameterErrors[k], 1e-2 * a.result.parameterErrors[k]);
    }
    EXPECT_NEAR(fitter.result.parameters[1], 500, 1);
    EXPECT_NEAR(fitter.result.parameters[3], 2000, 4);

    fitter.sigma[0] = 0.0f;
    expectZeroedFailure(fitter, fitter.fit(CurveModel::DoubleExponential, fastFirst));
}

// A calculation fits up to a million curves with one fitter: a fit must not
// touch the heap.
TEST(LmFitter, FitsAllocateNothing) {
    LmFitter fitter(20);
    std::mt19937 rng(11);
    const std::vector<float> gaussStart = {1000, 4, 10};
    const CurveModel models[] = {CurveModel::Linear,
                                 CurveModel::SaturatingExponential,
                                 CurveModel::Quadratic,
                                 CurveModel::SingleExponential,
                                 CurveModel::DoubleExponential,
                                 CurveModel::StretchedExponential,
                                 CurveModel::Gauss};
    fillNoisy(fitter, CurveModel::DoubleExponential, {50, 2000, 0.5f, 500, 0.05f}, decayTimes(),
              0.01f, 2, rng);
    const std::size_t before = allocationCount();
    int results = 0;
    for (CurveModel model : models) {
        results += fitter.fit(model);
        results += fitter.fit(model, defaultStartValues(model));
    }
    results += fitter.fit(CurveModel::Gauss, gaussStart);
    results += fitter.fit(CurveModel(3));
    EXPECT_EQ(allocationCount(), before);
    EXPECT_LT(results, 0);  // failures included, and they allocate nothing either

    // the counter does count
    std::vector<float> probe(3);
    EXPECT_GT(allocationCount(), before);
}

TEST(LmFitter, PearsonCorrelation) {
    const float u[] = {1, 2, 3, 4};
    const float up[] = {3, 5, 7, 9};
    const float down[] = {8, 6, 4, 2};
    const float flat[] = {5, 5, 5, 5};
    EXPECT_NEAR(pearsonCorrelation(u, up, 4), 1.0, 1e-12);
    EXPECT_NEAR(pearsonCorrelation(u, down, 4), -1.0, 1e-12);
    EXPECT_EQ(pearsonCorrelation(u, flat, 4), 0.0);  // 0 / (0 + 1e-20)
}

}  // namespace
