#include "lumikarten/dose_models/dose_sample.h"

#include <algorithm>
#include <cmath>
#include <utility>

DoseSample makeDoseSample(std::span<const double> doses, std::span<const double> errors) {
    const std::size_t n = std::min(doses.size(), errors.size());
    std::vector<std::pair<double, double>> rows;
    rows.reserve(n);
    DoseSample sample;
    for (std::size_t i = 0; i < n; ++i) {
        const double dose = doses[i], error = errors[i];
        // Written so that a value that is not a number is left out too.
        if (!(dose > 0.0 && error > 0.0 && std::isfinite(dose) && std::isfinite(error))) {
            sample.leftOut += 1;
            continue;
        }
        const double relative = error / dose;
        if (!(relative > 0.0 && std::isfinite(relative))) {  // underflow or overflow
            sample.leftOut += 1;
            continue;
        }
        rows.emplace_back(std::log(dose), relative);
    }
    std::sort(rows.begin(), rows.end());
    sample.logDoses.reserve(rows.size());
    sample.relativeErrors.reserve(rows.size());
    for (const auto& [z, sigma] : rows) {
        sample.logDoses.push_back(z);
        sample.relativeErrors.push_back(sigma);
    }
    return sample;
}

std::vector<double> errorsWithOverdispersion(const DoseSample& sample, double sigmaB) {
    std::vector<double> s(sample.size());
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::hypot(sample.relativeErrors[i], sigmaB);
    return s;
}

double sortedQuantile(const std::vector<double>& sorted, double q) {
    const double position = q * double(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (position - double(below)) * (sorted[above] - sorted[below]);
}
