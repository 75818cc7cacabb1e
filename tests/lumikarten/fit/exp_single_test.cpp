#include "lumikarten/fit/exp_single.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "lumikarten/fit/curve_model_kernels.h"

namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// exp(x) rounded once from double precision: the correctly rounded result
// except in the rare cases where the double value itself lies within its own
// rounding error of a rounding boundary.
float reference(float x) { return float(std::exp(double(x))); }

TEST(ExpSingleTest, TableHoldsPowersOfTwo) {
    using namespace exp_single_detail;
    for (int i = 0; i < kN; ++i) {
        const std::uint64_t expected =
            std::bit_cast<std::uint64_t>(std::exp2(double(i) / kN)) - (std::uint64_t(i) << (52 - kTableBits));
        EXPECT_EQ(kTable[i], expected) << i;
    }
}

// Floats from -104 to 89 (where the result is neither 0 nor infinity),
// every 257th bit pattern, about 8 million values spread over every binade,
// against the double-precision exp: never more than one unit in the last
// place apart, and almost always equal.
TEST(ExpSingleTest, AccurateOverTheWholeFiniteRange) {
    long total = 0;
    long differ = 0;
    const auto check = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t b = from; b < to; b += 257) {
            const float x = std::bit_cast<float>(b);
            const float got = expSingle(x);
            const float want = reference(x);
            ++total;
            if (bits(got) == bits(want)) continue;
            ++differ;
            ASSERT_LE(std::fabs(double(got) - double(want)),
                      double(std::nextafter(want, INFINITY) - want))
                << "x = " << x;
        }
    };
    check(0u, bits(89.0f));            // 0 ... 89
    check(bits(-0.0f), bits(-104.0f));  // -0 ... -104
    EXPECT_GT(total, 8'000'000);
    EXPECT_LT(double(differ) / double(total), 1e-3);
}

TEST(ExpSingleTest, EdgesOfTheRange) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f},          {-0.0f, 1.0f},           {1.0f, reference(1.0f)},
        {88.72f, reference(88.72f)}, {88.73f, inf},     {1000.0f, inf},
        {inf, inf},            {-103.9f, reference(-103.9f)}, {-104.0f, 0.0f},
        {-1000.0f, 0.0f},      {-inf, 0.0f},            {1e-30f, 1.0f},
        {-87.5f, reference(-87.5f)},  // subnormal result
    };
    for (const Case& c : cases) EXPECT_EQ(bits(expSingle(c.x)), bits(c.expected)) << c.x;
    EXPECT_TRUE(std::isnan(expSingle(std::numeric_limits<float>::quiet_NaN())));
}

