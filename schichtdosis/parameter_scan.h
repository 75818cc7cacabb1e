// The parameter scan ("t-Scan"): the depth model computed on a grid of
// extinction coefficients (outer loop) and evaluation intervals (inner loop),
// one line of totals per grid point.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "schichtdosis/depth_model.h"

// One axis of the grid: steps + 1 values from start to end inclusive.
struct GridAxis {
    double start = 1.0;
    double end = 10000.0;
    std::int32_t steps = 20;  // at least 1 (checkGridAxis)
    bool logarithmic = true;
};

// linear: a + i (b - a) / n; logarithmic: exp(ln a + i (ln b - ln a) / n).
// Double precision; callers use the value in single precision. Index n gives b.
double gridValue(double start, double end, std::int32_t steps, std::int32_t index,
                 bool logarithmic);

enum class GridAxisError {
    None,
    ZeroSteps,            // 0 would divide by zero; below 0 the axis has no value
    NonPositiveLogBound,  // logarithm of a value <= 0
};

GridAxisError checkGridAxis(const GridAxis& axis);
// A German sentence for the user; empty for None.
std::string gridAxisErrorText(GridAxisError error);

// The scan's column line (without line feed).
inline constexpr std::string_view kScanColumnLine =
    "Extinktionsk.\tHalbwertstiefe\tTransmission\ttMax\tED[Lab]\tED[Nat]\tVerhältnis";

// The three progress lines of the scan, as the progress window shows them.
std::string scanMuLine(float mu);   // "μ    = " mu
std::string scanTimeLine(float T);  // "tMax = " T
// After pass i (from 0) of the outer loop: the grid points computed so far of
// all of them, "42 von 441 Berechnungen (10 %)".
std::string scanCountLine(std::int64_t i, std::int32_t muSteps, std::int32_t timeSteps);

// The comment lines after the rows (each starting with "# "): the parameters
// of the model that every grid point shares.
std::vector<std::string> scanParameterLines(const DepthModelParameters& base);

struct ScanCallbacks {
    // One line of the file without its line feed; false stops the scan.
    std::function<bool(std::string_view line)> writeLine;
    // Progress line 0, 1 or 2 changed (may be empty).
    std::function<void(int line, const std::string& text)> progress;
};

// Runs the scan with base for every parameter except mu and T, writing the
// column line first and the parameter lines last. Both axes must have passed
// checkGridAxis. Leaves the model with the series of the last grid point.
// False when writeLine failed, or when a total is no finite number: then
// *undefined (if given) names the grid point and the column, and the caller
// discards what was written.
bool runParameterScan(DepthModel& model, const DepthModelParameters& base, const GridAxis& muAxis,
                      const GridAxis& timeAxis, const ScanCallbacks& callbacks,
                      std::string* undefined = nullptr);

// Runs the scan into a file at path (Windows-1252). False, and nothing
// changed at path, when the file cannot be created or written or a total is
// undefined (then *undefined says why).
bool writeParameterScan(const std::string& path, DepthModel& model,
                        const DepthModelParameters& base, const GridAxis& muAxis,
                        const GridAxis& timeAxis,
                        const std::function<void(int, const std::string&)>& progress = {},
                        std::string* undefined = nullptr);
