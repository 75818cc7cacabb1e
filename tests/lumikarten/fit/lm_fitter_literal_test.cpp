// The fitter against a literal, unoptimised transcription of its method: one
// point at a time, the elimination with pivot counters as the method states
// it, the normal equations recomputed for every trial vector, every step
// carried out. The fitter evaluates four points at once, works on whole rows,
// skips work for steps that cannot move and fast-forwards steps that only grow
// lambda; the lane fitter runs eight fits side by side in the lanes of a
// vector; none of that may change a single bit of any result.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "lumikarten/fit/lm_fitter.h"
#include "lumikarten/fit/lm_lane_fitter.h"

namespace {

constexpr int kMax = LmFitter::kMaxParameters;

struct Result {
    int status = 0;
    std::int32_t outcome = 0;
    float parameters[kMax] = {};
    float errors[kMax] = {};
    float chiSquare = 0.0f;
    float rSquared = 0.0f;
};

struct Literal {
    CurveModel model;
    int m;
    std::vector<float> x, y, sigma;

    void normalEquations(const float* a, float (&alpha)[kMax][kMax], float (&beta)[kMax],
                         double& chi2) const {
        double sa[kMax][kMax] = {};
        double sb[kMax] = {};
        double c = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            float d[kMax] = {};
            const float f = modelFunction(model)(x[i], a, d);
            const double s = sigma[i];
            const double w = 1.0 / (s * s);
            const double dy = double(y[i]) - double(f);
            for (int j = 0; j < m; ++j) {
                const double wd = w * double(d[j]);
                for (int k = 0; k <= j; ++k) sa[j][k] += wd * double(d[k]);
                sb[j] += dy * wd;
            }
            c += w * dy * dy;
        }
        for (int j = 0; j < m; ++j) {
            for (int k = 0; k <= j; ++k) alpha[j][k] = alpha[k][j] = float(sa[j][k]);
            beta[j] = float(sb[j]);
        }
        chi2 = c;
    }

