#include "schichtdosis/slider_scale.h"

#include <algorithm>
#include <cmath>

float sliderValue(const SliderScale& scale, int position) {
    const float v = static_cast<float>(
        scale.lo + (position / static_cast<double>(kSliderPositions)) * (scale.hi - scale.lo));
    if (!scale.logarithmic) return v;
    return static_cast<float>(std::pow(10.0, static_cast<double>(v)));
}

int sliderPosition(const SliderScale& scale, float value) {
    const double x = scale.logarithmic ? std::log10(static_cast<double>(value)) : value;
    const double position = (x - scale.lo) / (scale.hi - scale.lo) * kSliderPositions;
    if (!std::isfinite(position)) return 0;
    // Far outside the slider's range the position only needs to stay outside it.
    return static_cast<int>(std::trunc(std::clamp(position, -1.0e9, 1.0e9)));
}
