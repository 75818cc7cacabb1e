#include "lumikarten/fit/curve_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct ModelCase {
    CurveModel model;
    int m;
    std::vector<float> start;
    std::vector<std::string> names;
};

const std::vector<ModelCase>& catalogue() {
    static const std::vector<ModelCase> cases = {
        {CurveModel::Linear, 2, {10, 10},
         {"Parameter c (Lineares Modell)", "Parameter m (Lineares Modell)"}},
        {CurveModel::SaturatingExponential, 3, {0, 10000, 0.0001f},
         {"Parameter c (Sättingungs-Modell)", "Parameter L (Sättingungs-Modell)",
          "Parameter a (Sättingungs-Modell)"}},
        {CurveModel::Quadratic, 3, {0, 10, 0.5f},
         {"Parameter c (Quadratisches Modell)", "Parameter b (Quadratisches Modell)",
          "Parameter a (Quadratisches Modell)"}},
        {CurveModel::SingleExponential, 3, {0.1f, 10, 1},
         {"Parameter I0 (Einfach-exponentielles Modell)",
          "Parameter I (Einfach-exponentielles Modell)",
          "Parameter a (Einfach-exponentielles Modell)"}},
        {CurveModel::DoubleExponential, 5, {1, 10, 0.1f, 10, 0.01f},
         {"Parameter I0 (Doppelt-exponentielles Modell)",
          "Parameter If (Doppelt-exponentielles Modell)",
          "Parameter af (Doppelt-exponentielles Modell)",
          "Parameter Is (Doppelt-exponentielles Modell)",
          "Parameter as (Doppelt-exponentielles Modell)"}},
        {CurveModel::StretchedExponential, 4, {10, 9.9f, 0.01f, 0.02f},
         {"Parameter I0 (Gestreckt-exponentielles Modell)",
          "Parameter I (Gestreckt-exponentielles Modell)",
          "Parameter a1 (Gestreckt-exponentielles Modell)",
          "Parameter a2 (Gestreckt-exponentielles Modell)"}},
        {CurveModel::Gauss, 3, {10, 10, 10},
         {"Parameter A (Gauss-Modell)", "Parameter s (Gauss-Modell)",
          "Parameter xc (Gauss-Modell)"}},
    };
    return cases;
}

bool isGrowthModel(CurveModel model) {
    return model == CurveModel::Linear || model == CurveModel::SaturatingExponential ||
           model == CurveModel::Quadratic;
}

TEST(CurveModels, CatalogueOfTheSevenModels) {
    for (const ModelCase& c : catalogue()) {
        SCOPED_TRACE(int(c.model));
        EXPECT_TRUE(isCurveModel(c.model));
        EXPECT_EQ(parameterCount(c.model), c.m);
        EXPECT_NE(modelFunction(c.model), nullptr);
        const auto start = defaultStartValues(c.model);
        EXPECT_EQ(std::vector<float>(start.begin(), start.end()), c.start);
        for (int k = 0; k < c.m; ++k) EXPECT_EQ(parameterName(c.model, k), c.names[k]);
        EXPECT_EQ(parameterName(c.model, -1), "");
        EXPECT_EQ(parameterName(c.model, c.m), "");
        EXPECT_EQ(inverseFunction(c.model) != nullptr, isGrowthModel(c.model));
    }
}

TEST(CurveModels, ValuesThatNameNoModel) {
    for (int value : {-1, 3, 4, 7, 8, 11, 1000}) {
        const auto model = CurveModel(value);
        SCOPED_TRACE(value);
        EXPECT_FALSE(isCurveModel(model));
        EXPECT_EQ(parameterCount(model), 0);
        EXPECT_EQ(modelFunction(model), nullptr);
        EXPECT_TRUE(defaultStartValues(model).empty());
        EXPECT_EQ(inverseFunction(model), nullptr);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(parameterName(model, k), "");
    }
}

