// The age models on published example dose distributions (data/README.md
// names the sources): every model at the optimum of its likelihood found
// independently (independent_likelihoods.h maximised by the simplex search of
// independent_optimum.h), and the results published for the sample CA1
// reproduced to the digits they were published with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "lumikarten/dose_models/central_age_model.h"
#include "lumikarten/dose_models/dose_table.h"
#include "lumikarten/dose_models/finite_mixture_model.h"
#include "lumikarten/dose_models/minimum_age_model.h"
#include "tests/lumikarten/dose_models/independent_likelihoods.h"
#include "tests/lumikarten/dose_models/independent_optimum.h"

namespace {

using namespace independent;

DoseSample publishedSample(const std::string& file, std::size_t rows) {
    DoseTable table;
    std::string error;
    EXPECT_TRUE(
        readDoseTableFile(std::string(LK_TEST_DATA_DIR) + "/" + file, "", "", table, &error))
        << error;
    EXPECT_EQ(table.doses.size(), rows) << file;
    const DoseSample sample = makeDoseSample(table.doses, table.errors);
    EXPECT_EQ(sample.leftOut, 0) << file;
    return sample;
}

// The published distributions with the settings the models are run with:
// σ_b of the minimum age models and the numbers of mixture components whose
// optimum is a proper maximum (more components than the data show end with
// two of them on one dose or a proportion of 0, where the doses are not
// determined). CA1 with the σ_b its results were published with; BT998
// (8 % overdispersion) with σ_b 0.2 for the minimum age models, which then
// end on the bound σ = 0, and 0.05 for the mixtures, which leaves two
// proper components.
struct Example {
    const char* file;
    std::size_t rows;
    double mam3SigmaB, mam4SigmaB, fmmSigmaB;
    int fmmMaximumK;
};

const Example kExamples[] = {
    {"ca1.csv", 62, 0.1, 0.2, 0.2, 3},
    {"bt998.csv", 25, 0.2, 0.2, 0.05, 2},
};

TEST(PublishedExamples, CentralAgeModelAtTheIndependentOptimum) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.file);
        const DoseSample s = publishedSample(e.file, e.rows);
        const CentralAgeModelResult r = fitCentralAgeModel(s);
        ASSERT_TRUE(r.fitted);
        const Point x =
            nelderMead([&](const Point& p) { return -camLogLikelihood(s, p[0], std::abs(p[1])); },
                       {Real(s.logDoses[s.size() / 2]), 0.3L}, {0.1L, 0.1L});
        expectClose(r.dose, std::exp(x[0]), 1e-6, "dose");
        expectClose(r.sigma, std::abs(x[1]), 1e-6, "sigma");
        EXPECT_GE(r.logLikelihood, double(camLogLikelihood(s, x[0], std::abs(x[1]))) - 1e-9);
    }
}

// The independent search for k components: log doses and the logits of the
// proportions (π_j ∝ e^{a_j}, a_k = 0) from the quantiles of the log doses
// and, as a second start, from the model's own fit; the better end wins, so
// a fit that stopped on a lower local maximum than the search finds fails.
struct MixtureOptimum {
    std::vector<Real> mu, pi;
    Real logLikelihood;
};

MixtureOptimum independentMixture(const DoseSample& s, Real sigmaB, const MixtureFit& fit) {
    const std::size_t k = std::size_t(fit.k);
    const auto unpack = [k](const Point& p) {
        MixtureOptimum m;
        m.mu.assign(p.begin(), p.begin() + k);
        Real sum = 1;
        for (std::size_t j = 0; j + 1 < k; ++j) sum += std::exp(p[k + j]);
        for (std::size_t j = 0; j + 1 < k; ++j) m.pi.push_back(std::exp(p[k + j]) / sum);
        m.pi.push_back(1 / sum);
        return m;
    };
    const auto negativeL = [&](const Point& p) {
        const MixtureOptimum m = unpack(p);
        return -fmmLogLikelihood(s, sigmaB, m.mu, m.pi);
    };
    Point quantiles, own;
    for (std::size_t j = 0; j < k; ++j)
        quantiles.push_back(s.logDoses[std::size_t((j + 0.5) * s.size() / k)]);
    for (const MixtureComponent& c : fit.components) own.push_back(c.logDose);
    for (std::size_t j = 0; j + 1 < k; ++j) {
        quantiles.push_back(0);
        own.push_back(
            std::log(Real(fit.components[j].proportion) / fit.components[k - 1].proportion));
    }
    const Point scale(2 * k - 1, 0.2L);
    Point best = nelderMead(negativeL, quantiles, scale);
    const Point fromOwn = nelderMead(negativeL, own, scale);
    if (negativeL(fromOwn) < negativeL(best)) best = fromOwn;
    MixtureOptimum m = unpack(best);
    m.logLikelihood = -negativeL(best);
    return m;
}

