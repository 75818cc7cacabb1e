// The age models against optima found independently: the models'
// likelihoods written down again in long double (independent_likelihoods.h)
// and maximised with a generic simplex search (independent_optimum.h), on
// synthetic tables whose answers are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "lumikarten/dose_models/central_age_model.h"
#include "lumikarten/dose_models/finite_mixture_model.h"
#include "lumikarten/dose_models/minimum_age_model.h"
#include "tests/lumikarten/dose_models/independent_likelihoods.h"
#include "tests/lumikarten/dose_models/independent_optimum.h"

namespace {

using namespace independent;

// Checks the central age, finite mixture and minimum age fits against a simplex search on the
// independent long-double likelihoods, and against finite-difference Hessians of those likelihoods
// for the standard errors. Each test fills a Table with doses and absolute errors as parallel
// vectors of equal length, converts it with sample() through makeDoseSample, fits it, and compares
// parameters, log likelihoods and errors. Further tests pin down behaviour that needs no optimum:
// equal doses, one dose, an empty sample, a fit ending on a bound, row order, rows that cannot
// enter, thread count and cancellation.
struct Table {
    std::vector<double> doses, errors;
    DoseSample sample() const { return makeDoseSample(doses, errors); }
};

// --- synthetic tables

// Log doses about ln(dose) with relative overdispersion sigma; relative
// errors from 5 to 15 %.
Table overdispersed(std::uint64_t seed, int n, double dose, double sigma) {
    // Each table gets its own seed, so the tests draw different samples.
    independent::Random random(seed);
    Table t;
    for (int i = 0; i < n; ++i) {
        const double relative = 0.05 + 0.1 * random.uniform();
        // Overdispersion and measurement error add in quadrature on the log scale: sigma 0.25 with
        // a relative error of 0.1 gives a total scatter of √(0.0625 + 0.01) ≈ 0.269.
        const double z = std::log(dose) + std::hypot(sigma, relative) * random.normal();
        t.doses.push_back(std::exp(z));
        // The absolute error is the relative error times the drawn dose, so error / dose gives
        // back `relative`.
        t.errors.push_back(relative * std::exp(z));
    }
    return t;
}

// A partially bleached sample: with probability p the minimum log dose γ,
// else a normal N(μ, σ²) truncated below at γ; scattered with the relative
// error and σ_b.
Table partiallyBleached(std::uint64_t seed, int n, double gamma, double mu, double sigma, double p,
                        double sigmaB) {
    independent::Random random(seed);
    Table t;
    for (int i = 0; i < n; ++i) {
        const double relative = 0.05 + 0.05 * random.uniform();
        double theta = gamma;
        // uniform() ≥ p happens with probability 1 − p, which leaves the point mass at γ with
        // probability p.
        if (random.uniform() >= p) {
            // Rejection sampling keeps only θ ≥ γ. The expected number of draws is one over the
            // normal tail above γ, so two when μ = γ.
            do theta = mu + sigma * random.normal();
            while (theta < gamma);
        }
        // The scatter is applied to the true log dose θ, not to γ, so both parts of the mixture
        // are blurred alike.
        const double z = theta + std::hypot(relative, sigmaB) * random.normal();
        t.doses.push_back(std::exp(z));
        t.errors.push_back(relative * std::exp(z));
    }
    return t;
}

// --- central age model

TEST(CentralAgeModel, AgreesWithTheIndependentOptimumAndItsCurvature) {
    // The name labels the failures of each case through SCOPED_TRACE.
    struct Case {
        const char* name;
        Table table;
    };
    // Twelve equal doses with 10 % errors have no spread beyond their errors, so the optimum lies
    // at σ = 0.
    Table equal;
    equal.doses.assign(12, 42.0);
    equal.errors.assign(12, 4.2);
    // Three regimes: clear overdispersion, a spread small next to the 5–15 % errors, and none at
    // all.
    const Case cases[] = {{"overdispersed", overdispersed(1, 60, 50.0, 0.25)},
                          {"slight spread", overdispersed(2, 25, 8.0, 0.03)},
                          {"equal doses", equal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DoseSample s = c.table.sample();
        const CentralAgeModelResult r = fitCentralAgeModel(s);
        ASSERT_TRUE(r.fitted);
        // |p[1]| folds negative σ back, so the search needs no bounds. It starts from the log dose
        // at index n / 2 with σ = 0.3 and steps of 0.1.
        const Point x = independent::nelderMead(
            [&](const Point& p) { return -camLogLikelihood(s, p[0], std::abs(p[1])); },
            {Real(s.logDoses[s.size() / 2]), 0.3L}, {0.1L, 0.1L});
        const Real delta = x[0], sigma = std::abs(x[1]);
        expectClose(r.dose, std::exp(delta), 1e-6, "dose");
        // Once the independent optimum falls below 1e-7, a relative comparison is meaningless, so
        // the model must report σ as exactly zero.
        if (sigma > 1e-7)
            expectClose(r.sigma, sigma, 1e-6, "sigma");
        else
            EXPECT_EQ(r.sigma, 0.0);
        expectClose(r.logLikelihood, camLogLikelihood(s, delta, sigma), 1e-12, "L");
        // Besides matching, the model's maximum may fall short of the independent one by at most
        // 1e-9.
        EXPECT_GE(r.logLikelihood, double(camLogLikelihood(s, delta, sigma)) - 1e-9);

        // Standard errors from a difference Hessian of the long-double likelihood.
        const Real h = 1e-4L, d = r.logDose, sg = r.sigma;
        const auto l = [&](Real a, Real b) { return camLogLikelihood(s, a, b); };
        // The second central difference gives −∂²L/∂δ², the observed information of δ.
        const Real idd = -(l(d + h, sg) - 2 * l(d, sg) + l(d - h, sg)) / (h * h);
        // At σ = 0 a step of −h would leave the range of σ, so only the δ direction is used there.
        if (r.sigma > 0) {
            const Real iss = -(l(d, sg + h) - 2 * l(d, sg) + l(d, sg - h)) / (h * h);
            // The mixed partial comes from the four-point formula with steps ±h in both
            // parameters.
            const Real ids =
                -(l(d + h, sg + h) - l(d + h, sg - h) - l(d - h, sg + h) + l(d - h, sg - h)) /
                (4 * h * h);
            // The diagonal of the inverse of the 2×2 information is iss / det for δ and idd / det
            // for σ.
            const Real det = idd * iss - ids * ids;
            expectClose(r.logDoseError, std::sqrt(iss / det), 1e-5, "se(delta)");
            expectClose(r.sigmaError, std::sqrt(idd / det), 1e-5, "se(sigma)");
            // The overdispersion in dose units is σ times the central dose, for example 0.25 × 50
            // = 12.5.
            expectClose(r.overdispersionDose, Real(r.sigma) * r.dose, 1e-15, "od");
        } else {
            // With σ held at zero the variance of δ is 1 / idd, and σ has no error from the
            // curvature.
            expectClose(r.logDoseError, 1 / std::sqrt(idd), 1e-5, "se(delta) at sigma 0");
            EXPECT_TRUE(std::isnan(r.sigmaError));
        }
    }
}

TEST(CentralAgeModel, EqualDosesAndASingleDoseGiveThatDoseWithoutOverdispersion) {
    // Nine doses of 42 with 4.2 errors each carry a log error of 0.1. The weighted mean is ln 42
    // and the error is 42 × 0.1 / √9 = 1.4.
    const CentralAgeModelResult equal = fitCentralAgeModel(
        makeDoseSample(std::vector<double>(9, 42.0), std::vector<double>(9, 4.2)));
    EXPECT_NEAR(equal.dose, 42.0, 1e-13);
    EXPECT_EQ(equal.sigma, 0.0);
    EXPECT_NEAR(equal.doseError, 42.0 * 0.1 / 3.0, 1e-13);  // σ_i / √n

    // With one dose, se(δ) = 2 / 17, and scaled back by the dose 17 that gives the error 2.
    const CentralAgeModelResult single =
        fitCentralAgeModel(makeDoseSample(std::vector<double>{17.0}, std::vector<double>{2.0}));
    EXPECT_EQ(single.n, 1u);
    EXPECT_NEAR(single.dose, 17.0, 1e-13);
    EXPECT_NEAR(single.doseError, 2.0, 1e-13);
    EXPECT_EQ(single.sigma, 0.0);

    // An empty sample has nothing to fit and is reported as not fitted.
    EXPECT_FALSE(fitCentralAgeModel(makeDoseSample({}, {})).fitted);
}

// --- finite mixture model

TEST(FiniteMixtureModel, TwoPopulationsRecoveredAtTheIndependentOptimumAndChosenByBic) {
    // 32 doses near 20 and 48 near 60, so the lower population's true proportion is 32 / 80 = 0.4.
    Table t = overdispersed(3, 32, 20.0, 0.1);
    const Table upper = overdispersed(4, 48, 60.0, 0.1);
    t.doses.insert(t.doses.end(), upper.doses.begin(), upper.doses.end());
    t.errors.insert(t.errors.end(), upper.errors.begin(), upper.errors.end());
    const DoseSample s = t.sample();
    // 0.1 is σ_b, the same value the independent likelihood receives as 0.1L below.
    const FiniteMixtureResult r = fitFiniteMixtures(s, 0.1);
    // One fit for each K from 1 to 5.
    ASSERT_EQ(r.byK.size(), 5u);
    EXPECT_EQ(r.bestK, 2);
    const MixtureFit& two = *r.withK(2);
    ASSERT_EQ(two.components.size(), 2u);
    // Components come ordered by dose. Each must lie within three of its own standard errors of
    // the dose it was drawn around.
    EXPECT_NEAR(two.components[0].dose, 20.0, 3 * two.components[0].doseError);
    EXPECT_NEAR(two.components[1].dose, 60.0, 3 * two.components[1].doseError);
    EXPECT_NEAR(two.components[0].proportion, 0.4, 0.05);

    // π1 = 1 / (1 + e^−a): the search needs no bounds.
    const Point x = independent::nelderMead(
        [&](const Point& p) {
            const Real pi1 = 1 / (1 + std::exp(-p[2]));
            return -fmmLogLikelihood(s, 0.1L, {p[0], p[1]}, {pi1, 1 - pi1});
        },
        {std::log(25.0L), std::log(50.0L), 0}, {0.1L, 0.1L, 0.5L});
    const Real pi1 = 1 / (1 + std::exp(-x[2]));
    expectClose(two.components[0].dose, std::exp(x[0]), 1e-6, "dose 1");
    expectClose(two.components[1].dose, std::exp(x[1]), 1e-6, "dose 2");
    expectClose(two.components[0].proportion, pi1, 1e-6, "proportion 1");
    expectClose(two.logLikelihood, fmmLogLikelihood(s, 0.1L, {x[0], x[1]}, {pi1, 1 - pi1}), 1e-12,
                "L");
    // K = 2 has three free parameters, two log doses and one proportion. With n = 80 the penalty
    // is 3 ln 80 ≈ 13.15.
    expectClose(two.bic, -2 * Real(two.logLikelihood) + 3 * std::log(Real(s.size())), 1e-15, "BIC");

    // Standard errors from a difference Hessian of the long-double likelihood
    // in (μ1, μ2, π1).
    const Point at{two.components[0].logDose, two.components[1].logDose,
                   two.components[0].proportion};
    // p is taken by value, so each shifted copy leaves `at` untouched.
    const auto l = [&](Point p) {
        return fmmLogLikelihood(s, 0.1L, {p[0], p[1]}, {p[2], 1 - p[2]});
    };
    const Real h = 1e-4L;
    Real info[3][3];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const auto shifted = [&](Real da, Real db) {
                Point p = at;
                p[a] += da;
                p[b] += db;
                return l(p);
            };
            // For a == b the two mixed terms cancel, and the formula becomes a second difference
            // with step 2h: (L(+2h) − 2L + L(−2h)) / 4h².
            info[a][b] =
                -(shifted(h, h) - shifted(h, -h) - shifted(-h, h) + shifted(-h, -h)) / (4 * h * h);
        }
    // The (1,1) element of the inverse by cofactors.
    const Real det = info[0][0] * (info[1][1] * info[2][2] - info[1][2] * info[2][1]) -
                     info[0][1] * (info[1][0] * info[2][2] - info[1][2] * info[2][0]) +
                     info[0][2] * (info[1][0] * info[2][1] - info[1][1] * info[2][0]);
    // Cofactor (0,0) over the determinant gives the variance of μ1; cofactor (2,2) over it, in the
    // next line, gives the variance of π1.
    const Real var0 = (info[1][1] * info[2][2] - info[1][2] * info[2][1]) / det;
    const Real varPi = (info[0][0] * info[1][1] - info[0][1] * info[1][0]) / det;
    expectClose(two.components[0].logDoseError, std::sqrt(var0), 1e-4, "se(mu1)");
    expectClose(two.components[0].proportionError, std::sqrt(varPi), 1e-4, "se(pi1)");
    // π2 = 1 − π1, so its error equals that of π1.
    expectClose(two.components[1].proportionError, std::sqrt(varPi), 1e-4, "se(pi2)");

    // More components never fit worse.
    for (int k = 2; k <= 5; ++k)
        EXPECT_GE(r.withK(k)->logLikelihood, r.withK(k - 1)->logLikelihood - 1e-9) << k;
}

TEST(FiniteMixtureModel, OnePopulationIsTheWeightedMeanAndChosenByBic) {
    const DoseSample s = overdispersed(5, 40, 30.0, 0.1).sample();
    const FiniteMixtureResult r = fitFiniteMixtures(s, 0.1);
    EXPECT_EQ(r.bestK, 1);
    Real sumW = 0, sumWz = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The weight is 1 / (relative² + σ_b²) with σ_b = 0.1. A relative error of 0.1 gives 1 /
        // 0.02 = 50.
        const Real w = 1 / (Real(s.relativeErrors[i]) * s.relativeErrors[i] + 0.01L);
        sumW += w;
        sumWz += w * s.logDoses[i];
    }
    const MixtureComponent& c = r.withK(1)->components.at(0);
    expectClose(c.logDose, sumWz / sumW, 1e-14, "mu");
    // The error of a weighted mean is 1 / √Σw.
    expectClose(c.logDoseError, 1 / std::sqrt(sumW), 1e-12, "se(mu)");
    EXPECT_EQ(c.proportion, 1.0);
}