TEST(CurveModels, ValuesAtHandComputedPoints) {
    struct Case {
        CurveModel model;
        float x;
        std::vector<float> a;
        double expected;
    };
    const double twoPi = 6.283185308;
    const Case cases[] = {
        {CurveModel::Linear, 3, {2, 5}, 17},
        {CurveModel::SaturatingExponential, 2, {1, 10, 0.5f}, 1 + 10 * (1 - std::exp(-1.0))},
        {CurveModel::Quadratic, 3, {1, 2, 0.5f}, 1 + 6 + 4.5},
        {CurveModel::SingleExponential, 2, {0.5f, 100, 3}, 100 * std::exp(-1.0) + 3},
        {CurveModel::DoubleExponential, 1, {5, 100, 2, 10, 0.5f},
         5 + 100 * std::exp(-2.0) + 10 * std::exp(-0.5)},
        {CurveModel::StretchedExponential, 1, {10, 4, std::log(2.0f), 2}, 10 - 4 * 0.25},
        {CurveModel::Gauss, 12, {100, 2, 10}, 100 / (2 * std::sqrt(twoPi)) * std::exp(-0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        EXPECT_NEAR(modelFunction(c.model)(c.x, c.a.data(), nullptr), c.expected,
                    1e-6 * std::fabs(c.expected));
    }
}

// Every model's derivatives against central differences of its own value.
TEST(CurveModels, DerivativesMatchFiniteDifferences) {
    struct Case {
        CurveModel model;
        std::vector<float> a;
        std::vector<float> xs;
    };
    const Case cases[] = {
        {CurveModel::Linear, {3, -2}, {0, 1.5f, 400}},
        {CurveModel::SaturatingExponential, {20, 5000, 0.003f}, {100, 300, 500}},
        {CurveModel::Quadratic, {20, 5, 0.005f}, {-3, 100, 500}},
        {CurveModel::SingleExponential, {0.3f, 2000, 50}, {0.5f, 4.5f, 19.5f}},
        {CurveModel::DoubleExponential, {50, 2000, 0.5f, 500, 0.05f}, {0.5f, 5.5f, 19.5f}},
        {CurveModel::StretchedExponential, {2000, 1900, 0.3f, 0.6f}, {0.5f, 3.5f, 19.5f}},
        {CurveModel::Gauss, {1000, 4, 20}, {12, 19, 26}},
    };
    for (const Case& c : cases) {
        const ModelFunction f = modelFunction(c.model);
        const int m = parameterCount(c.model);
        for (float x : c.xs) {
            float d[5];
            const float value = f(x, c.a.data(), d);
            EXPECT_EQ(value, f(x, c.a.data(), nullptr));
            for (int k = 0; k < m; ++k) {
                SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " x " << x << " a"
                                                << k);
                const float h = 1e-3f * std::max(std::fabs(c.a[k]), 1e-2f);
                std::vector<float> up = c.a, down = c.a;
                up[k] += h;
                down[k] -= h;
                const double numeric =
                    (double(f(x, up.data(), nullptr)) - double(f(x, down.data(), nullptr))) /
                    (double(up[k]) - double(down[k]));
                // float rounding of f over the step, plus the step's curvature error
                const double tolerance = 1e-3 * std::fabs(d[k]) + 4e-7 * std::fabs(value) / h;
                EXPECT_NEAR(d[k], numeric, tolerance);
            }
        }
    }
}

TEST(CurveModels, InversesUndoTheGrowthModels) {
    struct Case {
        CurveModel model;
        std::vector<float> a;
        float x;
    };
    const Case cases[] = {
        {CurveModel::Linear, {20, 10}, 250},
        {CurveModel::Linear, {-5, 0.5f}, -40},
        {CurveModel::SaturatingExponential, {20, 5000, 0.003f}, 150},
        {CurveModel::SaturatingExponential, {0, 100, 0.01f}, 30},
        {CurveModel::Quadratic, {20, 5, 0.005f}, 300},
        {CurveModel::Quadratic, {0, 10, 0.5f}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " x " << c.x);
        const int m = parameterCount(c.model);
        const float y = modelFunction(c.model)(c.x, c.a.data(), nullptr);
        const InverseFunction inverse = inverseFunction(c.model);
        float d[6];
        const float x = inverse(y, c.a.data(), d);
        EXPECT_NEAR(x, c.x, 1e-4 * std::max(1.0f, std::fabs(c.x)));
        EXPECT_EQ(x, inverse(y, c.a.data(), nullptr));
        // derivatives with respect to every parameter and to y
        for (int k = 0; k <= m; ++k) {
            SCOPED_TRACE(k);
            std::vector<float> up = c.a, down = c.a;
            float yUp = y, yDown = y;
            float& pUp = k < m ? up[k] : yUp;
            float& pDown = k < m ? down[k] : yDown;
            const float h = 1e-3f * std::max(std::fabs(pUp), 1e-2f);
            pUp += h;
            pDown -= h;
            const double numeric =
                (double(inverse(yUp, up.data(), nullptr)) - double(inverse(yDown, down.data(), nullptr))) /
                (double(pUp) - double(pDown));
            EXPECT_NEAR(d[k], numeric, 2e-3 * std::fabs(d[k]) + 4e-7 * std::max(1.0f, std::fabs(x)) / h);
        }
    }
}

TEST(CurveModels, QuadraticInverseChoosesItsRoot) {
    struct Case {
        float a0, a1, a2, y;
        float expected;  // NaN: no real root
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {0, 10, 0.5f, 0, 0},                           // roots 0 and -20: the non-negative one
        {0, 10, 0.5f, 50, -10 + std::sqrt(200.0f)},    // roots 4.14 and -24.1
        {0, -10, 0.5f, -32, 4},                        // roots 16 and 4: the smaller
        {0, 10, 0.5f, -32, -4},                        // roots -4 and -16: the one nearer to 0
        {0, 10, 0.5f, -60, nan},                       // negative discriminant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a1 << " " << c.y);
        const float a[3] = {c.a0, c.a1, c.a2};
        float d[4];
        const float x = inverseFunction(CurveModel::Quadratic)(c.y, a, d);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(x));
        } else {
            EXPECT_NEAR(x, c.expected, 1e-5f);
        }
    }
}

