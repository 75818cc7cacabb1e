// The eight-lane fitter against LmFitter, curve by curve and bit for bit, on
// the curves that end a fit in every way (convergence, an exact fit, every
// failure code, the iteration limit, lambda grown to infinity), with both of
// its code paths; and its feed: results once per curve, End finishes, Stop
// drops, nothing allocated per fit.
#include "lumikarten/fit/lm_lane_fitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "tests/support/allocation_counter.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

struct Curve {
    std::vector<float> x, y, sigma, start;  // start empty: the model's default
};

// Hands out a list of curves and keeps what comes back, by curve.
class ListFeed final : public CurveFeed {
public:
    explicit ListFeed(const std::vector<Curve>& curves, std::size_t stopAfter = SIZE_MAX)
        : results(curves.size()),
          taken(curves.size()),
          fitted(curves.size() * curves[0].x.size()),
          hasFitted(curves.size()),
          curves_(curves),
          stopAfter_(stopAfter) {}
    CurveFeedAnswer next(LaneCurve& curve) override {
        if (next_ == stopAfter_) return CurveFeedAnswer::Stop;
        if (next_ >= curves_.size()) return CurveFeedAnswer::End;
        const Curve& c = curves_[next_];
        std::copy(c.x.begin(), c.x.end(), curve.x.begin());
        std::copy(c.y.begin(), c.y.end(), curve.y.begin());
        std::copy(c.sigma.begin(), c.sigma.end(), curve.sigma.begin());
        if (!c.start.empty()) std::copy(c.start.begin(), c.start.end(), curve.start.begin());
        curve.id = std::int64_t(next_++);
        return CurveFeedAnswer::Curve;
    }
    void take(const LaneFit& fit) override {
        const auto c = std::size_t(fit.id);
        const std::size_t n = curves_[c].x.size();
        results[c] = fit;
        ++taken[c];
        hasFitted[c] = fit.fitted != nullptr;
        if (fit.fitted) std::copy_n(fit.fitted, n, fitted.begin() + std::ptrdiff_t(c * n));
    }

    std::vector<LaneFit> results;
    std::vector<int> taken;
    std::vector<float> fitted;
    std::vector<char> hasFitted;

private:
    const std::vector<Curve>& curves_;
    std::size_t stopAfter_;
    std::size_t next_ = 0;
};

// Every result of the lane fitter equals LmFitter's on the same curve; the
// lane fitter reports fitted values exactly where LmFitter writes them.
// Adds the failure codes met (and 0 for success, 1 for a fit that needed more
// than 250 iterations) to `ends`.
void expectAsLmFitter(CurveModel model, const std::vector<Curve>& curves, std::set<int>& ends,
                      float tolerance = 0.001f, std::int32_t maxIterations = 500) {
    SCOPED_TRACE(int(model));
    const std::int32_t n = std::int32_t(curves[0].x.size());
    LmLaneFitter lanes(n);
    lanes.options.tolerance = tolerance;
    lanes.options.maxIterations = maxIterations;
    ListFeed feed(curves);
    ASSERT_EQ(lanes.fitAll(model, feed), LaneRunEnd::Completed);
    LmFitter one(n);
    one.options.tolerance = tolerance;
    one.options.maxIterations = maxIterations;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(feed.taken[c], 1);
        std::copy(curves[c].x.begin(), curves[c].x.end(), one.x.begin());
        std::copy(curves[c].y.begin(), curves[c].y.end(), one.y.begin());
        std::copy(curves[c].sigma.begin(), curves[c].sigma.end(), one.sigma.begin());
        std::fill(one.fitted.begin(), one.fitted.end(), kNaN);  // shows whether fit() wrote them
        const int status = one.fit(model, curves[c].start);
        const LaneFit& fit = feed.results[c];
        ASSERT_EQ(fit.status(), status);
        ASSERT_EQ(fit.outcome, one.result.outcome);
        for (int j = 0; j < kMaxCurveParameters; ++j) {
            ASSERT_EQ(bits(fit.parameters[std::size_t(j)]), bits(one.result.parameters[std::size_t(j)])) << j;
            ASSERT_EQ(bits(fit.parameterErrors[std::size_t(j)]), bits(one.result.parameterErrors[std::size_t(j)])) << j;
        }
        ASSERT_EQ(bits(fit.chiSquare), bits(one.result.chiSquare));
        ASSERT_EQ(bits(fit.rSquared), bits(one.result.rSquared));
        ends.insert(fit.outcome < 0 ? fit.outcome : fit.outcome > 250 ? 1 : 0);
        for (std::int32_t i = 0; i < n; ++i) {
            const float want = feed.hasFitted[c] ? feed.fitted[c * std::size_t(n) + std::size_t(i)] : kNaN;
            ASSERT_EQ(bits(one.fitted[std::size_t(i)]), bits(want)) << i;
        }
    }
}

Curve noisy(CurveModel model, const std::vector<float>& xs, const std::vector<float>& truth,
            float noise, std::mt19937& rng) {
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    Curve c;
    c.x = xs;
    for (const float x : xs) {
        const float f = modelFunction(model)(x, truth.data(), nullptr);
        const float s = std::max(noise * std::fabs(f), 1.0f);
        c.y.push_back(f + s * gauss(rng));
        c.sigma.push_back(s);
    }
    return c;
}

class LmLaneFitterTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        LmFitter::useWideVectors(GetParam());
        if (GetParam() && !LmLaneFitter::available()) GTEST_SKIP() << "no AVX2 on this processor";
    }
    void TearDown() override { LmFitter::useWideVectors(true); }
};