// --- minimum age model

TEST(MinimumAgeModel, DensityEqualsTheIntegralOverTheTruncatedNormal) {
    // (z, s, γ, μ, σ, p): the truncated part by Simpson's rule over θ ≥ γ.
    const Real cases[][6] = {{2.5L, 0.12L, 2.3L, 2.3L, 0.4L, 0.3L},
                             {2.0L, 0.2L, 2.3L, 2.9L, 0.3L, 0.1L},
                             {3.4L, 0.05L, 2.3L, 2.6L, 0.8L, 0.6L},
                             {2.3L, 0.15L, 2.3L, 2.3L, 0.02L, 0.5L}};
    // Case 1 has μ = γ, case 2 a dose below γ, case 3 a wide σ, and case 4 a narrow σ close to a
    // point mass.
    for (const auto& c : cases) {
        const Real z = c[0], s = c[1], gamma = c[2], mu = c[3], sigma = c[4], p = c[5];
        const int steps = 200000;
        // The integral runs from γ to 14 σ above the larger of μ and γ, where the normal density
        // is negligible.
        const Real top = std::max(mu, gamma) + 14 * sigma, h = (top - gamma) / steps;
        Real integral = 0;
        for (int k = 0; k <= steps; ++k) {
            const Real theta = gamma + k * h;
            // Simpson weights 1, 4, 2, …, 4, 1 need an even number of steps, which 200000 is.
            const Real weight = k == 0 || k == steps ? 1 : (k % 2 == 1 ? 4 : 2);
            integral += weight * std::exp(logNormalDensity(z, theta, s) +
                                          logNormalDensity(theta, mu, sigma));
        }
        integral *= h / 3;
        // Dividing by the normal tail above γ normalises the density truncated below at γ.
        const Real truncated = integral / std::exp(logTail((gamma - mu) / sigma));
        const Real expected =
            std::log(p * std::exp(logNormalDensity(z, gamma, s)) + (1 - p) * truncated);
        EXPECT_NEAR(double(mamLogDensity(z, s, gamma, mu, sigma, p)), double(expected), 1e-9);
        // The model's own likelihood on a one-dose sample with σ_b = s.
        const DoseSample one = makeDoseSample(std::vector<double>{std::exp(double(z))},
                                              std::vector<double>{1e-9 * std::exp(double(z))});
        EXPECT_NEAR(minimumAgeLogLikelihood(one, double(s), double(gamma), double(mu),
                                            double(sigma), double(p)),
                    double(expected), 1e-8);
    }
}

