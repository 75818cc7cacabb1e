// The doses an age model works on: equivalent doses with their absolute
// errors (of pixels or grains), turned into log doses z = ln D and relative
// errors σ = s / D, the standard error of z. The age models are defined on
// log doses, so a dose ≤ 0, an error ≤ 0 or a value that is not finite cannot
// enter them: such rows are left out and counted.
//
// The rows are kept sorted (by z, then σ), so every model sums in the same
// order whatever the order of the input: its results do not depend on the
// order of the rows, bit for bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

struct DoseSample {
    std::vector<double> logDoses;        // z_i = ln D_i, ascending
    std::vector<double> relativeErrors;  // σ_i = s_i / D_i, > 0
    std::int64_t leftOut = 0;            // rows that cannot enter a log model

    std::size_t size() const { return logDoses.size(); }
    bool empty() const { return logDoses.empty(); }
};

// The sample of doses[i] ± errors[i] (both spans of the same length; a longer
// one is read up to the shorter's length).
DoseSample makeDoseSample(std::span<const double> doses, std::span<const double> errors);

// The standard errors of the log doses with σ_b added in quadrature:
// sqrt(σ_i² + σ_b²), as the minimum and mixture models use them.
std::vector<double> errorsWithOverdispersion(const DoseSample& sample, double sigmaB);

// ln √(2π): the normal density's constant on the log scale.
inline const double kLogRootTwoPi = 0.5 * std::log(2.0 * std::numbers::pi);

// The q-quantile (0 ≤ q ≤ 1) of ascending values, linear between neighbours.
double sortedQuantile(const std::vector<double>& sorted, double q);