    int gaussJordan(float (&a)[kMax][kMax], float (&b)[kMax]) const {
        int ipiv[kMax] = {};
        int indxr[kMax];
        int indxc[kMax];
        for (int pass = 0; pass < m; ++pass) {
            float big = 0.0f;
            int irow = -1;
            int icol = -1;
            for (int j = 0; j < m; ++j) {
                if (ipiv[j] == 1) continue;
                for (int k = 0; k < m; ++k) {
                    if (ipiv[k] == 0) {
                        if (std::fabs(a[j][k]) >= big) {
                            big = std::fabs(a[j][k]);
                            irow = j;
                            icol = k;
                        }
                    } else if (ipiv[k] > 1) {
                        return 1;
                    }
                }
            }
            if (icol < 0) return 2;
            ++ipiv[icol];
            if (irow != icol) {
                for (int l = 0; l < m; ++l) std::swap(a[irow][l], a[icol][l]);
                std::swap(b[irow], b[icol]);
            }
            indxr[pass] = irow;
            indxc[pass] = icol;
            if (a[icol][icol] == 0.0f) return 2;
            const float pivinv = 1.0f / a[icol][icol];
            a[icol][icol] = 1.0f;
            for (int l = 0; l < m; ++l) a[icol][l] *= pivinv;
            b[icol] *= pivinv;
            for (int ll = 0; ll < m; ++ll) {
                if (ll == icol) continue;
                const float dum = a[ll][icol];
                a[ll][icol] = 0.0f;
                for (int l = 0; l < m; ++l) a[ll][l] -= a[icol][l] * dum;
                b[ll] -= b[icol] * dum;
            }
        }
        for (int l = m - 1; l >= 0; --l) {
            if (indxr[l] == indxc[l]) continue;
            for (int k = 0; k < m; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
        }
        return 0;
    }

    Result fit(const std::vector<float>& start) const {
        Result r;
        float a[kMax] = {};
        for (int j = 0; j < m; ++j) a[j] = start[std::size_t(j)];
        float alpha[kMax][kMax] = {};
        float beta[kMax] = {};
        double chi2 = 0.0;
        double lambda = 0.001;
        normalEquations(a, alpha, beta, chi2);
        int errorCode = 0;
        // One damped step; returns the elimination's error.
        const auto step = [&]() {
            float k[kMax][kMax];
            float delta[kMax];
            for (int j = 0; j < m; ++j) {
                for (int l = 0; l < m; ++l) k[j][l] = alpha[j][l];
                k[j][j] = float(double(alpha[j][j]) * (1.0 + lambda));
                delta[j] = beta[j];
            }
            if (const int error = gaussJordan(k, delta)) return error;
            float trial[kMax] = {};
            for (int j = 0; j < m; ++j) trial[j] = a[j] + delta[j];
            float alphaTrial[kMax][kMax] = {};
            float betaTrial[kMax] = {};
            double chi2Trial = 0.0;
            normalEquations(trial, alphaTrial, betaTrial, chi2Trial);
            if (!(chi2Trial >= chi2)) {
                lambda *= 0.1;
                if (lambda < std::numeric_limits<double>::min()) lambda = std::numeric_limits<double>::min();
                chi2 = chi2Trial;
                for (int j = 0; j < m; ++j) {
                    a[j] = trial[j];
                    beta[j] = betaTrial[j];
                    for (int l = 0; l < m; ++l) alpha[j][l] = alphaTrial[j][l];
                }
            } else {
                lambda *= 10.0;
            }
            return 0;
        };
        const auto fail = [&](std::int32_t code) {
            Result failed;
            failed.status = -1;
            failed.outcome = code;
            return failed;
        };
        if (const int error = step()) {
            errorCode += 32 + error;
            return fail(-(errorCode + 256));
        }
        double t = 1.0;
        double lambdaPrevious = lambda;
        std::int32_t i = 0;
        while (!(t <= 0.001f) && i < 500) {
            const double chi2Previous = chi2;
            if (const int error = step()) {
                errorCode += 32 + error;
                return fail(-(errorCode + 512));
            }
            const double reference = lambda <= lambdaPrevious ? chi2Previous : 2.0 * chi2;
            lambdaPrevious = lambda;
            ++i;
            t = chi2 == 0.0 ? 0.0 : std::fabs((chi2 - reference) / chi2);
        }
        if (i >= 500) return fail(-(errorCode + 4096));
        std::vector<float> fitted(x.size());
        for (std::size_t p = 0; p < x.size(); ++p) fitted[p] = modelFunction(model)(x[p], a, nullptr);
        float covariance[kMax][kMax];
        float rhs[kMax];
        for (int j = 0; j < m; ++j) {
            for (int l = 0; l < m; ++l) covariance[j][l] = alpha[j][l];
            rhs[j] = beta[j];
        }
        if (const int error = gaussJordan(covariance, rhs)) {
            errorCode += 32 + error;
            return fail(-(errorCode + 768));
        }
        for (int j = 0; j < m; ++j) {
            r.errors[j] = std::sqrt(covariance[j][j]);
            r.parameters[j] = a[j];
        }
        r.chiSquare = float(chi2);
        const double corr = pearsonCorrelation(y.data(), fitted.data(), std::int32_t(x.size()));
        r.rSquared = float(corr * corr);
        r.outcome = i;
        return r;
    }
};

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void expectSameLane(const LaneFit& fit, const Result& want, int m, int curve) {
    SCOPED_TRACE(curve);
    ASSERT_EQ(fit.status(), want.status);
    ASSERT_EQ(fit.outcome, want.outcome);
    for (int j = 0; j < m; ++j) {
        ASSERT_EQ(bits(fit.parameters[std::size_t(j)]), bits(want.parameters[j])) << "parameter " << j;
        ASSERT_EQ(bits(fit.parameterErrors[std::size_t(j)]), bits(want.errors[j])) << "error " << j;
    }
    ASSERT_EQ(bits(fit.chiSquare), bits(want.chiSquare));
    ASSERT_EQ(bits(fit.rSquared), bits(want.rSquared));
}

// Curves of one family for the lane fitter, and what it returns.
struct StoredCurves final : CurveFeed {
    std::vector<float> xs;
    std::vector<std::vector<float>> ys, sigmas, starts;
    std::vector<LaneFit> results;
    std::size_t next_ = 0;
    CurveFeedAnswer next(LaneCurve& curve) override {
        if (next_ >= ys.size()) return CurveFeedAnswer::End;
        std::copy(xs.begin(), xs.end(), curve.x.begin());
        std::copy(ys[next_].begin(), ys[next_].end(), curve.y.begin());
        std::copy(sigmas[next_].begin(), sigmas[next_].end(), curve.sigma.begin());
        std::copy(starts[next_].begin(), starts[next_].end(), curve.start.begin());
        curve.id = std::int64_t(next_++);
        return CurveFeedAnswer::Curve;
    }
    void take(const LaneFit& fit) override { results[std::size_t(fit.id)] = fit; }
};

void expectSame(const LmFitter& fitter, int status, const Result& want, int curve) {
    SCOPED_TRACE(curve);
    ASSERT_EQ(status, want.status);
    ASSERT_EQ(fitter.result.outcome, want.outcome);
    for (int j = 0; j < fitter.parameterCount; ++j) {
        ASSERT_EQ(bits(fitter.result.parameters[std::size_t(j)]), bits(want.parameters[j])) << "parameter " << j;
        ASSERT_EQ(bits(fitter.result.parameterErrors[std::size_t(j)]), bits(want.errors[j])) << "error " << j;
    }
    ASSERT_EQ(bits(fitter.result.chiSquare), bits(want.chiSquare));
    ASSERT_EQ(bits(fitter.result.rSquared), bits(want.rSquared));
}

struct Family {
    CurveModel model;
    std::vector<float> xs;
    std::vector<float> truth;  // scaled by A per curve except the last parameter of decays
    int curves;
};

// Noisy curves of each model, with counting noise like the calculations'
// (lines: Gaussian noise around a constant, as in the plateau test; about 5 %
// of them end at their minimum with every later step rejected). Both code
// paths of the fitter: for any x86-64 processor and, where the processor has
// them, for AVX2.
class LmFitterLiteral : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { LmFitter::useWideVectors(GetParam()); }
    void TearDown() override { LmFitter::useWideVectors(true); }
};

