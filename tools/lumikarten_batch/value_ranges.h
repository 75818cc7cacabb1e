// Value ranges the batch tool chooses from the values of a map: the histogram
// range of `evaluate` when no --range is given, and the range a map's PNG
// picture spans when no --png-range is given.
#pragma once

#include <optional>

#include "lumikarten/image/image_matrix.h"

struct ValueRange {
    float start = 0.0f;
    float end = 0.0f;
};

// The histogram range that covers every value the histogram counts (the
// finite values other than 0), with round ends: multiples of a step of 1, 2 or
// 5 × 10^k, about a tenth of the values' span. The start lies at or below the
// smallest value, the end above the largest (the histogram's last cell ends
// before its end). Nothing when the map has no such value or its values reach
// beyond single precision.
std::optional<ValueRange> roundRangeCovering(const ImageMatrix& map);

// The lower and upper percentiles (0 … 100) of the map's finite values,
// linearly between the two neighbouring values of the sorted list. When they
// coincide (a map of almost one value), the smallest and largest finite value;
// nothing when the map has no finite value.
std::optional<ValueRange> percentileRange(const ImageMatrix& map, double lower, double upper);
