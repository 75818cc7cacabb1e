// The curves the depth-model window can plot: for each its check box (id and
// text), its series of the model and its pen colour, in drawing order. Shared
// by the window (which builds its check boxes from it) and the drawing.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "schichtdosis/depth_model.h"

// What a curve needs to mean anything, besides a layer: a read-out (rate 1
// and evaluation interval greater than 0), a scaling of the integrals greater
// than 0, a usable summation step.
enum CurveNeeds : unsigned char {
    kNeedsNothing = 0,
    kNeedsReadOut = 1,
    kNeedsScaling = 2,
    kNeedsSummationStep = 4,
};

struct DepthCurveStyle {
    int controlId;
    const char* label;
    unsigned char red, green, blue;
    std::vector<float> DepthProfile::*series;
    unsigned char needs;
};

struct TimeCurveStyle {
    int controlId;
    const char* label;
    unsigned char red, green, blue;
    std::vector<float> TimeCurves::*series;
    unsigned char needs;
};

inline constexpr std::size_t kDepthCurveCount = 14;
inline constexpr std::size_t kTimeCurveCount = 4;
inline constexpr std::size_t kSingleTimeCurve = 0;  // index of 1036 in kTimeCurves

inline constexpr std::array<DepthCurveStyle, kDepthCurveCount> kDepthCurves = {{
    {1005, "Intensitätsverlauf / Stimulationsleistung", 255, 0, 255, &DepthProfile::intensity,
     kNeedsNothing},
    {1010, "OSL-Beitrag", 150, 0, 150, &DepthProfile::oslContribution, kNeedsReadOut},
    {1014, "Nat. Beta-Dosisleistung", 180, 180, 0, &DepthProfile::naturalDoseRate, kNeedsNothing},
    {1020, "Labor-Beta-Dosis", 0, 0, 255, &DepthProfile::labDose, kNeedsNothing},
    // Teal rather than white, which vanished on the light grey background.
    {1021, "Verhältnis", 0, 128, 128, &DepthProfile::doseRatio, kNeedsNothing},
    {1028, "Integral nat. Beta-Dosisleist.", 180, 100, 100, &DepthProfile::naturalDoseRateIntegral,
     kNeedsScaling},
    {1029, "Integral Labor-Beta-Dosis", 100, 100, 180, &DepthProfile::labDoseIntegral,
     kNeedsScaling},
    // Dark orange and dark green rather than the light greys 180 and 150,
    // which hardly stood out from the background 212, 208, 200 (every ratio
    // curve keeps a contrast of at least 3 : 1 to it).
    {1030, "Verhältnis", 190, 80, 0, &DepthProfile::integralRatio, kNeedsNothing},
    {1025, "Eff. Nat. Beta-Dosisleistung", 160, 160, 0, &DepthProfile::effectiveNaturalDoseRate,
     kNeedsReadOut},
    {1026, "Eff. Labor-Beta-Dosis", 0, 0, 200, &DepthProfile::effectiveLabDose, kNeedsReadOut},
    {1027, "Verhältnis", 0, 120, 0, &DepthProfile::effectiveRatio, kNeedsReadOut},
    {1022, "Eff. Int. nat. Beta-Dosisleist.", 160, 80, 200, &DepthProfile::effectiveNaturalIntegral,
     kNeedsReadOut | kNeedsScaling},
    {1023, "Eff. Int. Labor-Beta-Dosis", 80, 80, 200, &DepthProfile::effectiveLabIntegral,
     kNeedsReadOut | kNeedsScaling},
    {1024, "Verhältnis", 100, 100, 100, &DepthProfile::effectiveIntegralRatio, kNeedsReadOut},
}};

inline constexpr std::array<TimeCurveStyle, kTimeCurveCount> kTimeCurves = {{
    {1036, "OSL-Signal homogene Dosis", 255, 0, 255, &TimeCurves::single, kNeedsReadOut},
    {1035, "Gesamt OSL-Signal homogene Dosis", 180, 0, 180, &TimeCurves::summed,
     kNeedsReadOut | kNeedsSummationStep},
    {1033, "Gesamt OSL-Signal nat. DL", 180, 180, 0, &TimeCurves::summedNatural,
     kNeedsReadOut | kNeedsSummationStep},
    {1034, "Gesamt OSL-Signal Labor-Dosis", 0, 0, 255, &TimeCurves::summedLab,
     kNeedsReadOut | kNeedsSummationStep},
}};

using DepthCurveSelection = std::array<bool, kDepthCurveCount>;
using TimeCurveSelection = std::array<bool, kTimeCurveCount>;

// The automatic plot maxima: the largest value among all points of the shown
// curves when it is greater than 0, otherwise current (the last maximum).
float automaticDepthMaximum(const DepthModel& model, const DepthCurveSelection& shown,
                            float current);
float automaticTimeMaximum(const DepthModel& model, const TimeCurveSelection& shown, float current);
