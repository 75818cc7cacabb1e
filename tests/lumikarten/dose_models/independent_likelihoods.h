// The age models' log likelihoods written down again for the tests, in long
// double and from their definitions, independently of the code under test;
// maximised with independent_optimum.h they give the optima the models must
// reach.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "lumikarten/dose_models/dose_sample.h"
#include "tests/lumikarten/dose_models/independent_optimum.h"

namespace independent {

inline const Real kPi = std::numbers::pi_v<Real>;

inline Real logNormalDensity(Real z, Real mu, Real s) {
    const Real u = (z - mu) / s;
    return -u * u / 2 - std::log(s) - std::log(2 * kPi) / 2;
}

// |a − b| ≤ tolerance · |b| (or ≤ tolerance when b is 0).
inline void expectClose(double a, Real b, double tolerance, const char* what) {
    const Real scale = std::max<Real>(std::abs(b), b == 0 ? 1 : 0);
    EXPECT_LE(std::abs(Real(a) - b), tolerance * scale) << what << ": " << a << " vs " << double(b);
}

// --- central age model: z_i ~ N(δ, σ² + σ_i²)

inline Real camLogLikelihood(const DoseSample& s, Real delta, Real sigma) {
    Real sum = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const Real v = sigma * sigma + Real(s.relativeErrors[i]) * s.relativeErrors[i];
        sum += logNormalDensity(s.logDoses[i], delta, std::sqrt(v));
    }
    return sum;
}

// --- finite mixture model: z_i ~ Σ_j π_j N(μ_j, σ_i² + σ_b²)

inline Real fmmLogLikelihood(const DoseSample& s, Real sigmaB, const std::vector<Real>& mu,
                             const std::vector<Real>& pi) {
    Real sum = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const Real si =
            std::sqrt(Real(s.relativeErrors[i]) * s.relativeErrors[i] + sigmaB * sigmaB);
        Real density = 0;
        for (std::size_t j = 0; j < mu.size(); ++j)
            density += pi[j] * std::exp(logNormalDensity(s.logDoses[i], mu[j], si));
        sum += std::log(density);
    }
    return sum;
}

// --- minimum age model

// ln(1 − Φ(x)) in long double.
inline Real logTail(Real x) {
    return std::log(std::erfc(x / std::sqrt(Real(2))) / 2);
}

// The density of one log dose, from the product of the two normals: the
// true log dose given z is normal with σ0 = σ s / S and
// μ0 = μ + σ² (z − μ) / S², S² = σ² + s². The argument of the tail is
// written as [(γ − μ) − σ² (z − μ) / S²] / σ0, which stays exact as σ → 0
// (μ0 from precisions would lose z's share there).
inline Real mamLogDensity(Real z, Real s, Real gamma, Real mu, Real sigma, Real p) {
    const Real bleached = p * std::exp(logNormalDensity(z, gamma, s));
    if (sigma == 0) return std::log(bleached + (1 - p) * std::exp(logNormalDensity(z, mu, s)));
    const Real S2 = sigma * sigma + s * s;
    const Real sigma0 = sigma * s / std::sqrt(S2);
    const Real below = ((gamma - mu) - sigma * sigma * (z - mu) / S2) / sigma0;
    const Real rest = std::exp(logNormalDensity(z, mu, std::sqrt(S2)) + logTail(below) -
                               logTail((gamma - mu) / sigma));
    return std::log(bleached + (1 - p) * rest);
}

inline Real mamLogLikelihood(const DoseSample& s, Real sigmaB, Real gamma, Real mu, Real sigma,
                             Real p) {
    Real sum = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        sum += mamLogDensity(
            s.logDoses[i],
            std::sqrt(Real(s.relativeErrors[i]) * s.relativeErrors[i] + sigmaB * sigmaB), gamma, mu,
            sigma, p);
    return sum;
}

}  // namespace independent
