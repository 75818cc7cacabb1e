#include "lumikarten/dose_models/dose_distribution.h"

#include <algorithm>
#include <cmath>
#include <numbers>

DensityCurve kernelDensity(std::span<const double> doses, std::span<const double> errors,
                           double from, double to, int count) {
    DensityCurve curve;
    if (count < 2 || !(to > from) || !std::isfinite(from) || !std::isfinite(to)) return curve;
    curve.doses.resize(std::size_t(count));
    curve.densities.assign(std::size_t(count), 0.0);
    const double step = (to - from) / (count - 1);
    for (int k = 0; k < count; ++k) curve.doses[std::size_t(k)] = from + k * step;
    const std::size_t rows = std::min(doses.size(), errors.size());
    const double norm = 1.0 / std::sqrt(2.0 * std::numbers::pi);
    for (std::size_t i = 0; i < rows; ++i) {
        const double d = doses[i], e = errors[i];
        if (!(e > 0.0 && std::isfinite(d) && std::isfinite(e))) continue;
        curve.n += 1;
        // Beyond 10 errors a kernel adds less than 1e-22 of its peak.
        const double first = std::ceil((d - 10.0 * e - from) / step);
        const double last = std::floor((d + 10.0 * e - from) / step);
        const int k0 = int(std::clamp(first, 0.0, double(count)));
        const int k1 = int(std::clamp(last, -1.0, double(count - 1)));
        for (int k = k0; k <= k1; ++k) {
            const double u = (curve.doses[std::size_t(k)] - d) / e;
            curve.densities[std::size_t(k)] += norm / e * std::exp(-0.5 * u * u);
        }
    }
    if (curve.n > 0)
        for (double& density : curve.densities) density /= double(curve.n);
    return curve;
}

DensityCurve kernelDensity(std::span<const double> doses, std::span<const double> errors,
                           int count) {
    double lo = INFINITY, hi = -INFINITY;
    const std::size_t rows = std::min(doses.size(), errors.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const double d = doses[i], e = errors[i];
        if (!(e > 0.0 && std::isfinite(d) && std::isfinite(e))) continue;
        lo = std::min(lo, d - 4.0 * e);
        hi = std::max(hi, d + 4.0 * e);
    }
    if (!(hi > lo)) return {};
    return kernelDensity(doses, errors, lo, hi, count);
}

RadialPlot radialPlot(const DoseSample& sample, double centralLogDose) {
    RadialPlot plot;
    plot.centralLogDose = centralLogDose;
    plot.smallestLogDose = plot.largestLogDose = centralLogDose;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const double x = 1.0 / sample.relativeErrors[i];
        plot.precisions.push_back(x);
        plot.standardised.push_back((sample.logDoses[i] - centralLogDose) * x);
        plot.largestPrecision = std::max(plot.largestPrecision, x);
        plot.smallestLogDose = std::min(plot.smallestLogDose, sample.logDoses[i]);
        plot.largestLogDose = std::max(plot.largestLogDose, sample.logDoses[i]);
    }
    return plot;
}
