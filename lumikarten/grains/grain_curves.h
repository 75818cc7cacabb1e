// One growth curve and one equivalent dose per grain. A grain's value in an
// image is the sum of its pixels, each corrected as the growth calculation
// corrects a pixel (late-light frame or readout offset subtracted), and its
// sigma the square root of the summed variances of its pixels. From these
// sums the curve is built, normalised, fitted, inverted and its dose error
// propagated by the same functions, settings and fitters as a pixel's curve
// (growth_calculation.h), so that a grain of one pixel gives exactly that
// pixel's results.
//
// Variances: a pixel's variance is sigma² of the growth calculation, taken of
// the pixel's share of the value (its signal divided by the grain's
// normalisation factor q), so that without normalisation a grain's curve is
// the sum of its pixels' curves. With Covariance errors the signal and the
// normalisation signal each carry their summed counting variances.
//
// Protocols: MASS as the per-pixel calculation (normalisation, late-light and
// zero-point correction, negative values set to 0); SAR as the calculation of
// image integrals, restricted to the grain (neither normalisation nor
// late-light correction, negative values stay, the zero-point correction adds
// the fitted intercept to the natural signal).
//
// Threads: the grains are spread over job.threads; every grain depends only
// on its own pixels, so the results are the same for any thread count.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lumikarten/calc/calculation_check.h"
#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/grains/grain_finder.h"

struct GrainCurve {
    std::int32_t number = 0;  // the grain's number
    // The points, one per regenerative dose group: dose, value, its sigma and
    // the normalisation factor (0 without normalisation).
    std::vector<float> x, y, sigma, q;
    float natural = 0.0f;       // N
    float sigmaNatural = 0.0f;  // sigma_N
    std::array<float, kMaxCurveParameters> parameters{};
    std::array<float, kMaxCurveParameters> parameterErrors{};
    float rSquared = 0.0f;
    float chiSquare = 0.0f;
    std::int32_t outcome = 0;  // iterations, or the fit's negative failure code
    float dose = 0.0f;
    float doseError = 0.0f;

    // |doseError / dose|; not a number when the dose is 0 or not finite.
    double relativeError() const;
};

// What makes the grain curves of a job impossible: everything checkGrowthJob
// refuses, and for both protocols an image read (at the slot, the late-light
// frame, in the normalisation series) smaller than the label map.
CalculationCheck checkGrainCurves(const GrowthJob& job, const GrainMap& grains);

// The curve of every grain of the map, in the order of map.grains. The job
// must pass checkGrainCurves; protocol 1 is MASS, any other SAR; its
// evaluation, progress state and flags are not used.
std::vector<GrainCurve> growthCurvesOfGrains(const GrowthJob& job, const GrainMap& grains);
