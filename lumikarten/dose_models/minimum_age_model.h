// The minimum age model (Galbraith, Roberts, Laslett, Yoshida & Olley 1999;
// Galbraith & Roberts 2012) for partially bleached samples: the true log
// dose of a grain is, with probability p, the minimum log dose γ (a grain
// bleached completely at deposition), and otherwise drawn from a normal
// distribution N(μ, σ²) truncated below at γ. The measured log dose z_i
// scatters about the true one with s_i = sqrt(σ_i² + σ_b²), the relative
// error with the overdispersion σ_b of well-bleached grains added in
// quadrature. The model's dose is the minimum dose exp(γ).
//
// The three-parameter model sets μ = γ; the four-parameter model has
// γ ≤ μ. With φ and Φ the standard normal density and distribution,
// S_i² = σ² + s_i², μ0_i = (μ s_i² + z_i σ²) / S_i², σ0_i = σ s_i / S_i,
// a dose's density is
//   f_i = p φ((z_i − γ)/s_i) / s_i
//       + (1 − p) φ((z_i − μ)/S_i) / S_i · [1 − Φ((γ − μ0_i)/σ0_i)] / [1 − Φ((γ − μ)/σ)],
// and L = Σ ln f_i (the full log density; σ = 0 is the limit of the
// formula: a point mass at μ). L is maximised with the bounds σ ≥ 0,
// 0 ≤ p ≤ 1 (and μ − γ ≥ 0) by a projected Newton method on finite
// differences (box_maximiser.h) from the best few of a grid of starts.
//
// Standard errors come from the observed information: the Hessian of L by
// central differences at the optimum over the parameters that are not on a
// bound, inverted; the dose's error by the delta method. A parameter on a
// bound has no standard error (NaN), and a fit that ends on a bound says so
// in bounds. Nor has a parameter the likelihood does not depend on at the
// optimum: p when σ = 0 and μ = γ (a single point mass at γ, whatever p),
// σ and μ when p = 1; their values there are arbitrary.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>

#include "lumikarten/dose_models/dose_sample.h"
#include "lumikarten/dose_models/model_run.h"

// The bounds a fit can end on, as bits.
enum MinimumAgeBound : unsigned {
    kBoundNone = 0,
    kBoundProportionZero = 1,  // p = 0
    kBoundProportionOne = 2,   // p = 1
    kBoundSigmaZero = 4,       // σ = 0
    kBoundMuAtGamma = 8,       // μ = γ (four-parameter model)
    kBoundSearchRange = 16,    // γ, μ or σ at the edge of the searched range
};

struct MinimumAgeModelResult {
    int parameters = 3;   // 3 or 4
    bool fitted = false;  // false when the sample has fewer doses than parameters
    std::size_t n = 0;
    double sigmaB = NAN;
    double dose = NAN, doseError = NAN;  // exp(γ)
    double gamma = NAN, gammaError = NAN;
    double mu = NAN, muError = NAN;  // μ = γ for the three-parameter model
    double sigma = NAN, sigmaError = NAN;
    double p = NAN, pError = NAN;
    double logLikelihood = NAN;
    unsigned bounds = kBoundNone;
    bool converged = false;
    int iterations = 0;

    bool atBound() const { return bounds != kBoundNone; }
};

// parameters: 3 or 4; sigmaB ≥ 0, the overdispersion added to every error.
// A cancelled run returns a result that is not fitted.
MinimumAgeModelResult fitMinimumAgeModel(const DoseSample& sample, int parameters, double sigmaB,
                                         const ModelRun& run = {});

// L of the sample at (γ, μ, σ, p), as defined above.
double minimumAgeLogLikelihood(const DoseSample& sample, double sigmaB, double gamma, double mu,
                               double sigma, double p);

// The bounds as German text: "p = 0", "σ = 0, μ = γ"; empty for none.
std::string minimumAgeBoundText(unsigned bounds);
