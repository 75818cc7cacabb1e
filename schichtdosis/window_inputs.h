// The edit fields of the depth-model window read as numbers, and the short
// German texts the window shows in place of what cannot be drawn or is no
// number. Qt-free, so that the rules are tested without a window.
//
// Typed numbers take a decimal comma like a decimal point ("0,5" is 0.5); a
// text that holds no number ("abc", "inf") reads as 0. A plot has a scale only
// when its extent and its maximum are finite and greater than 0; otherwise the
// plot stays empty and one line names the field at fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "schichtdosis/parameter_scan.h"
#include "schichtdosis/plot_curves.h"

// The number typed into an edit field, in single precision. Values beyond the
// range of float become +-infinity (never an undefined conversion).
float typedFloat(std::string_view text);

// Whether the text begins with a number at all (blanks and a sign allowed
// before it); a text without one reads as 0.
bool holdsTypedNumber(std::string_view text);

// The whole number typed into an edit field (a decimal comma read like a
// point, "1e2" is 100); nothing when the text holds no number or one with
// decimals ("5,5"), or one beyond the 32-bit range.
std::optional<std::int32_t> typedInteger(std::string_view text);

// Why the text of "Jede … Ausleuchtkurve zur Summenbildung verwenden" is no
// usable step: it must be a whole number from 1 to the 400 depth points.
// The sentence of the message box; empty when the step is usable.
std::string summationStepFault(std::string_view text);

// The texts of one frame of "Werte-Raster berechnen".
struct GridAxisTexts {
    std::string start;
    std::string end;
    std::string steps;
    bool logarithmic = true;
};
enum class GridField { Start, End, Steps };
struct GridTextFault {
    std::string message;  // a German sentence
    GridField field;      // the field to put the focus on
};

// Why a frame's texts give no grid: start and end must hold finite numbers,
// the steps a whole number from 1 on, a logarithmic grid start and end above 0.
std::optional<GridTextFault> checkGridAxisTexts(const GridAxisTexts& texts);

// The axis the texts give (typed numbers; a step count that is no whole
// number gives 0).
GridAxis gridAxisOf(const GridAxisTexts& texts);

// The rule both plots draw by: finite and greater than 0.
bool usablePlotScale(float value);

// Empty when the depth plot can be drawn with this layer and maximum;
// otherwise the line shown in the empty plot. The edges are the texts of
// "Oberkante [mm]:" and "Unterkante [mm]:", read with typedFloat; maximum is
// the plot maximum in use and maximumText the text of "Maximum Plotachse:".
std::string depthPlotFault(std::string_view upperEdgeText, std::string_view lowerEdgeText,
                           float maximum, std::string_view maximumText);

// The same for the time plot: the text of "Max. Zeitachse:", the intensity
// maximum in use and the text of "Max. Intensität:".
std::string timePlotFault(std::string_view timeAxisText, float maximum,
                          std::string_view maximumText);

// The texts of the window's edit fields that the faults below look at.
struct WindowFieldTexts {
    std::string upperEdge;        // 1003
    std::string lowerEdge;        // 1004
    std::string depthMaximum;     // 1031
    std::string integralScaling;  // 1032
    std::string timeMaximum;      // 1037
    std::string timeAxis;         // 1038
    std::string rate1;            // 1040
    std::string summationStep;    // 1047
};

// What the window cannot show, each with the line naming the field at fault
// (empty where all is well). A whole plot stays empty with its line in the
// middle; single curves that would be meaningless are left out and named in
// a line at the bottom of their plot; the three totals read "nicht
// bestimmbar" with their line below them.
struct WindowFaults {
    std::string depthPlot;
    std::string depthCurves;
    DepthCurveSelection depthLeftOut{};
    std::string timePlot;
    std::string timeCurves;
    TimeCurveSelection timeLeftOut{};
    std::string results;
};

// depthMaximum and timeMaximum are the plot maxima in use; shownDepth and
// shownTime the curves whose boxes are on.
WindowFaults windowFaults(const WindowFieldTexts& texts, float depthMaximum, float timeMaximum,
                          const DepthCurveSelection& shownDepth,
                          const TimeCurveSelection& shownTime);

// A number as the window shows it: formatSignificant with the digits, but a
// large whole number in full instead of exponential notation ("100000." for
// 1e5, not "1.e+05").
std::string readableNumber(double value, int digits);

// A result as the window shows it: formatSignificant with the digits, and for
// a value that is no number a German word ("nicht bestimmbar" for 0 / 0,
// "unendlich" and "minus unendlich" for the infinities).
std::string resultText(double value, int digits);
