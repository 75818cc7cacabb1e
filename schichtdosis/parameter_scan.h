// The parameter scan ("t-Scan"): the depth model computed on a grid of
// extinction coefficients (outer loop) and evaluation intervals (inner loop),
// one line of totals per grid point.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "schichtdosis/depth_model.h"

// One axis of the grid: steps + 1 values from start to end inclusive.
struct GridAxis {
    double start = 1.0;
    double end = 10000.0;
    std::int32_t steps = 20;  // below 0 the axis has no value at all
    bool logarithmic = true;
};

// linear: a + i (b - a) / n; logarithmic: exp(ln a + i (ln b - ln a) / n).
// Double precision; callers use the value in single precision. Index n gives b.
double gridValue(double start, double end, std::int32_t steps, std::int32_t index,
                 bool logarithmic);

enum class GridAxisError {
    None,
    ZeroSteps,            // would divide by zero
    NonPositiveLogBound,  // logarithm of a value <= 0
};

GridAxisError checkGridAxis(const GridAxis& axis);
// A German sentence for the user; empty for None.
std::string gridAxisErrorText(GridAxisError error);

// The scan's column line (without line feed).
inline constexpr std::string_view kScanColumnLine =
    "Extinktionsk.\tHalbwertstiefe\tTransmission\ttMax\tED[Lab]\tED[Nat]\tVerhältnis";

// The three progress lines of the scan, as the progress window shows them.
std::string scanMuLine(float mu);   // "t    = " mu
std::string scanTimeLine(float T);  // "tMax = " T
std::string scanCountLine(std::int64_t i, std::int32_t muSteps, std::int32_t timeSteps);

struct ScanCallbacks {
    // One line of the file without its line feed; false stops the scan.
    std::function<bool(std::string_view line)> writeLine;
    // Progress line 0, 1 or 2 changed (may be empty).
    std::function<void(int line, const std::string& text)> progress;
};

// Runs the scan with base for every parameter except mu and T, writing the
// column line first. Both axes must have passed checkGridAxis. Leaves the model
// with the series of the last grid point. False when writeLine failed.
bool runParameterScan(DepthModel& model, const DepthModelParameters& base, const GridAxis& muAxis,
                      const GridAxis& timeAxis, const ScanCallbacks& callbacks);

// Runs the scan into a file at path (Windows-1252). False, and nothing
// changed at path, when the file cannot be created or written.
bool writeParameterScan(const std::string& path, DepthModel& model,
                        const DepthModelParameters& base, const GridAxis& muAxis,
                        const GridAxis& timeAxis,
                        const std::function<void(int, const std::string&)>& progress = {});
