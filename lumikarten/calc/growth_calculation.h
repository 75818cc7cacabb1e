// The growth-curve and equivalent-dose calculation. From the images at one
// time slot of every dose group it builds the growth curve (signal of the
// regenerative dose groups against their irradiation duration), fits a growth
// model, inverts it at the natural signal (dose group 0) and propagates the
// errors into an equivalent-dose map with its error map:
//   - MASS protocol: one growth curve per pixel, with optional normalisation
//     (normalisation series), late-light correction (a later frame of the same
//     timeline) and zero-point correction;
//   - SAR protocol: one growth curve from the image integrals, 1 × 1 maps.
//
// Threads: the dialog runs runGrowth on its WorkerThread; the pixel loop runs
// on a pool whose threads lower their priority (kLoweredNiceIncrement nice
// steps), one LmFitter per pool thread, results bit-identical to one thread.
// The calculation does not look at the cancel flag and writes no progress
// texts; it keeps curvesDone/curvesTotal for tools' progress bars.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "common/progress_state.h"
#include "lumikarten/calc/calculation_check.h"
#include "lumikarten/calc/pixel_loop.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/fit/curve_models.h"
#include "lumikarten/fit/double_refinement.h"

inline constexpr const char* kGrowthTitle = "Berechnung der Wachstumskurven...";

// Bits of growthErrorFlags and naturalErrorFlags.
inline constexpr std::uint8_t kCountingErrorBit = 1;  // bit 0
inline constexpr std::uint8_t kReadoutNoiseBit = 2;   // bit 1

// How the error of the equivalent dose comes from the fit.
enum class DoseErrorModel : std::int32_t {
    // From the parameter errors alone, their covariances ignored (the windows'
    // way, and the default).
    Diagonal = 0,
    // With the full covariance matrix of the parameters. With normalisation the
    // counting noise of the normalisation signals is carried too: that of a
    // regenerative group's signal into sigma of its growth value (and with it
    // into the fit's weights), that of the natural group's signal, which scales
    // every growth value alike, into sigma of the natural signal.
    Covariance = 1,
};

struct GrowthJob {
    // Receives the results; must outlive the worker (see WorkerThread).
    GrowthEvaluation* evaluation = nullptr;
    // The Configuration's dose groups: doseGroups[0 … doseGroupCount−1].
    std::span<const std::unique_ptr<DoseGroup>> doseGroups;
    std::int32_t doseGroupCount = 0;
    std::int32_t timeSlot = 0;         // s
    std::int32_t lateLightFrame = -1;  // f, or −1 for none
    std::int32_t protocol = 1;         // 0 SAR, 1 MASS, other: nothing is calculated
    CurveModel model = CurveModel::Linear;
    std::int32_t zeroPointCorrection = 0;
    std::int32_t normalise = 0;
    std::uint8_t growthErrorFlags = kCountingErrorBit | kReadoutNoiseBit;
    std::uint8_t naturalErrorFlags = kCountingErrorBit | kReadoutNoiseBit;
    // Progress window state, shared with the window (or a tool's progress bar).
    std::shared_ptr<ProgressState> progress;
    // Pool threads of the pixel loop (0 = one per core) and their priority.
    PixelLoopSettings threads{0, true};
    // The tolerance of the fits (below the default they are refined in double
    // precision) and the error model of the equivalent dose.
    FitPrecision precision;
    DoseErrorModel doseErrors = DoseErrorModel::Diagonal;
    // With Covariance and normalisation: carry the normalisation signals'
    // counting noise (false leaves it out, for comparisons).
    bool normalisationNoise = true;
    // Called on the pool thread that completed a row, with the number of rows
    // completed so far (each value once, not necessarily in order).
    std::function<void(std::int32_t rowsDone)> afterRow;
};

// A job made for a Configuration: its dose groups and the given evaluation.
GrowthJob growthJobFor(const Configuration& configuration, GrowthEvaluation& evaluation);

// What makes a job impossible, checked before the worker starts. Both
// protocols: dose group 0 exists, the model is a growth model, the slot is
// not negative, every dose group's measurement timeline has an image at the
// slot. MASS also: with a late-light frame f ≥ 0 every regenerative
// measurement timeline has an image at f; with normalisation every
// normalisation timeline has images at the slot (and at f); every image read
// is at least as large as the natural image at the slot. A protocol other
// than 0 and 1 calculates nothing and is not refused.
CalculationCheck checkGrowthJob(const GrowthJob& job);

enum class GrowthEnd { Finished, Refused, Cancelled };

// The worker: checks the job (a refused job changes nothing and sets no flag),
// runs the SAR or MASS variant (or nothing for another protocol), then sets
// the progress state's finished flag and returns Finished. The MASS variant reports
// its progress after every row as the shine-down calculation does (curves
// fitted, remaining time, percent) and stops at the progress state's cancel
// request: the evaluation's maps are then deleted and no flag is set
// (Cancelled).
GrowthEnd runGrowth(const GrowthJob& job);

// Whether the fit of at least one pixel of a calculated evaluation succeeded
// (its cycles map holds an iteration count, not a negative failure code).
bool anyGrowthFitSucceeded(const GrowthEvaluation& evaluation);

// σ of a signal value v (not truncated): 1, √|v|, √2.3 or √(|v| + 2.3).
float growthSigma(float value, std::uint8_t errorFlags) noexcept;

// The steps of one growth curve that every kind of curve shares (a pixel's
// and a grain's): the caller sums or reads the signals, these turn them into
// points, sigmas and the equivalent dose, so that both compute alike.

// A growth value of the MASS protocol from the group's signal (late-light or
// offset corrected) and, with normalisation, its normalisation signal and the
// natural group's q0 (see naturalNormalisationFactor): q = signal's
// normalisation / q0 (10⁻⁶ / q0 for a normalisation signal of 0), value =
// signal / q; a negative value or one that is not a number becomes 0.
struct MassPoint {
    float value = 0.0f;
    float q = 0.0f;  // 0 without normalisation
};
MassPoint massGrowthPoint(float signal, float normalisationSignal, float q0,
                          bool normalise) noexcept;
// q0 from the natural group's normalisation signal: 10⁻⁵ in place of 0.
float naturalNormalisationFactor(float normalisationSignal) noexcept;

// Sigma of a normalised growth value v = s / q, q = Q / Q0, from the sigmas of
// the signal s and of the group's normalisation signal Q (that of Q0 scales
// every value of the curve alike and goes with the natural signal):
// sigma^2 = (sigma_s / q)^2 + (v sigma_Q / Q)^2; the second term only where Q > 0.
float normalisedSigma(float sigmaSignal, float normalisation, float sigmaNormalisation, float q,
                      float value) noexcept;
// Sigma of the natural signal N with the counting noise of its normalisation
// signal Q0 (> 0, else sigmaNatural as it is): sqrt(sigmaNatural^2 + (N sigma_Q0 / Q0)^2).
float naturalSigmaWithNormalisation(float sigmaNatural, float natural, float q0,
                                    float sigmaQ0) noexcept;

// The points of one growth curve, for the dose error with covariances.
struct CurvePoints {
    const float* x;
    const float* sigma;
    std::int32_t n;
};
struct DoseEstimate {
    float dose = 0.0f;
    float error = 0.0f;
};
// Equivalent dose and its error from the natural signal N (with its sigma)
// and the fit's parameters; with the curve's points the error includes the
// parameters' covariances, without them it comes from the parameter errors.
DoseEstimate estimateDose(CurveModel model, const float* parameters, const float* parameterErrors,
                          const CurvePoints* points, float natural, float sigmaNatural) noexcept;