TEST(MinimumAgeModel, PartiallyBleachedSamplesAtTheIndependentOptimum) {
    struct Case {
        const char* name;
        int parameters;
        Table table;
    };
    // γ = ln 10, so the minimum dose to recover is 10.
    const double gamma = std::log(10.0), sigmaB = 0.1;
    // MAM-3 is drawn with μ = γ, the shape that model assumes. MAM-4 is drawn with μ = ln 25,
    // above γ.
    const Case cases[] = {
        {"MAM-3", 3, partiallyBleached(6, 120, gamma, gamma, 0.5, 0.3, sigmaB)},
        {"MAM-4", 4, partiallyBleached(7, 150, gamma, std::log(25.0), 0.3, 0.25, sigmaB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DoseSample s = c.table.sample();
        const MinimumAgeModelResult r = fitMinimumAgeModel(s, c.parameters, sigmaB);
        ASSERT_TRUE(r.fitted);
        EXPECT_FALSE(r.atBound()) << minimumAgeBoundText(r.bounds);
        // The minimum dose recovered.
        EXPECT_NEAR(r.dose, 10.0, 3 * r.doseError);
        EXPECT_GT(r.doseError, 0.0);

        const bool four = c.parameters == 4;
        // Clamping keeps p in [0, 1] while the search itself runs unbounded.
        const auto clamp01 = [](Real v) { return std::clamp<Real>(v, 0, 1); };
        const auto negativeL = [&](const Point& x) {
            // With four parameters μ = γ + |x1| keeps μ ≥ γ. With three, μ is tied to γ.
            const Real mu = four ? x[0] + std::abs(x[1]) : x[0];
            return -mamLogLikelihood(s, sigmaB, x[0], mu, std::abs(x[four ? 2 : 1]),
                                     clamp01(x[four ? 3 : 2]));
        };
        // Parameters are laid out as γ, then μ − γ for MAM-4, then σ, then p. γ starts at the
        // first row's log dose.
        Point start{Real(s.logDoses.front())}, scale{0.2L};
        if (four) start.push_back(1.0L), scale.push_back(0.3L);
        start.push_back(0.3L), scale.push_back(0.1L);
        start.push_back(0.5L), scale.push_back(0.1L);
        const Point x = independent::nelderMead(negativeL, start, scale);
        expectClose(r.gamma, x[0], 1e-4, "gamma");
        if (four) expectClose(r.mu, x[0] + std::abs(x[1]), 1e-4, "mu");
        expectClose(r.sigma, std::abs(x[four ? 2 : 1]), 1e-4, "sigma");
        expectClose(r.p, clamp01(x[four ? 3 : 2]), 1e-4, "p");
        expectClose(r.logLikelihood, -negativeL(x), 1e-9, "L");
        EXPECT_GE(r.logLikelihood, double(-negativeL(x)) - 1e-7);

        // The error of γ: (H⁻¹)₀₀ of a difference Hessian of the long-double
        // likelihood, by solving H y = e₀ with Gaussian elimination.
        const std::size_t m = four ? 4 : 3;
        // The Hessian point follows negativeL's layout, so the second entry is μ − γ, not μ.
        Point at{r.gamma};
        if (four) at.push_back(r.mu - r.gamma);
        at.push_back(r.sigma);
        at.push_back(r.p);
        const Real h = 1e-4L;
        // Augmented matrix: the Hessian in the first m columns and e₀ in the last.
        std::vector<std::vector<Real>> a(m, std::vector<Real>(m + 1, 0));
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < m; ++j) {
                const auto f = [&](Real di, Real dj) {
                    Point p = at;
                    p[i] += di;
                    p[j] += dj;
                    return negativeL(p);
                };
                // negativeL is already negated, so its Hessian is the information with no minus
                // sign.
                a[i][j] = (f(h, h) - f(h, -h) - f(-h, h) + f(-h, -h)) / (4 * h * h);
            }
            a[i][m] = i == 0 ? 1 : 0;
        }
        // Forward elimination without pivoting needs nonzero pivots, which a positive definite
        // Hessian at a maximum provides.
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t k = i + 1; k < m; ++k) {
                const Real factor = a[k][i] / a[i][i];
                for (std::size_t j = i; j <= m; ++j) a[k][j] -= factor * a[i][j];
            }
        std::vector<Real> y(m);
        // Back substitution. The i-- > 0 form counts from m − 1 down to 0 without unsigned
        // wraparound.
        for (std::size_t i = m; i-- > 0;) {
            Real sum = a[i][m];
            for (std::size_t j = i + 1; j < m; ++j) sum -= a[i][j] * y[j];
            y[i] = sum / a[i][i];
        }
        // y solves H y = e₀, so y[0] is (H⁻¹)₀₀, the variance of γ.
        expectClose(r.gammaError, std::sqrt(y[0]), 1e-3, "se(gamma)");
    }
}

