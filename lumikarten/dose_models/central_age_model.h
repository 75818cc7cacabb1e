// The central age model (Galbraith, Roberts, Laslett, Yoshida & Olley 1999):
// the log doses z_i are normal about a central log dose δ with the variance
// σ² + σ_i², where σ_i is the relative error of dose i and σ the relative
// overdispersion σ_b, the spread of the true doses beyond the measurement
// errors. δ and σ are the maximum-likelihood estimates; the central dose is
// exp(δ).
//
// The log likelihood is the full log density of the log doses,
//   L(δ, σ) = Σ −½ [ln(2π (σ² + σ_i²)) + (z_i − δ)² / (σ² + σ_i²)].
// For a given σ the best δ is the weighted mean Σ w_i z_i / Σ w_i with
// w_i = 1 / (σ² + σ_i²); the remaining likelihood equation
//   Σ w_i² (z_i − δ)² = Σ w_i
// is solved for σ ≥ 0 by bisection on a bracket found on a grid of σ, to
// full double precision. σ = 0 is the estimate when the likelihood falls
// from there on (equal doses, or errors that explain all the spread).
//
// Standard errors come from the observed information (the negative Hessian
// of L in δ and σ at the estimate); the errors of the doses by the delta
// method. With σ = 0 on its bound σ has no standard error and δ's comes from
// its own information, Σ w_i.
#pragma once

#include <cmath>
#include <cstddef>

#include "lumikarten/dose_models/dose_sample.h"

struct CentralAgeModelResult {
    bool fitted = false;  // false for an empty sample
    std::size_t n = 0;
    double logDose = NAN, logDoseError = NAN;  // δ and its standard error
    double dose = NAN, doseError = NAN;        // exp(δ)
    double sigma = NAN, sigmaError = NAN;      // σ_b as a fraction of the dose (0.1 is 10 %)
    double overdispersionDose = NAN;           // σ · exp(δ), in dose units
    double overdispersionDoseError = NAN;
    double logLikelihood = NAN;
};

CentralAgeModelResult fitCentralAgeModel(const DoseSample& sample);

// L(δ, σ) of the sample, as defined above.
double centralAgeLogLikelihood(const DoseSample& sample, double delta, double sigma);