TEST(PublishedExamples, FiniteMixturesAtTheIndependentOptimum) {
    for (const Example& e : kExamples) {
        SCOPED_TRACE(e.file);
        const DoseSample s = publishedSample(e.file, e.rows);
        const FiniteMixtureResult r = fitFiniteMixtures(s, e.fmmSigmaB, e.fmmMaximumK);
        for (int k = 1; k <= e.fmmMaximumK; ++k) {
            SCOPED_TRACE("k = " + std::to_string(k));
            const MixtureFit* fit = r.withK(k);
            ASSERT_NE(fit, nullptr);
            ASSERT_TRUE(fit->fitted);
            const MixtureOptimum m = independentMixture(s, e.fmmSigmaB, *fit);
            // Both in ascending dose.
            std::vector<std::size_t> order(static_cast<std::size_t>(k));
            for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return m.mu[a] < m.mu[b]; });
            for (int j = 0; j < k; ++j) {
                const std::size_t o = order[std::size_t(j)];
                expectClose(fit->components[j].dose, std::exp(m.mu[o]), 1e-6, "dose");
                expectClose(fit->components[j].proportion, m.pi[o], 1e-6, "proportion");
            }
            EXPECT_GE(fit->logLikelihood, double(m.logLikelihood) - 1e-9);
            expectClose(fit->logLikelihood, m.logLikelihood, 1e-12, "L");
        }
    }
}

TEST(PublishedExamples, MinimumAgeModelsAtTheIndependentOptimum) {
    for (const Example& e : kExamples) {
        const DoseSample s = publishedSample(e.file, e.rows);
        for (const int parameters : {3, 4}) {
            SCOPED_TRACE(std::string(e.file) + ", MAM-" + std::to_string(parameters));
            const bool four = parameters == 4;
            const double sigmaB = four ? e.mam4SigmaB : e.mam3SigmaB;
            const MinimumAgeModelResult r = fitMinimumAgeModel(s, parameters, sigmaB);
            ASSERT_TRUE(r.fitted);
            // (γ, [μ − γ,] σ, p) with |·| and a clamp keeping the bounds.
            const auto negativeL = [&](const Point& x) {
                const Real mu = four ? x[0] + std::abs(x[1]) : x[0];
                return -mamLogLikelihood(s, sigmaB, x[0], mu, std::abs(x[four ? 2 : 1]),
                                         std::clamp<Real>(x[four ? 3 : 2], 0, 1));
            };
            // Starts: the lowest log dose with a spread σ and p = 0.3, and
            // the model's own estimate; the better end wins.
            Point generic{Real(s.logDoses.front())}, own{Real(r.gamma)}, scale{0.2L};
            if (four) {
                generic.push_back(1.0L), own.push_back(Real(r.mu) - r.gamma);
                scale.push_back(0.3L);
            }
            generic.push_back(0.5L), own.push_back(r.sigma), scale.push_back(0.1L);
            generic.push_back(0.3L), own.push_back(r.p), scale.push_back(0.1L);
            Point x = nelderMead(negativeL, generic, scale);
            const Point fromOwn = nelderMead(negativeL, own, scale);
            if (negativeL(fromOwn) < negativeL(x)) x = fromOwn;

            for (auto v : x) std::cerr << double(v) << " ";
            std::cerr << " L=" << double(-negativeL(x)) << "\n";
            expectClose(r.gamma, x[0], 1e-4, "gamma");
            expectClose(r.dose, std::exp(x[0]), 1e-4, "dose");
            EXPECT_GE(r.logLikelihood, double(-negativeL(x)) - 1e-7);
            expectClose(r.logLikelihood, -negativeL(x), 1e-9, "L");
            if ((r.bounds & kBoundSigmaZero) && (!four || (r.bounds & kBoundMuAtGamma))) {
                // One point mass at γ (BT998): p drops out of the likelihood
                // and has no error; γ's is that of the weighted mean.
                EXPECT_TRUE(std::isnan(r.pError)) << r.pError;
                Real information = 0;
                for (double e : errorsWithOverdispersion(s, sigmaB))
                    information += 1 / (Real(e) * e);
                expectClose(r.gammaError, 1 / std::sqrt(information), 1e-6, "se(gamma)");
            }
            if (!r.atBound()) {
                if (four) expectClose(r.mu, x[0] + std::abs(x[1]), 1e-4, "mu");
                expectClose(r.sigma, std::abs(x[four ? 2 : 1]), 1e-4, "sigma");
                expectClose(r.p, std::clamp<Real>(x[four ? 3 : 2], 0, 1), 1e-4, "p");
            }
        }
    }
}