TEST(MinimumAgeModel, AWellBleachedSampleEndsOnABoundAtTheWeightedMean) {
    // No spread beyond the errors and σ_b: the best model is one point mass,
    // reached with σ = 0 or p = 1, at the weighted mean of the log doses.
    Table t;
    // No overdispersion: each log dose scatters only by its relative error and 0.1 in quadrature.
    independent::Random random(8);
    for (int i = 0; i < 50; ++i) {
        const double relative = 0.05 + 0.05 * random.uniform();
        const double z = std::log(30.0) + std::hypot(relative, 0.1) * random.normal();
        t.doses.push_back(std::exp(z));
        t.errors.push_back(relative * std::exp(z));
    }
    const DoseSample s = t.sample();
    Real sumW = 0, sumWz = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const Real w = 1 / (Real(s.relativeErrors[i]) * s.relativeErrors[i] + 0.01L);
        sumW += w;
        sumWz += w * s.logDoses[i];
    }
    const MinimumAgeModelResult r = fitMinimumAgeModel(s, 3, 0.1);
    ASSERT_TRUE(r.fitted);
    // Either bound is accepted, since σ = 0 and p = 1 give the same point mass.
    EXPECT_TRUE(r.bounds & (kBoundSigmaZero | kBoundProportionOne)) << r.bounds;
    expectClose(r.gamma, sumWz / sumW, 1e-6, "gamma");
    // On the bound the likelihood is that of a point mass: γ = μ at the weighted mean, σ = 0 and p
    // = 1.
    expectClose(r.logLikelihood, mamLogLikelihood(s, 0.1L, sumWz / sumW, sumWz / sumW, 0, 1), 1e-12,
                "L");
    EXPECT_FALSE(minimumAgeBoundText(r.bounds).empty());
}

