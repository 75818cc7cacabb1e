// The sliders of the depth-model window have the positions 0 ... 200 and map
// them linearly, or linearly in the decimal logarithm, onto [lo, hi].
#pragma once

struct SliderScale {
    double lo = 0.0;
    double hi = 1.0;
    bool logarithmic = false;
};

constexpr int kSliderPositions = 200;

// v = lo + position / 200 * (hi - lo), rounded to float; 10^v when logarithmic.
float sliderValue(const SliderScale& scale, int position);

// The inverse, truncated toward zero: (x - lo) / (hi - lo) * 200 with
// x = log10(value) when logarithmic. Not clamped to 0 ... 200.
int sliderPosition(const SliderScale& scale, float value);
