// The curves the depth-model window can plot: for each its check box (id and
// text), its series of the model and its pen colour, in drawing order. Shared
// by the window (which builds its check boxes from it) and the drawing.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "schichtdosis/depth_model.h"

struct DepthCurveStyle {
    int controlId;
    const char* label;
    unsigned char red, green, blue;
    std::vector<float> DepthProfile::*series;
};

struct TimeCurveStyle {
    int controlId;
    const char* label;
    unsigned char red, green, blue;
    std::vector<float> TimeCurves::*series;
};

inline constexpr std::size_t kDepthCurveCount = 14;
inline constexpr std::size_t kTimeCurveCount = 4;
inline constexpr std::size_t kSingleTimeCurve = 0;  // index of 1036 in kTimeCurves

inline constexpr std::array<DepthCurveStyle, kDepthCurveCount> kDepthCurves = {{
    {1005, "Intensitätsverlauf / Stimulationsleistung", 255, 0, 255, &DepthProfile::intensity},
    {1010, "OSL-Beitrag", 150, 0, 150, &DepthProfile::oslContribution},
    {1014, "Nat. Beta-Dosisleistung", 180, 180, 0, &DepthProfile::naturalDoseRate},
    {1020, "Labor-Beta-Dosis", 0, 0, 255, &DepthProfile::labDose},
    // Teal rather than white, which vanished on the light grey background.
    {1021, "Verhältnis", 0, 150, 150, &DepthProfile::doseRatio},
    {1028, "Integral nat. Beta-Dosisleist.", 180, 100, 100, &DepthProfile::naturalDoseRateIntegral},
    {1029, "Integral Labor-Beta-Dosis", 100, 100, 180, &DepthProfile::labDoseIntegral},
    {1030, "Verhältnis", 180, 180, 180, &DepthProfile::integralRatio},
    {1025, "Eff. Nat. Beta-Dosisleistung", 160, 160, 0, &DepthProfile::effectiveNaturalDoseRate},
    {1026, "Eff. Labor-Beta-Dosis", 0, 0, 200, &DepthProfile::effectiveLabDose},
    {1027, "Verhältnis", 150, 150, 150, &DepthProfile::effectiveRatio},
    {1022, "Eff. Int. nat. Beta-Dosisleist.", 160, 80, 200,
     &DepthProfile::effectiveNaturalIntegral},
    {1023, "Eff. Int. Labor-Beta-Dosis", 80, 80, 200, &DepthProfile::effectiveLabIntegral},
    {1024, "Verhältnis", 100, 100, 100, &DepthProfile::effectiveIntegralRatio},
}};

inline constexpr std::array<TimeCurveStyle, kTimeCurveCount> kTimeCurves = {{
    {1036, "OSL-Signal homogene Dosis", 255, 0, 255, &TimeCurves::single},
    {1035, "Gesamt OSL-Signal homogene Dosis", 180, 0, 180, &TimeCurves::summed},
    {1033, "Gesamt OSL-Signal nat. DL", 180, 180, 0, &TimeCurves::summedNatural},
    {1034, "Gesamt OSL-Signal Labor-Dosis", 0, 0, 255, &TimeCurves::summedLab},
}};

using DepthCurveSelection = std::array<bool, kDepthCurveCount>;
using TimeCurveSelection = std::array<bool, kTimeCurveCount>;

// The automatic plot maxima: the largest value among all points of the shown
// curves when it is greater than 0, otherwise current (the last maximum).
float automaticDepthMaximum(const DepthModel& model, const DepthCurveSelection& shown,
                            float current);
float automaticTimeMaximum(const DepthModel& model, const TimeCurveSelection& shown, float current);