// --- every model: rows in any order, rows that cannot enter left out

TEST(AgeModels, ResultsDoNotDependOnRowOrderAndLeaveOutDosesThatCannotEnter) {
    const Table t = partiallyBleached(9, 40, std::log(10.0), std::log(10.0), 0.5, 0.3, 0.1);
    Table shuffled = t;
    // Reversing and then rotating by 13 gives a permutation unlike the original order.
    std::reverse(shuffled.doses.begin(), shuffled.doses.end());
    std::reverse(shuffled.errors.begin(), shuffled.errors.end());
    std::rotate(shuffled.doses.begin(), shuffled.doses.begin() + 13, shuffled.doses.end());
    std::rotate(shuffled.errors.begin(), shuffled.errors.begin() + 13, shuffled.errors.end());
    // Dose 0, a negative dose, error 0, a negative error, not-a-number, infinity.
    for (auto [d, e] :
         {std::pair{0.0, 1.0}, {-3.0, 1.0}, {5.0, 0.0}, {5.0, -1.0}, {NAN, 1.0}, {5.0, INFINITY}}) {
        shuffled.doses.insert(shuffled.doses.begin() + 7, d);
        shuffled.errors.insert(shuffled.errors.begin() + 7, e);
    }
    const DoseSample a = t.sample(), b = shuffled.sample();
    EXPECT_EQ(a.leftOut, 0);
    // All six rows are left out, which leaves b with the same rows as a.
    EXPECT_EQ(b.leftOut, 6);
    ASSERT_EQ(b.size(), a.size());

    const CentralAgeModelResult camA = fitCentralAgeModel(a), camB = fitCentralAgeModel(b);
    // Exact equality: row order may not change the fits even in the last bit.
    EXPECT_EQ(camA.dose, camB.dose);
    EXPECT_EQ(camA.sigma, camB.sigma);
    EXPECT_EQ(camA.doseError, camB.doseError);
    for (int parameters : {3, 4}) {
        const MinimumAgeModelResult mamA = fitMinimumAgeModel(a, parameters, 0.1),
                                    mamB = fitMinimumAgeModel(b, parameters, 0.1);
        EXPECT_EQ(mamA.dose, mamB.dose) << parameters;
        EXPECT_EQ(mamA.doseError, mamB.doseError) << parameters;
        EXPECT_EQ(mamA.p, mamB.p) << parameters;
    }
    const FiniteMixtureResult fmmA = fitFiniteMixtures(a, 0.1), fmmB = fitFiniteMixtures(b, 0.1);
    EXPECT_EQ(fmmA.bestK, fmmB.bestK);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(fmmA.withK(k)->logLikelihood, fmmB.withK(k)->logLikelihood) << k;
        EXPECT_EQ(fmmA.withK(k)->components[0].dose, fmmB.withK(k)->components[0].dose) << k;
    }
}