TEST(CurveModels, InversesOutsideTheCurveAreNotFinite) {
    const float linear[2] = {5, 0};
    EXPECT_FALSE(std::isfinite(inverseFunction(CurveModel::Linear)(7, linear, nullptr)));
    const float saturating[3] = {10, 100, 0.01f};
    // (y - a0)/a1 = 1: the plateau itself; > 1: above it
    EXPECT_FALSE(std::isfinite(inverseFunction(CurveModel::SaturatingExponential)(110, saturating, nullptr)));
    EXPECT_TRUE(std::isnan(inverseFunction(CurveModel::SaturatingExponential)(150, saturating, nullptr)));
}

TEST(CurveModels, PropagateErrorAddsInQuadrature) {
    const float derivatives[4] = {1, 2, 3, 4};
    const float errors[3] = {0.5f, 0.25f, 0.1f};
    EXPECT_FLOAT_EQ(propagateError(derivatives, errors, 2, 3),
                    std::sqrt(0.25f + 0.25f + 0.09f + 64.0f));
    const float none[3] = {0, 0, 0};
    EXPECT_FLOAT_EQ(propagateError(derivatives, none, 0.5f, 3), 2.0f);
}

}  // namespace

namespace {

// A decay of 20 points at x = j + 0.5: offset + amplitude * exp(-rate * x).
std::vector<float> decay(float offset, float amplitude, float rate) {
    std::vector<float> y;
    for (int j = 0; j < 20; ++j) y.push_back(offset + amplitude * std::exp(-rate * (j + 0.5f)));
    return y;
}

}  // namespace

// The stretched exponential starts from its curve: the offset of the last
// quarter, the amplitude above it at the first point, the rate of its
// half-life and exponent 1; other models keep their fixed start.
TEST(CurveModels, StretchedExponentialStartComesFromTheCurve) {
    std::vector<float> x;
    for (int j = 0; j < 20; ++j) x.push_back(j + 0.5f);
    struct Case {
        const char* what;
        std::vector<float> y;
        float offset, amplitude, rate;  // expected a0 - a1, a1, a2
        float rateTolerance;
    };
    const Case cases[] = {
        // Half-life ln 2 / 0.6 = 1.16 s: the level is crossed between x = 1.5
        // and 2.5, read linearly between them (1.20 s); the tail's mean lies
        // 0.08 above the true offset.
        {"decay", decay(50, 2000, 0.6f), 50.08f, 2000 * std::exp(-0.3f) - 0.08f, 0.6f, 0.03f},
        // A rising curve has a negative amplitude and the same rate.
        {"rise", decay(2000, -1500, 0.6f), 1999.94f, -1500 * std::exp(-0.3f) + 0.06f, 0.6f, 0.03f},
        // Four points: the offset is the last one, the level of 60 is met at
        // the second point, one second after the first.
        {"four points", std::vector<float>{100, 60, 55, 20}, 20, 80, std::log(2.0f), 1e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t n = c.y.size();
        const std::array<float, 4> a = stretchedExponentialStart(x.data(), c.y.data(), int(n));
        EXPECT_NEAR(a[0] - a[1], c.offset, 0.2f);
        EXPECT_NEAR(a[1], c.amplitude, 0.2f);
        EXPECT_NEAR(a[2], c.rate, c.rateTolerance);
        EXPECT_EQ(a[3], 1.0f);
        float viaCatalogue[4];
        startValuesFor(CurveModel::StretchedExponential, x.data(), c.y.data(), int(n), viaCatalogue);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), viaCatalogue));
    }

    // Curves without an estimate get the fixed start.
    const std::vector<float> fixed{10, 9.9f, 0.01f, 0.02f};
    const float nan = std::nanf("");
    const std::vector<float> backwards{5, 4, 3, 2, 1};
    const struct {
        const char* what;
        std::vector<float> y;
        const float* x;
    } refused[] = {
        {"one point", {100}, x.data()},
        {"flat", {70, 80, 60, 70}, x.data()},
        {"not a number", {100, nan, 50, 40}, x.data()},
        {"infinite", {INFINITY, 80, 50, 40}, x.data()},
        {"x not increasing", {100, 80, 50, 40, 30}, backwards.data()},
    };
    for (const auto& r : refused) {
        const std::array<float, 4> a = stretchedExponentialStart(r.x, r.y.data(), int(r.y.size()));
        EXPECT_TRUE(std::equal(a.begin(), a.end(), fixed.begin())) << r.what;
    }

    // Every other model: its default start vector, whatever the points.
    for (const CurveModel model : {CurveModel::DoubleExponential, CurveModel::SaturatingExponential}) {
        const std::vector<float> y = decay(50, 2000, 0.3f);
        float start[kMaxCurveParameters];
        startValuesFor(model, x.data(), y.data(), 20, start);
        const auto defaults = defaultStartValues(model);
        EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), start)) << int(model);
        EXPECT_FALSE(startsFromCurve(model));
    }
    EXPECT_TRUE(startsFromCurve(CurveModel::StretchedExponential));
}
