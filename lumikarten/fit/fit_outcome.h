// What a fit ends with: the options a fit runs with, its results, the named
// failure codes and their text for the user.
//
// A fit's outcome is the number of iterations it needed (>= 0) or a negative
// failure code. The codes are stored in result maps ("Benötigte Zyklen der
// Anpassungs-Routine") and in the evaluation's files, so their values never
// change; new failures get new values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lumikarten/fit/curve_models.h"

// The failure codes. The fitter builds the singular-matrix codes from the
// stage of the fit (256 first step, 512 a later step, 768 the covariance) plus
// 32 plus the kind (1 a pivot column chosen twice, 2 a zero or missing pivot).
// The elimination picks each pivot among columns not used before, so the
// "column chosen twice" codes are a guard that no input triggers.
enum class FitFailure : std::int32_t {
    None = 0,                          // no failure (a fit of 0 iterations)
    InvalidModel = -1,                 // no model, or a start vector of the wrong length
    FirstStepColumnTwice = -289,       // singular matrix in the first step
    FirstStepSingular = -290,
    LaterStepColumnTwice = -545,       // singular matrix in a later step
    LaterStepSingular = -546,          // (also the damped matrix of the double-precision refinement)
    CovarianceColumnTwice = -801,      // singular matrix when computing the covariance
    CovarianceSingular = -802,
    NoConvergence = -4096,             // no convergence within the iteration limit
    // The saturating growth curve without a dose above 0: all of its points
    // lie at dose 0, where the curve's derivatives by amplitude and rate
    // vanish, so its damped matrix is singular. It shares that code because
    // it is that case, and because result maps written before it had a name
    // hold -546 for it.
    NoDoseAboveZero = LaterStepSingular,
};

// The stage of a fit for the codes the fitter builds (see FitFailure).
enum class FitStage : std::int32_t { FirstStep = 256, LaterStep = 512, Covariance = 768 };

constexpr std::int32_t fitFailureCode(FitFailure failure) noexcept {
    return static_cast<std::int32_t>(failure);
}

// The code of a singular system found by the elimination in `stage`:
// elimination error 1 (column chosen twice) or 2 (no pivot).
constexpr std::int32_t singularMatrixCode(FitStage stage, int eliminationError) noexcept {
    return -(static_cast<std::int32_t>(stage) + 32 + eliminationError);
}
static_assert(singularMatrixCode(FitStage::FirstStep, 1) == fitFailureCode(FitFailure::FirstStepColumnTwice));
static_assert(singularMatrixCode(FitStage::LaterStep, 2) == fitFailureCode(FitFailure::LaterStepSingular));
static_assert(singularMatrixCode(FitStage::Covariance, 2) == fitFailureCode(FitFailure::CovarianceSingular));

// How a fit runs.
struct FitOptions {
    float tolerance = 0.001f;  // relative chi-square change that ends the iteration
    std::int32_t maxIterations = 500;
};

// What a fit yields. On failure parameters, errors, chiSquare and rSquared are
// 0 and outcome holds the failure code.
struct FitResult {
    // The first parameterCount(model) entries are used; the rest read 0.
    std::array<float, kMaxCurveParameters> parameters{};
    std::array<float, kMaxCurveParameters> parameterErrors{};  // square roots of the covariance diagonal
    float chiSquare = 0.0f;
    float rSquared = 0.0f;  // squared Pearson correlation of the points and the fitted values
    std::int32_t outcome = 0;  // iterations needed, or a FitFailure code

    bool succeeded() const noexcept { return outcome >= 0; }
    // 0 on success, -1 on failure, as the fitters return it.
    int status() const noexcept { return succeeded() ? 0 : -1; }
};

enum class TextLanguage { German, English };

// The reason of a failed fit: "Matrix singulär" / "singular matrix" for a
// singular system in a step of the iteration, "Kovarianzmatrix singulär" /
// "singular covariance matrix", "keine Konvergenz" / "no convergence",
// "Modell oder Startwerte ungültig" / "invalid model or start values", and
// "Fehlercode <code>" / "error code <code>" for any other negative code. Empty
// for an outcome >= 0 (the iterations of a successful fit).
std::string fitFailureText(std::int32_t outcome, TextLanguage language);

// The German reason, as the windows show it.
inline std::string fitFailureReason(std::int32_t outcome) {
    return fitFailureText(outcome, TextLanguage::German);
}
