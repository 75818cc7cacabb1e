#include "lumikarten/eval/display_range.h"

#include <algorithm>
#include <cmath>

KeptValueSpan keptValueSpan(const ImageMatrix& map, const ImageMatrix& kept) {
    KeptValueSpan span;
    if (!map.hasPixels() || !kept.hasPixels() || map.width != kept.width ||
        map.height != kept.height)
        return span;
    const float* values = map.rows.data();
    const float* keep = kept.rows.data();
    const std::size_t count = std::min(map.pixelCount(), kept.pixelCount());
    for (std::size_t i = 0; i < count; ++i)
        if (keep[i] != 0.0f) span.take(values[i]);
    return span;
}

bool displayRangeHidesValues(float displayMinimum, float displayMaximum,
                             const KeptValueSpan& span) {
    if (!span.any) return false;
    if (!(displayMinimum < displayMaximum)) return true;  // no range: one colour
    if (span.high <= displayMinimum || span.low >= displayMaximum) return true;
    const double range = static_cast<double>(displayMaximum) - displayMinimum;
    return (static_cast<double>(span.high) - span.low) * 64.0 < range;
}

bool showKeptValues(ImageMatrix& map, const ImageMatrix& kept) {
    return showKeptValues(map, keptValueSpan(map, kept));
}

bool showKeptValues(ImageMatrix& map, const KeptValueSpan& span) {
    if (!displayRangeHidesValues(map.displayMinimum, map.displayMaximum, span)) return false;
    if (map.displayMinimum == span.low && map.displayMaximum == span.high) return false;
    map.displayMinimum = span.low;
    map.displayMaximum = span.high;
    return true;
}