TEST(AgeModels, ASingleDose) {
    const DoseSample s = makeDoseSample(std::vector<double>{17.0}, std::vector<double>{2.0});
    // A single dose is not enough for either minimum age model.
    EXPECT_FALSE(fitMinimumAgeModel(s, 3, 0.1).fitted);
    EXPECT_FALSE(fitMinimumAgeModel(s, 4, 0.1).fitted);
    const FiniteMixtureResult fmm = fitFiniteMixtures(s, 0.1);
    EXPECT_EQ(fmm.bestK, 1);
    EXPECT_NEAR(fmm.best()->components.at(0).dose, 17.0, 1e-13);
    // withK gives nullptr for a K that was not fitted.
    EXPECT_EQ(fmm.withK(2), nullptr);
}

}  // namespace

namespace {

// Samples of more than one block of doses are summed block by block on
// several threads: the results are the same, bit for bit, on one thread
// and on three (more blocks than threads, and a last block that is short).
TEST(AgeModels, LargeSamplesGiveTheSameResultsOnAnyNumberOfThreads) {
    // Three full blocks plus 17 rows make four blocks, the last one short, which is more blocks
    // than three threads.
    const Table t = partiallyBleached(11, int(3 * kDoseBlock + 17), std::log(10.0), std::log(20.0),
                                      0.4, 0.2, 0.1);
    const DoseSample s = t.sample();
    // The same sample is fitted under two ModelRun settings that differ only in thread count.
    ModelRun one, three;
    one.threads = 1;
    three.threads = 3;
    const MinimumAgeModelResult mamOne = fitMinimumAgeModel(s, 3, 0.1, one),
                                mamThree = fitMinimumAgeModel(s, 3, 0.1, three);
    ASSERT_TRUE(mamOne.fitted);
    // Exact equality: splitting the sums over threads must not change a bit.
    EXPECT_EQ(mamOne.logLikelihood, mamThree.logLikelihood);
    EXPECT_EQ(mamOne.dose, mamThree.dose);
    EXPECT_EQ(mamOne.doseError, mamThree.doseError);
    EXPECT_EQ(mamOne.sigma, mamThree.sigma);
    EXPECT_EQ(mamOne.p, mamThree.p);
    const FiniteMixtureResult fmmOne = fitFiniteMixtures(s, 0.1, 2, one),
                              fmmThree = fitFiniteMixtures(s, 0.1, 2, three);
    ASSERT_NE(fmmOne.withK(2), nullptr);
    ASSERT_NE(fmmThree.withK(2), nullptr);
    EXPECT_EQ(fmmOne.withK(2)->logLikelihood, fmmThree.withK(2)->logLikelihood);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(fmmOne.withK(2)->components[j].dose, fmmThree.withK(2)->components[j].dose);
        EXPECT_EQ(fmmOne.withK(2)->components[j].doseError,
                  fmmThree.withK(2)->components[j].doseError);
        EXPECT_EQ(fmmOne.withK(2)->components[j].proportion,
                  fmmThree.withK(2)->components[j].proportion);
    }
    // And the sums are those of the likelihood written down in long double.
    expectClose(mamOne.logLikelihood,
                mamLogLikelihood(s, 0.1, mamOne.gamma, mamOne.mu, mamOne.sigma, mamOne.p), 1e-12,
                "L");
}

// A cancelled run ends without results.
TEST(AgeModels, ACancelledRunFitsNothing) {
    const DoseSample s =
        partiallyBleached(12, 60, std::log(10.0), std::log(10.0), 0.5, 0.3, 0.1).sample();
    // The cancel flag is nonzero before any fit starts.
    const std::atomic<std::int32_t> cancel{1};
    ModelRun run;
    run.cancel = &cancel;
    EXPECT_FALSE(fitMinimumAgeModel(s, 3, 0.1, run).fitted);
    EXPECT_FALSE(fitMinimumAgeModel(s, 4, 0.1, run).fitted);
    const FiniteMixtureResult fmm = fitFiniteMixtures(s, 0.1, 5, run);
    // Under cancellation the mixture fit chooses no K, reported as bestK 0 with best() giving
    // nullptr.
    EXPECT_EQ(fmm.bestK, 0);
    EXPECT_EQ(fmm.best(), nullptr);
}

}  // namespace
