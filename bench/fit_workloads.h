// Realistic fitting workloads for the fit benchmark and the start-vector study:
// many noisy curves of one model, generated once from a seed, so that timed
// loops only fit.
//
//   DoubleExponential     20 points, x = j + 0.5 s, truth (50, 2000 A, 0.5, 500 A, 0.05)
//   SingleExponential     20 points, x = j + 0.5 s, truth (0.3, 2000 A, 50)
//   StretchedExponential  20 points, x = j + 0.5 s, truth (50 + 2500 A, 2500 A, 0.3, 0.6),
//                         start values from each curve (stretchedExponentialStart)
//   SaturatingExponential  5 points, x = 100 ... 500 s, truth (20, 5000 A, 0.003)
//   Quadratic              5 points, x = 100 ... 500 s, truth (20, 5 A, 0.005 A)
//   Linear                 5 points, x = 0 ... 4, truth (200 A, 0), sigma 20 A and
//                         Gaussian noise: the plateau test's line through the
//                         equivalent doses of five evaluations
//   Gauss                 40 bins, x = 0.5 ... 39.5, truth (1000 A, 4, 20), sigma 1,
//                         start values from the moments of each histogram
// with A uniform in 0.2 ... 2 per curve and Poisson noise on every value (except
// the line). The decay and growth curves carry sigma = sqrt(|trunc(y)| + 2.3), counting error
// and readout noise as in the per-pixel calculations.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lumikarten/fit/curve_models.h"
#include "lumikarten/fit/lm_fitter.h"

struct FitWorkload {
    CurveModel model = CurveModel::Linear;
    int pointCount = 0;
    int curveCount = 0;
    std::vector<float> x;      // pointCount abscissae, the same for every curve
    std::vector<float> y;      // curveCount x pointCount values
    std::vector<float> sigma;  // curveCount x pointCount
    std::vector<std::array<float, kMaxCurveParameters>> truth;  // per curve
    std::vector<std::array<float, kMaxCurveParameters>> start;  // per curve; empty: default

    // Copies curve c into the fitter's point arrays.
    void load(LmFitter& fitter, int c) const;
    // The start vector of curve c (the default start vector when none is stored).
    std::vector<float> startOf(int c) const;
};

FitWorkload makeFitWorkload(CurveModel model, int curveCount, std::uint64_t seed);
