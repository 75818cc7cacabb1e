#include "schichtdosis/plot_curves.h"

#include <cmath>

namespace {

// Non-finite values (a division by zero in a ratio) are left out, so that
// the finite part of the curves still gets a usable scale.
float largestOf(const std::vector<float>& series, float largest) {
    for (const float value : series) {
        if (std::isfinite(value) && value > largest) largest = value;
    }
    return largest;
}

}  // namespace

float automaticDepthMaximum(const DepthModel& model, const DepthCurveSelection& shown,
                            float current) {
    float largest = 0.0f;
    for (std::size_t c = 0; c < kDepthCurveCount; ++c) {
        if (shown[c]) largest = largestOf(model.profile().*kDepthCurves[c].series, largest);
    }
    return largest > 0.0f ? largest : current;
}

float automaticTimeMaximum(const DepthModel& model, const TimeCurveSelection& shown,
                           float current) {
    float largest = 0.0f;
    for (std::size_t c = 0; c < kTimeCurveCount; ++c) {
        if (shown[c]) largest = largestOf(model.timeCurves().*kTimeCurves[c].series, largest);
    }
    return largest > 0.0f ? largest : current;
}
