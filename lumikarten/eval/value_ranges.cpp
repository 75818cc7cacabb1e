#include "lumikarten/eval/value_ranges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The cells of the histogram of `evaluate`.
constexpr int kHistogramCells = 5000;

// The p-th percentile (0 … 100) of the values, linearly between the two
// neighbours in sorted order; reorders the values.
double percentile(std::vector<float>& values, double p) {
    const double position = p / 100.0 * double(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(below), values.end());
    const double a = values[below];
    if (below + 1 >= values.size()) return a;
    // The next value up is the smallest of those after the nth element.
    const double b = *std::min_element(values.begin() + std::ptrdiff_t(below) + 1, values.end());
    return a + (position - double(below)) * (b - a);
}

// The round step for a span: 1, 2 or 5 × 10^k, the first of them at least a
// tenth of the span.
double roundStep(double span) {
    const double target = span / 10.0;
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= target * (1.0 - 1e-12)) return factor * power;
    return 10.0 * power;
}

// value / step, taken as the whole number it misses only by the rounding of
// the division (1 / 0.05 gives 19.999999999999996).
double steps(double value, double step) {
    const double q = value / step;
    const double whole = std::round(q);
    return std::fabs(q - whole) < 1e-9 * std::max(1.0, std::fabs(q)) ? whole : q;
}

bool fitsInFloat(double value) {
    return std::fabs(value) <= double(std::numeric_limits<float>::max());
}

}  // namespace

std::optional<ValueRange> roundHistogramRange(const ImageMatrix& map, double lower, double upper) {
    std::vector<float> counted;
    const float* values = map.rows.data();
    for (std::size_t i = 0; i < map.pixelCount(); ++i)
        if (std::isfinite(values[i]) && values[i] != 0.0f) counted.push_back(values[i]);
    if (counted.empty()) return std::nullopt;
    const double low = percentile(counted, lower);
    const double high = percentile(counted, upper);
    // One value alone: a step of a tenth of its size.
    const double span = high > low ? high - low : std::fabs(low);
    const double step = roundStep(span);
    double start = std::floor(steps(low, step)) * step;
    double end = std::ceil(steps(high, step)) * step;
    if (start > low) start -= step;
    if (!(end > high)) end += step;
    if (!fitsInFloat(start) || !fitsInFloat(end)) return std::nullopt;
    // In single precision, where the histogram works: the low end at or after
    // the start, and the high end inside the last of the histogram's cells as
    // it computes them (its cell width is rounded).
    ValueRange range{float(start), float(end)};
    if (double(range.start) > low) range.start = std::nextafter(range.start, -INFINITY);
    for (int more = 0; more < 3; ++more) {
        const float cellWidth = (range.end - range.start) / float(kHistogramCells);
        if (!std::isfinite(range.end) || !(cellWidth > 0.0f)) return std::nullopt;
        if ((high - double(range.start)) / double(cellWidth) < double(kHistogramCells)) return range;
        end += step;
        range.end = float(end);
    }
    return std::nullopt;
}

std::optional<ValueRange> percentileRange(const ImageMatrix& map, double lower, double upper,
                                          double fences) {
    std::vector<float> finite;
    finite.reserve(map.pixelCount());
    const float* values = map.rows.data();
    for (std::size_t i = 0; i < map.pixelCount(); ++i)
        if (std::isfinite(values[i])) finite.push_back(values[i]);
    if (finite.empty()) return std::nullopt;
    double low = percentile(finite, lower), high = percentile(finite, upper);
    if (fences > 0.0) {
        const double q1 = percentile(finite, 25.0), q3 = percentile(finite, 75.0);
        const double spread = q3 - q1;
        if (spread > 0.0) {
            low = std::max(low, q1 - fences * spread);
            high = std::min(high, q3 + fences * spread);
        }
    }
    ValueRange range{float(low), float(high)};
    if (!(range.end > range.start)) {
        const auto [smallest, largest] = std::minmax_element(finite.begin(), finite.end());
        range = {*smallest, *largest};
    }
    return range;
}
