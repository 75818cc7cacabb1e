// The shine-down calculation: for every pixel of one dose group's measurement
// timeline, a decay model (single, double or stretched exponential) is fitted
// to the pixel's values over the images, each placed at the middle of its
// exposure and corrected by the image's readout offset. The results are the
// shine-down maps of the Configuration.
//
// Threads: the dialog runs runShineDown on its WorkerThread at normal
// priority; inside, the pixel loop uses a pool (one LmFitter per pool thread,
// results bit-identical to one thread). Before every pixel the cancel flag of
// the progress state is checked; a cancelled run deletes all shine-down maps
// and sets neither finished flag. After every pixel the second line of the
// progress window is rebuilt, after every row the remaining time and the
// progress value.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/progress_state.h"
#include "lumikarten/calc/calculation_check.h"
#include "lumikarten/calc/pixel_loop.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/fit/curve_models.h"
#include "lumikarten/fit/double_refinement.h"

inline constexpr const char* kShineDownTitle = "Berechnung der Ausleuchtkurven...";

struct ShineDownJob {
    // Receives the results; must outlive the worker (the dialog joins its
    // WorkerThread before it is destroyed, the main window owns the Configuration).
    Configuration* configuration = nullptr;
    // Progress window state, shared with the window (or a tool's progress bar).
    std::shared_ptr<ProgressState> progress;
    std::int32_t withReadoutNoise = 1;   // "Ausleserauschen"
    std::int32_t withCountingError = 1;  // "Zählfehler"
    CurveModel model = CurveModel::DoubleExponential;
    std::int32_t doseGroupIndex = 0;
    // Pool threads of the pixel loop (0 = one per core); priority stays normal.
    std::int32_t threadCount = 0;
    // The tolerance of the fits (below the default they are refined in double
    // precision, one pixel at a time).
    FitPrecision precision;
    // Called on the pool thread that completed a row, with the number of rows
    // completed so far (each value once, not necessarily in order); lets a
    // caller act at a known point of the run, e.g. cancel after two rows.
    std::function<void(std::int32_t rowsDone)> afterRow;
};

// What makes a job impossible, checked before the worker starts: the dose
// group must exist, the model be a decay model, the measurement timeline hold
// at least one image, and every image have pixels and be at least as large as
// the first.
CalculationCheck checkShineDownJob(const ShineDownJob& job);

enum class ShineDownEnd { Finished, Cancelled, Refused };

// The worker. Checks the job first (a refused job changes nothing and sets no
// flag); then replaces the shine-down maps, fits every pixel and sets the
// progress state's finished flag — or, when cancelled, deletes
// the shine-down maps again.
ShineDownEnd runShineDown(const ShineDownJob& job);

// σ of one shine-down point from its offset-corrected value y, with t = y
// truncated toward zero: 1, √|t|, √2.3 or √(|t| + 2.3) for the two error flags.
float shineDownSigma(float y, bool countingError, bool readoutNoise) noexcept;
