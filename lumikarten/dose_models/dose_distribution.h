// What the dose-model plots show of a distribution of doses: a kernel
// density estimate in dose units and the coordinates of a radial plot
// (Galbraith 1988, 1990).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "lumikarten/dose_models/dose_sample.h"

// A model's dose marked in a plot, with a short label ("CAM", "MAM-3").
struct DoseMarker {
    double dose = 0.0;
    std::string label;
};

// Each dose a normal density with its own error as standard deviation, the
// sum divided by the number of doses (an area of 1), on count equally
// spaced doses from `from` to `to`. Rows whose dose or error is not finite
// or whose error is ≤ 0 are left out; doses ≤ 0 stay in (the estimate works
// on doses, not on log doses).
struct DensityCurve {
    std::vector<double> doses, densities;
    std::size_t n = 0;  // doses in the estimate
};
DensityCurve kernelDensity(std::span<const double> doses, std::span<const double> errors,
                           double from, double to, int count);
// The same from the 0.5th to the 99.5th percentile of the doses, widened on
// both sides by three median errors; an empty curve when no row can enter.
DensityCurve kernelDensity(std::span<const double> doses, std::span<const double> errors,
                           int count = 512);

// The radial plot: every dose at x = 1/σ_i (its precision) and
// y = (z_i − z0)/σ_i (its standardised log dose), so that doses consistent
// with the central log dose z0 lie within y = ±2, and a straight line from
// the origin through a point meets the radial dose scale at that point's
// dose: its slope is z_i − z0.
struct RadialPlot {
    double centralLogDose = 0.0;     // z0
    std::vector<double> precisions;  // x_i
    std::vector<double> standardised;
    double largestPrecision = 0.0;
    double smallestLogDose = 0.0, largestLogDose = 0.0;
};
RadialPlot radialPlot(const DoseSample& sample, double centralLogDose);
