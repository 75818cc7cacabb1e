// The display ranges the evaluation window draws its maps with.
//
// A growth evaluation's maps carry the display range their writers gave
// them: from 0 ... 1, widened by every value written, failed pixels
// included. That range is kept wherever it shows the values the result
// filter keeps. Where it does not, the map gets the range of its finite
// values at the kept pixels instead:
//   - a dose map widened to ±4e10 by failed inversions draws every kept dose
//     in one grey (the kept values cover less than 1/64 of the range);
//   - a map whose kept values all lie at or beyond one end of the range
//     draws them all black or all white.
#pragma once

#include <cmath>

#include "lumikarten/image/image_matrix.h"

// The finite values of map at the pixels where kept is not 0.
struct KeptValueSpan {
    bool any = false;  // false: no kept pixel holds a finite value
    float low = 0.0f;
    float high = 0.0f;

    // Takes a value in (one that is not finite is left out) ...
    void take(float value) noexcept {
        if (!std::isfinite(value)) return;
        if (!any) {
            any = true;
            low = high = value;
        } else {
            if (value < low) low = value;
            if (value > high) high = value;
        }
    }
    // ... or the span of later values.
    void take(const KeptValueSpan& later) noexcept {
        if (!later.any) return;
        take(later.low);
        take(later.high);
    }
};
KeptValueSpan keptValueSpan(const ImageMatrix& map, const ImageMatrix& kept);

// Whether the display range minimum ... maximum leaves the kept values
// unseen: all of them at or below the minimum or at or above the maximum (a
// picture in one colour), or their span under 1/64 of the range (at most four
// of the 256 grey levels). False without kept values.
bool displayRangeHidesValues(float displayMinimum, float displayMaximum, const KeptValueSpan& span);

// Gives map the range of its kept values when its display range hides them;
// true when it changed the range. Nothing for maps of another size than kept.
bool showKeptValues(ImageMatrix& map, const ImageMatrix& kept);
// The same with the span of the kept values known.
bool showKeptValues(ImageMatrix& map, const KeptValueSpan& span);
