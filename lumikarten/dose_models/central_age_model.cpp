#include "lumikarten/dose_models/central_age_model.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// The best δ for a given σ, and the likelihood equation's residual
// Σ w_i² (z_i − δ)² − Σ w_i: positive while L still rises with σ.
struct Profile {
    double delta;
    double score;
};

Profile profileAt(const DoseSample& sample, double sigma) {
    const std::size_t n = sample.size();
    double sumW = 0.0, sumWz = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w =
            1.0 / (sigma * sigma + sample.relativeErrors[i] * sample.relativeErrors[i]);
        sumW += w;
        sumWz += w * sample.logDoses[i];
    }
    const double delta = sumWz / sumW;
    double sumW2r2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w =
            1.0 / (sigma * sigma + sample.relativeErrors[i] * sample.relativeErrors[i]);
        const double r = sample.logDoses[i] - delta;
        sumW2r2 += w * w * r * r;
    }
    return {delta, sumW2r2 - sumW};
}

// The root of the score between lo (score > 0) and hi (score < 0), to the
// last bit of σ.
double bisectScore(const DoseSample& sample, double lo, double hi) {
    for (int iteration = 0; iteration < 2000; ++iteration) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        if (profileAt(sample, mid).score > 0.0)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

double centralAgeLogLikelihood(const DoseSample& sample, double delta, double sigma) {
    double sum = 0.0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const double v = sigma * sigma + sample.relativeErrors[i] * sample.relativeErrors[i];
        const double r = sample.logDoses[i] - delta;
        sum += -0.5 * (std::log(2.0 * std::numbers::pi * v) + r * r / v);
    }
    return sum;
}

CentralAgeModelResult fitCentralAgeModel(const DoseSample& sample) {
    CentralAgeModelResult result;
    result.n = sample.size();
    if (sample.empty()) return result;
    const std::size_t n = sample.size();

    // The candidates: σ = 0 when the score is not positive there, and every
    // place on a logarithmic grid of σ where the score changes from + to −.
    // The grid reaches far beyond any spread of the log doses, where the
    // score is negative.
    const double spread = sample.logDoses.back() - sample.logDoses.front();
    const double smallest =
        *std::min_element(sample.relativeErrors.begin(), sample.relativeErrors.end());
    const double sigmaLow = 1e-6 * std::min(smallest, 1.0);
    const double sigmaHigh = 10.0 * std::max({spread, smallest, 1.0});
    constexpr int kGrid = 240;
    std::vector<double> candidates;
    double previousSigma = 0.0;
    double previousScore = profileAt(sample, 0.0).score;
    if (!(previousScore > 0.0)) candidates.push_back(0.0);
    for (int k = 0; k <= kGrid; ++k) {
        const double sigma = sigmaLow * std::pow(sigmaHigh / sigmaLow, double(k) / kGrid);
        const double score = profileAt(sample, sigma).score;
        if (previousScore > 0.0 && !(score > 0.0))
            candidates.push_back(bisectScore(sample, previousSigma, sigma));
        previousSigma = sigma;
        previousScore = score;
    }
    if (candidates.empty()) return result;  // only for values that are not finite

    double bestL = -std::numeric_limits<double>::infinity();
    double sigma = 0.0, delta = 0.0;
    for (double candidate : candidates) {
        const double d = profileAt(sample, candidate).delta;
        const double l = centralAgeLogLikelihood(sample, d, candidate);
        if (l > bestL) bestL = l, sigma = candidate, delta = d;
    }

    // Observed information: minus the Hessian of L in (δ, σ).
    double sumW = 0.0, sumW2r = 0.0, hss = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w =
            1.0 / (sigma * sigma + sample.relativeErrors[i] * sample.relativeErrors[i]);
        const double r = sample.logDoses[i] - delta;
        sumW += w;
        sumW2r += w * w * r;
        // ∂²L/∂σ² = Σ [w² r² − w] + σ² Σ [2 w² − 4 w³ r²]
        hss += (w * w * r * r - w) + sigma * sigma * (2.0 * w * w - 4.0 * w * w * w * r * r);
    }
    const double idd = sumW;                  // −∂²L/∂δ²
    const double ids = 2.0 * sigma * sumW2r;  // −∂²L/∂δ∂σ
    const double iss = -hss;                  // −∂²L/∂σ²
    double varDelta = 1.0 / idd, varSigma = NAN, covariance = 0.0;
    if (sigma > 0.0) {
        const double det = idd * iss - ids * ids;
        if (det > 0.0) {
            varDelta = iss / det;
            varSigma = idd / det;
            covariance = -ids / det;
        } else {
            varDelta = NAN;
        }
    }

    result.fitted = true;
    result.logDose = delta;
    result.logDoseError = std::sqrt(varDelta);
    result.dose = std::exp(delta);
    result.doseError = result.dose * result.logDoseError;
    result.sigma = sigma;
    result.sigmaError = std::sqrt(varSigma);
    result.overdispersionDose = sigma * result.dose;
    // σ e^δ by the delta method, with the covariance of δ and σ.
    result.overdispersionDoseError =
        sigma > 0.0 ? result.dose *
                          std::sqrt(sigma * sigma * varDelta + 2.0 * sigma * covariance + varSigma)
                    : NAN;
    result.logLikelihood = bestL;
    return result;
}