// The results published for CA1 (data/README.md), to the digits published.
TEST(PublishedExamples, Ca1ReproducesThePublishedResults) {
    const DoseSample s = publishedSample("ca1.csv", 62);

    // Central age model: the estimates to all ten published digits.
    const CentralAgeModelResult cam = fitCentralAgeModel(s);
    EXPECT_NEAR(cam.dose, 65.70928553, 5e-9);
    EXPECT_NEAR(cam.overdispersionDose, 22.79495348, 5e-9);
    EXPECT_NEAR(100 * cam.sigma, 34.69061228, 5e-9);
    // The published standard errors are the approximations that leave out
    // the covariance of δ and σ (Galbraith & Roberts 2012, eq. 17):
    // se(δ)² = 1 / Σ w_i, se(σ)² = 1 / (2 σ² Σ w_i²), and the absolute
    // overdispersion's error is se(σ) · dose. Those formulas at these
    // estimates give them to all digits; the errors here come from the full
    // observed information and are larger by 0.02 % (dose), smaller by 2 %
    // (σ) and larger by 9 % (absolute overdispersion, with the dose's error).
    double sumW = 0, sumW2 = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double w = 1 / (cam.sigma * cam.sigma + s.relativeErrors[i] * s.relativeErrors[i]);
        sumW += w;
        sumW2 += w * w;
    }
    const double sigmaErrorWithoutCovariance = 1 / std::sqrt(2 * cam.sigma * cam.sigma * sumW2);
    EXPECT_NEAR(cam.dose / std::sqrt(sumW), 3.05344327, 5e-9);
    EXPECT_NEAR(100 * sigmaErrorWithoutCovariance, 3.45877376, 5e-9);
    EXPECT_NEAR(sigmaErrorWithoutCovariance * cam.dose, 2.27273552, 5e-9);
    EXPECT_NEAR(cam.doseError / 3.05344327, 1.0002, 1e-4);
    EXPECT_NEAR(cam.sigmaError * 100 / 3.45877376, 0.9825, 1e-4);
    EXPECT_NEAR(cam.overdispersionDoseError / 2.27273552, 1.0950, 1e-4);

    // Finite mixtures with σ_b = 0.2, published to four decimals (doses),
    // and the log likelihoods and BIC to eight.
    const FiniteMixtureResult fmm = fitFiniteMixtures(s, 0.2, 5);
    ASSERT_EQ(fmm.byK.size(), 5u);
    EXPECT_EQ(fmm.bestK, 2);
    const MixtureFit& one = *fmm.withK(1);
    EXPECT_NEAR(one.components[0].dose, 65.2273, 5e-5);
    EXPECT_NEAR(one.logLikelihood, -44.96, 5e-3);
    EXPECT_NEAR(one.bic, 94.047, 5e-4);
    const MixtureFit& two = *fmm.withK(2);
    EXPECT_NEAR(two.components[0].dose, 31.5299, 5e-5);
    EXPECT_NEAR(two.components[1].dose, 72.0333, 5e-5);
    EXPECT_NEAR(two.components[0].doseError, 3.6387, 5e-5);
    EXPECT_NEAR(two.components[1].doseError, 2.4082, 5e-5);
    EXPECT_NEAR(two.components[0].proportion, 0.1096, 5e-5);
    EXPECT_NEAR(two.components[1].proportion, 0.8904, 5e-5);
    EXPECT_NEAR(two.logLikelihood, -20.3937731, 5e-8);
    EXPECT_NEAR(two.bic, 53.16894936, 5e-8);
    EXPECT_NEAR(fmm.withK(3)->logLikelihood, -19.54154964, 5e-8);
    EXPECT_NEAR(fmm.withK(3)->bic, 59.7187712, 5e-8);
    // With four and five components the published fits are no better than
    // with three (four stopped on the three-component maximum); the maxima
    // reached here are at least as high.
    EXPECT_GE(fmm.withK(4)->logLikelihood, -19.54154964 - 5e-8);
    EXPECT_GE(fmm.withK(5)->logLikelihood, -19.45297595 - 5e-8);

    // Minimum age models, published with exp(σ) in place of σ. The
    // published optimiser stops within about 1e-7 of the maximum: the
    // estimates agree to 2e-7 (the dose to 1e-6 Gy, 3e-8 of it), the maximum
    // log likelihood to the eight digits published. The published dose errors are half the width of
    // a profile-likelihood interval divided by 1.96 (MAM-3: 29.3753 … 39.3750), not the observed
    // information's, and are not compared.
    const MinimumAgeModelResult mam3 = fitMinimumAgeModel(s, 3, 0.1);
    EXPECT_FALSE(mam3.atBound());
    EXPECT_NEAR(mam3.dose, 34.31833755, 1e-6);
    EXPECT_NEAR(std::exp(mam3.sigma), 2.07245215, 2e-7);
    EXPECT_NEAR(mam3.p, 0.01053938, 2e-7);
    EXPECT_NEAR(mam3.logLikelihood, -43.57969006, 5e-8);
    // MAM-4 was published for the doses divided by 100: that shifts γ and
    // μ by ln 100 and leaves σ, p and the maximum log likelihood (of the log
    // doses, with the same relative errors) unchanged.
    const MinimumAgeModelResult mam4 = fitMinimumAgeModel(s, 4, 0.2);
    EXPECT_FALSE(mam4.atBound());
    EXPECT_NEAR(mam4.dose / 100, 0.30584905, 2e-7);
    EXPECT_NEAR(std::exp(mam4.mu) / 100, 0.71565576, 2e-7);
    EXPECT_NEAR(std::exp(mam4.sigma), 1.12148384, 2e-7);
    EXPECT_NEAR(mam4.p, 0.09810429, 2e-7);
    EXPECT_NEAR(mam4.logLikelihood, -19.8450684, 5e-8);
}

}  // namespace