INSTANTIATE_TEST_SUITE_P(CodePaths, LmLaneFitterTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wide" : "Baseline"; });

// Noisy curves of every model mixed with curves that end a fit otherwise: an
// exact curve (chi2 = 0 for the line), a point with sigma 0, a value that is
// not a number, an infinite value, values so large that chi2 overflows, a
// start vector of zeros.
TEST_P(LmLaneFitterTest, EveryWayAFitEndsAsLmFitter) {
    std::mt19937 rng(5);
    std::vector<float> decay;
    for (int j = 0; j < 12; ++j) decay.push_back(float(j) + 0.5f);
    const std::vector<float> doses = {100, 200, 300, 400, 500};
    struct Family {
        CurveModel model;
        std::vector<float> xs;
        std::vector<float> truth;
    };
    const Family families[] = {
        {CurveModel::Linear, {0, 1, 2, 3, 4}, {200, 3}},
        {CurveModel::Quadratic, doses, {20, 5, 0.005f}},
        {CurveModel::SaturatingExponential, doses, {20, 5000, 0.003f}},
        {CurveModel::SingleExponential, decay, {0.3f, 2000, 50}},
        {CurveModel::DoubleExponential, decay, {50, 2000, 0.5f, 500, 0.05f}},
        {CurveModel::StretchedExponential, decay, {2600, 2500, 0.3f, 0.6f}},
        {CurveModel::Gauss, {4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 10.5f}, {500, 1.5f, 7.2f}},
    };
    std::set<int> ends;
    for (const Family& family : families) {
        std::vector<Curve> curves;
        for (int c = 0; c < 60; ++c) {
            Curve curve = noisy(family.model, family.xs, family.truth, 0.05f * float(c % 4), rng);
            if (family.model == CurveModel::Gauss) curve.start = {400, 2.0f, 7.0f};
            switch (c % 10) {
                case 1:  // exact: no noise, unit weights
                    std::fill(curve.sigma.begin(), curve.sigma.end(), 1.0f);
                    for (std::size_t i = 0; i < curve.x.size(); ++i)
                        curve.y[i] = modelFunction(family.model)(curve.x[i], family.truth.data(), nullptr);
                    break;
                case 2:
                    curve.sigma[1] = 0.0f;
                    break;
                case 3:
                    curve.y[2] = kNaN;
                    break;
                case 4:
                    curve.y[0] = kInf;
                    break;
                case 5:
                    for (float& v : curve.y) v *= 1e30f;
                    break;
                case 6:
                    curve.start.assign(std::size_t(parameterCount(family.model)), 0.0f);
                    break;
                default:
                    break;
            }
            curves.push_back(curve);
        }
        expectAsLmFitter(family.model, curves, ends);
        // A loose tolerance and a short iteration limit end fits elsewhere.
        expectAsLmFitter(family.model, curves, ends, 0.2f, 6);
    }
    // One point, fewer than the parameters; and a value that names no model.
    std::vector<Curve> single(9, Curve{{3.0f}, {10.0f}, {1.0f}, {}});
    expectAsLmFitter(CurveModel::SaturatingExponential, single, ends);
    expectAsLmFitter(CurveModel(3), single, ends);
    // Every way: converged, converged after lambda grew to infinity, every
    // failure code that can occur, no model.
    EXPECT_EQ(ends, (std::set<int>{-4096, -802, -546, -290, -1, 0, 1}));
}

// End lets every fit under way finish, each curve reported once; Stop ends
// at once and reports nothing that is still under way.
TEST_P(LmLaneFitterTest, EndFinishesAndStopDrops) {
    std::mt19937 rng(9);
    std::vector<Curve> curves;
    for (int c = 0; c < 21; ++c) curves.push_back(noisy(CurveModel::SaturatingExponential, {100, 200, 300, 400, 500}, {20, 5000, 0.003f}, 0.05f, rng));
    LmLaneFitter fitter(5);
    ListFeed all(curves);
    EXPECT_EQ(fitter.fitAll(CurveModel::SaturatingExponential, all), LaneRunEnd::Completed);
    EXPECT_EQ(std::count(all.taken.begin(), all.taken.end(), 1), 21);

    ListFeed stopped(curves, 12);
    EXPECT_EQ(fitter.fitAll(CurveModel::SaturatingExponential, stopped), LaneRunEnd::Stopped);
    const auto reported = std::count(stopped.taken.begin(), stopped.taken.end(), 1);
    EXPECT_LT(reported, 12);  // the fits under way were dropped
    EXPECT_EQ(std::count(stopped.taken.begin() + 12, stopped.taken.end(), 1), 0);
    // The fitter starts afresh after a stop.
    ListFeed again(curves);
    EXPECT_EQ(fitter.fitAll(CurveModel::SaturatingExponential, again), LaneRunEnd::Completed);
    for (std::size_t c = 0; c < curves.size(); ++c)
        EXPECT_EQ(bits(again.results[c].chiSquare), bits(all.results[c].chiSquare)) << c;
}

TEST(LmLaneFitter, AllocatesNothingPerFit) {
    std::mt19937 rng(2);
    std::vector<Curve> curves;
    for (int c = 0; c < 200; ++c) {
        std::vector<float> decay;
        for (int j = 0; j < 20; ++j) decay.push_back(float(j) + 0.5f);
        curves.push_back(noisy(CurveModel::DoubleExponential, decay, {50, 2000, 0.5f, 500, 0.05f}, 0.05f, rng));
    }
    LmLaneFitter fitter(20);
    ListFeed feed(curves);
    startCountingAllocations();
    fitter.fitAll(CurveModel::DoubleExponential, feed);
    EXPECT_EQ(stopCountingAllocations().count, 0u);
    EXPECT_EQ(std::count(feed.taken.begin(), feed.taken.end(), 1), 200);
}

}  // namespace
