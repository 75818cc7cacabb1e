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
    std::vector<double> kept, keptErrors;
    const std::size_t rows = std::min(doses.size(), errors.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const double d = doses[i], e = errors[i];
        if (!(e > 0.0 && std::isfinite(d) && std::isfinite(e))) continue;
        kept.push_back(d);
        keptErrors.push_back(e);
    }
    if (kept.empty()) return {};
    // From the 0.5th to the 99.5th percentile of the doses, widened by three
    // times the median error: single wild doses or errors do not squeeze the
    // rest into one spike.
    std::sort(kept.begin(), kept.end());
    std::sort(keptErrors.begin(), keptErrors.end());
    const std::size_t n = kept.size();
    const double low = kept[std::size_t(0.005 * double(n - 1))];
    const double high = kept[std::size_t(std::ceil(0.995 * double(n - 1)))];
    const double margin = 3.0 * keptErrors[n / 2];
    return kernelDensity(doses, errors, low - margin, high + margin, count);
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
