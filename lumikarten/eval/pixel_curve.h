// PixelCurve: the growth curve of one pixel as the pixel detail view shows it:
// its laboratory dose points (irradiation duration against signal, with
// standard deviation and normalisation value), the natural signal, and the
// fit results (equivalent dose with error, model and parameters, r² and
// iterations). Built from a growth evaluation's maps or directly from the
// configuration's images; drawn by drawPixelCurve (pixel_curve_plot.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumikarten/image/image_matrix.h"

struct DoseGroup;
struct GrowthEvaluation;
class StaticTextSink;

struct PixelCurve {
    static constexpr const char* kFromGrowthCalculation = "Aus WTKBerechnung erstellt.";

    std::string originText;  // how the curve was built; not displayed
    int count = 0;
    std::vector<float> x, y, sigma, norm;  // count values each
    int column = 0;
    int row = 0;
    float natural = 0.0f;
    float naturalError = 0.0f;
    float equivalentDose = 0.0f;
    float doseError = 0.0f;
    int model = 0;  // CurveModel value of the growth fit
    int parameterCount = 0;
    std::vector<float> parameters;
    float correlation = 0.0f;
    float cycles = 0.0f;
    int normalise = 0;
    int hasNatural = 0;
    int hasFit = 0;

    // The pixel's points from the evaluation's growth maps ("WTK X", "WTK Y",
    // "WTK Sig", "WTK Normierung"), its natural signal and error; hasFit 0.
    // 1, with the curve unchanged, when a map is missing or the pixel lies
    // outside a map.
    int fromGrowthEvaluation(const GrowthEvaluation& evaluation, int pixelColumn, int pixelRow);

    // The pixel's fit results: dose, dose error, correlation and cycles from
    // the four maps, the model's parameter count and the pixel's value of each
    // parameter map; hasFit 1. 1, unchanged, for a missing map or a pixel
    // outside a map.
    int setFitResults(int fitModel, const ImageMatrix* doseMap, const ImageMatrix* errorMap,
                      const ImageMatrix* correlationMap, const ImageMatrix* cyclesMap,
                      std::span<const std::unique_ptr<ImageMatrix>> parameterMaps);

    // One point per dose group 1 ... doseGroupCount - 1 whose measurement
    // series holds an image in `slot`: x the irradiation duration, y the pixel
    // minus the image's readout noise, divided (when normalising) by the ratio
    // of the group's and group 0's normalisation images at the pixel (1 when
    // either is missing). The natural signal from group 0's image in the slot.
    // Images that do not cover the pixel count as missing.
    int fromConfiguration(std::span<const std::unique_ptr<DoseGroup>> doseGroups,
                          int doseGroupCount, int slot, int pixelColumn, int pixelRow,
                          bool normaliseSignal, const std::string& origin);
};

// The growth curve of pixel (column, row) of an evaluation as the evaluation
// window shows it: the points from the evaluation's growth maps with the fit
// results of the unfiltered maps (so that rejected pixels can be inspected
// too). None when a map is missing or does not cover the pixel.
std::optional<PixelCurve> growthPixelCurve(const GrowthEvaluation& evaluation, int column, int row);

// x rounded to n decimals, halves away from zero: x * 10^n plus 0.5 (minus
// 0.5 for negative x), truncated toward zero, divided by 10^n.
double roundToDecimals(double x, int n);

// The scales of a pixel curve plot in a rectangle, as drawPixelCurve uses them.
struct PixelCurveScales {
    float axisWidth = 0.0f;   // AW = 0.8 W
    float axisHeight = 0.0f;  // AH = 0.8 H
    float originX = 0.0f;     // X0 = left + 0.1 W
    float originY = 0.0f;     // Y0 = top + H - 0.1 H
    float xEnd = 0.0f;        // Xn, nice end of the dose axis
    float xScale = 0.0f;      // xs = AW / Xn, pixels per second
    float yScale = 0.0f;      // ys, pixels per signal (or normalisation) unit
    std::array<std::string, 6> xLabels;
    std::array<std::string, 6> yLabels;
};
PixelCurveScales pixelCurveScales(const PixelCurve& curve, int left, int top, int width, int height,
                                  int yMode);

// The texts of the pixel information panel, by control id (1226 position,
// 1227 dose, 1231 r², 1232 iterations, 1230 1233 1234 1236 1237 parameters,
// kPixelCurveNote why a result is missing). The position counts from 1, like
// every pixel position on the screen. A value that is not a number reads
// "nicht bestimmbar" (the dose) or "–", a failed fit "Zyklen: fehlgeschlagen",
// and the note names the reason: the fitter's failure, a growth curve that
// does not reach the natural signal, or a dose error that cannot be computed.
inline constexpr int kPixelCurveNote = 1238;
void writePixelCurveTexts(const PixelCurve& curve, StaticTextSink& texts);