// The fitter evaluates four points at once; each lane must be the one-point
// result bit for bit, for exp itself and for every model's values and
// derivatives (including arguments that are not numbers or overflow).
template <CurveModel M>
void expectLanesMatchScalar(const std::vector<float>& xs, const float* a) {
    constexpr int m = ModelKernel<M>::m;
    for (std::size_t i = 0; i + 4 <= xs.size(); i += 4) {
        const Float4 x4 = {xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
        Float4 t4[kMaxTerms] = {};
        Float4 d4[m];
        const Float4 f4 = ModelKernel<M>::terms(x4, a, t4);
        ModelKernel<M>::derivatives(x4, a, t4, d4);
        for (int lane = 0; lane < 4; ++lane) {
            float d[m];
            const float f = ModelKernel<M>::evaluate(xs[i + std::size_t(lane)], a, d);
            ASSERT_EQ(bits(f4[lane]), bits(f)) << int(M) << " x = " << xs[i + std::size_t(lane)];
            for (int j = 0; j < m; ++j) ASSERT_EQ(bits(d4[j][lane]), bits(d[j])) << int(M) << " d" << j;
        }
    }
}

// 400 000 arguments of every size exp meets (-120 … 100), the special values,
// padded with 1 to a multiple of `lanes`.
std::vector<float> expArguments(std::mt19937& rng, std::size_t lanes) {
    std::uniform_real_distribution<float> wide(-120.0f, 100.0f);
    std::vector<float> xs;
    for (int i = 0; i < 400'000; ++i) xs.push_back(wide(rng));
    const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 88.73f, -104.0f, 1e-30f};
    xs.insert(xs.end(), std::begin(specials), std::end(specials));
    while (xs.size() % lanes != 0) xs.push_back(1.0f);
    return xs;
}

TEST(ExpSingleTest, FourLanesEqualOneValue) {
    std::mt19937 rng(7);
    const std::vector<float> xs = expArguments(rng, 4);
    for (std::size_t i = 0; i < xs.size(); i += 4) {
        const Float4 e = expSingle(Float4{xs[i], xs[i + 1], xs[i + 2], xs[i + 3]});
        for (int lane = 0; lane < 4; ++lane) {
            ASSERT_EQ(bits(e[lane]), bits(expSingle(xs[i + std::size_t(lane)]))) << xs[i + std::size_t(lane)];
        }
    }

    // Model points: decay times, growth doses, histogram bins.
    std::vector<float> points;
    std::uniform_real_distribution<float> time(0.0f, 600.0f);
    for (int i = 0; i < 4000; ++i) points.push_back(time(rng));
    const float line[] = {3.0f, -0.5f};
    const float saturating[] = {20.0f, 5000.0f, 0.003f};
    const float quadratic[] = {20.0f, 5.0f, 0.005f};
    const float single[] = {0.3f, 2000.0f, 50.0f};
    const float twoComponents[] = {50.0f, 2000.0f, 0.5f, 500.0f, 0.05f};
    const float stretched[] = {2000.0f, 1500.0f, 0.3f, 0.6f};
    const float gauss[] = {1000.0f, 40.0f, 300.0f};
    const float runaway[] = {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 1e-30f, -3.0f};
    expectLanesMatchScalar<CurveModel::Linear>(points, line);
    expectLanesMatchScalar<CurveModel::SaturatingExponential>(points, saturating);
    expectLanesMatchScalar<CurveModel::Quadratic>(points, quadratic);
    expectLanesMatchScalar<CurveModel::SingleExponential>(points, single);
    expectLanesMatchScalar<CurveModel::DoubleExponential>(points, twoComponents);
    expectLanesMatchScalar<CurveModel::StretchedExponential>(points, stretched);
    expectLanesMatchScalar<CurveModel::Gauss>(points, gauss);
    expectLanesMatchScalar<CurveModel::DoubleExponential>(points, runaway);
    expectLanesMatchScalar<CurveModel::SaturatingExponential>(points, runaway);
}

// The lane fitter evaluates one point of each of eight fits, every lane with
// its own parameters: each lane must again be the one-point result.
template <CurveModel M>
void expectEightFitsMatchScalar(const std::vector<float>& xs, const std::vector<std::vector<float>>& as) {
    constexpr int m = ModelKernel<M>::m;
    for (std::size_t i = 0; i + 8 <= xs.size(); i += 8) {
        Float8 x8;
        Float8 a8[m];
        for (int lane = 0; lane < 8; ++lane) {
            x8[lane] = xs[i + std::size_t(lane)];
            const std::vector<float>& a = as[(i / 8 + std::size_t(lane)) % as.size()];
            for (int j = 0; j < m; ++j) a8[j][lane] = a[std::size_t(j)];
        }
        Float8 t8[kMaxTerms] = {};
        Float8 d8[m];
        const Float8 f8 = ModelKernel<M>::terms(x8, a8, t8);
        ModelKernel<M>::derivatives(x8, a8, t8, d8);
        for (int lane = 0; lane < 8; ++lane) {
            const std::vector<float>& a = as[(i / 8 + std::size_t(lane)) % as.size()];
            float d[m];
            const float f = ModelKernel<M>::evaluate(x8[lane], a.data(), d);
            ASSERT_EQ(bits(f8[lane]), bits(f)) << int(M) << " x = " << x8[lane];
            for (int j = 0; j < m; ++j) ASSERT_EQ(bits(d8[j][lane]), bits(d[j])) << int(M) << " d" << j;
        }
    }
}

TEST(ExpSingleTest, EightLanesEqualOneValue) {
    std::mt19937 rng(8);
    const std::vector<float> xs = expArguments(rng, 8);
    for (std::size_t i = 0; i < xs.size(); i += 8) {
        Float8 x8;
        for (int lane = 0; lane < 8; ++lane) x8[lane] = xs[i + std::size_t(lane)];
        const Float8 e = expSingle(x8);
        for (int lane = 0; lane < 8; ++lane)
            ASSERT_EQ(bits(e[lane]), bits(expSingle(x8[lane]))) << x8[lane];
    }

    std::vector<float> points;
    std::uniform_real_distribution<float> time(0.0f, 600.0f);
    for (int i = 0; i < 4000; ++i) points.push_back(time(rng));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    expectEightFitsMatchScalar<CurveModel::Linear>(points, {{3.0f, -0.5f}, {1e30f, 1e30f}, {nan, 2.0f}});
    expectEightFitsMatchScalar<CurveModel::SaturatingExponential>(
        points, {{20.0f, 5000.0f, 0.003f}, {1e30f, -1e30f, nan}, {0.0f, 1.0f, -3.0f}});
    expectEightFitsMatchScalar<CurveModel::Quadratic>(points, {{20.0f, 5.0f, 0.005f}, {-1.0f, 1e20f, 1e30f}});
    expectEightFitsMatchScalar<CurveModel::SingleExponential>(points, {{0.3f, 2000.0f, 50.0f}, {-3.0f, 1e-30f, nan}});
    expectEightFitsMatchScalar<CurveModel::DoubleExponential>(
        points, {{50.0f, 2000.0f, 0.5f, 500.0f, 0.05f}, {1e30f, -1e30f, nan, 1e-30f, -3.0f}, {0, 1, 2, 3, 4}});
    expectEightFitsMatchScalar<CurveModel::StretchedExponential>(
        points, {{2000.0f, 1500.0f, 0.3f, 0.6f}, {1.0f, 2.0f, -0.1f, 2.5f}});
    expectEightFitsMatchScalar<CurveModel::Gauss>(points, {{1000.0f, 40.0f, 300.0f}, {1.0f, 0.0f, 5.0f}});
}

}  // namespace
