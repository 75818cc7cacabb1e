// The finite mixture model (Galbraith & Green 1990, as used for single-grain
// doses by Roberts, Galbraith, Yoshida, Laslett & Olley 2000): the log doses
// come from k populations, each with a single true log dose μ_j and a
// proportion π_j, and every dose scatters about its population's value with
// its relative error and a fixed overdispersion σ_b added in quadrature,
// s_i² = σ_i² + σ_b². Log likelihood (full log density):
//   L = Σ_i ln Σ_j π_j φ(z_i; μ_j, s_i),
// maximised by expectation-maximisation from several starts and then by
// Newton steps on the exact Hessian to full double precision.
//
// The number of components is chosen with the Bayesian information
// criterion BIC = −2 L + (2k − 1) ln n (k log doses and k − 1 free
// proportions): the smallest BIC wins.
//
// Standard errors come from the observed information in (μ_1 … μ_k,
// π_1 … π_{k−1}); π_k's from the sum of the others' covariances, the doses'
// by the delta method. An information that is not positive definite (a
// component with proportion 0, two components on the same dose) leaves the
// errors not determined (NaN).
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "lumikarten/dose_models/dose_sample.h"
#include "lumikarten/dose_models/model_run.h"

struct MixtureComponent {
    double logDose = NAN, logDoseError = NAN;
    double dose = NAN, doseError = NAN;  // exp(μ_j)
    double proportion = NAN, proportionError = NAN;
};

struct MixtureFit {
    int k = 0;
    bool fitted = false;                       // false when the sample has fewer than k doses
    std::vector<MixtureComponent> components;  // ascending dose
    double logLikelihood = NAN;
    double bic = NAN;
};

struct FiniteMixtureResult {
    std::vector<MixtureFit> byK;  // k = 1, 2, … as far as asked and the sample allows
    int bestK = 0;                // the k of the smallest BIC; 0 when nothing was fitted
    const MixtureFit* best() const;
    const MixtureFit* withK(int k) const;
};

constexpr int kMaximumMixtureComponents = 5;

// One fit with k components (1 ≤ k ≤ kMaximumMixtureComponents).
MixtureFit fitFiniteMixture(const DoseSample& sample, double sigmaB, int k,
                            const ModelRun& run = {});

// The fits for k = 1 … maximumK and the choice of the BIC.
// A cancelled run returns an empty result (nothing fitted).
FiniteMixtureResult fitFiniteMixtures(const DoseSample& sample, double sigmaB,
                                      int maximumK = kMaximumMixtureComponents,
                                      const ModelRun& run = {});

// L of the sample for the given log doses and proportions (summing to 1).
double finiteMixtureLogLikelihood(const DoseSample& sample, double sigmaB,
                                  const std::vector<double>& logDoses,
                                  const std::vector<double>& proportions);