INSTANTIATE_TEST_SUITE_P(CodePaths, LmFitterLiteral, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wide" : "Baseline"; });

TEST_P(LmFitterLiteral, EveryResultBitForBitAsTheLiteralMethod) {
    if (GetParam() && !LmFitter::usesWideVectors()) GTEST_SKIP() << "no AVX2 on this processor";
    std::vector<float> decay;
    for (int j = 0; j < 20; ++j) decay.push_back(float(j) + 0.5f);
    const std::vector<float> doses = {100, 200, 300, 400, 500};
    const std::vector<float> line = {0, 1, 2, 3, 4};
    const Family families[] = {
        {CurveModel::Linear, line, {200, 0}, 1500},
        {CurveModel::Quadratic, doses, {20, 5, 0.005f}, 300},
        {CurveModel::SaturatingExponential, doses, {20, 5000, 0.003f}, 300},
        {CurveModel::SingleExponential, decay, {0.3f, 2000, 50}, 200},
        {CurveModel::DoubleExponential, decay, {50, 2000, 0.5f, 500, 0.05f}, 200},
        {CurveModel::Gauss, {4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 10.5f}, {500, 1.5f, 7.2f}, 100},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> brightness(0.2f, 2.0f);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    int stuck = 0;
    for (const Family& family : families) {
        SCOPED_TRACE(int(family.model));
        const int n = int(family.xs.size());
        Literal literal{family.model, parameterCount(family.model), family.xs,
                        std::vector<float>(std::size_t(n)), std::vector<float>(std::size_t(n))};
        LmFitter fitter(n);
        std::copy(family.xs.begin(), family.xs.end(), fitter.x.begin());
        StoredCurves stored;
        stored.xs = family.xs;
        std::vector<Result> wanted;
        for (int c = 0; c < family.curves; ++c) {
            const float A = brightness(rng);
            std::vector<float> truth = family.truth;
            for (float& v : truth) v *= A;
            for (int i = 0; i < n; ++i) {
                const float f = modelFunction(family.model)(family.xs[std::size_t(i)], family.truth.data(), nullptr) * A;
                float value;
                float s;
                if (family.model == CurveModel::Linear) {
                    s = 20.0f * A;
                    value = f + s * gauss(rng);
                } else {
                    value = float(std::poisson_distribution<int>(std::max(f, 0.0f))(rng));
                    s = std::sqrt(std::fabs(std::trunc(value)) + 2.3f);
                }
                literal.y[std::size_t(i)] = fitter.y[std::size_t(i)] = value;
                literal.sigma[std::size_t(i)] = fitter.sigma[std::size_t(i)] = s;
            }
            std::vector<float> start(defaultStartValues(family.model).begin(),
                                     defaultStartValues(family.model).end());
            if (family.model == CurveModel::Gauss) start = {400 * A, 2.0f, 7.0f};
            const int status = fitter.fit(family.model, start);
            Result want = literal.fit(start);
            if (family.model == CurveModel::DoubleExponential && want.parameters[2] > want.parameters[4]) {
                std::swap(want.parameters[1], want.parameters[3]);
                std::swap(want.parameters[2], want.parameters[4]);
                std::swap(want.errors[1], want.errors[3]);
                std::swap(want.errors[2], want.errors[4]);
            }
            expectSame(fitter, status, want, c);
            stuck += want.outcome > 250;
            stored.ys.push_back(literal.y);
            stored.sigmas.push_back(literal.sigma);
            stored.starts.push_back(start);
            wanted.push_back(want);
        }
        // The same curves eight at a time.
        stored.results.resize(wanted.size());
        LmLaneFitter lanes(n);
        ASSERT_EQ(lanes.fitAll(family.model, stored), LaneRunEnd::Completed);
        for (std::size_t c = 0; c < wanted.size(); ++c)
            expectSameLane(stored.results[c], wanted[c], literal.m, int(c));
    }
    // The fast-forwarded final steps were exercised.
    EXPECT_GT(stuck, 40);
}

}  // namespace
