// Value ranges chosen from the values of a map: the batch tool's histogram
// range of `evaluate` when no --range is given and the range a map's PNG
// picture spans when no --png-range is given, and the ranges the window
// "Ausleuchtkurven auswerten" starts its panels and histogram with. Both leave a map's extreme
// values out (percentiles): a single failed fit that passes the result filter
// (a dose of −435 223 s among doses of 40 … 450 s) would otherwise squeeze the
// histogram into a few cells and turn the picture into one colour.
#pragma once

#include <optional>

#include "lumikarten/image/image_matrix.h"

struct ValueRange {
    float start = 0.0f;
    float end = 0.0f;
};

// A histogram range with round ends around the values the histogram counts
// (the finite values other than 0): from at or below their `lower` percentile
// to above their `upper` percentile (0 and 100: every value), both ends
// multiples of a step of 1, 2 or 5 × 10^k of about a tenth of that span. The
// value at the upper percentile lies inside the histogram's last cell. Nothing
// when the map has no such value or the ends reach beyond single precision.
std::optional<ValueRange> roundHistogramRange(const ImageMatrix& map, double lower, double upper);

// The lower and upper percentiles (0 … 100) of the map's finite values,
// linearly between the two neighbouring values of the sorted list, each
// pulled in to at most `fences` interquartile ranges beyond its quartile (the
// fences of a box plot; 0: no such limit). A map can hold far more than 0.5 %
// of failed fits far out (the unfiltered doses of the demo sample: 0.5 % below
// −735 925 s), and the fences keep them from stretching the picture's scale;
// quartiles that coincide set no limit. When the ends coincide (a map of
// almost one value), the smallest and largest finite value; nothing when the
// map has no finite value.
std::optional<ValueRange> percentileRange(const ImageMatrix& map, double lower, double upper,
                                          double fences = 0.0);
