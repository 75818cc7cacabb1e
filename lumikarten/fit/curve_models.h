// Curve models: the closed catalogue of functions that Lumikarten fits.
//
// Three growth models (signal against laboratory dose: Linear,
// SaturatingExponential, Quadratic), three decay models (OSL signal against
// stimulation time: SingleExponential, DoubleExponential,
// StretchedExponential) and the Gauss curve of a frequency distribution.
// For each model the catalogue gives the parameter count, the function value
// with its partial derivatives, the default start vector, the display name of
// each parameter and, for the growth models, the inverse function x(y) with
// its partial derivatives.
//
// A CurveModel is an int32 that is stored in result sets and shown in labels;
// values other than the seven below (3, 4, 7, 8, ...) name no model: their
// parameter count is 0, they have no function, inverse or start values, and
// every parameter name is empty.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

enum class CurveModel : std::int32_t {
    Linear = 0,
    SaturatingExponential = 1,
    Quadratic = 2,
    SingleExponential = 5,
    DoubleExponential = 6,
    StretchedExponential = 9,
    Gauss = 10,
};

// Largest parameter count of any model (DoubleExponential).
inline constexpr int kMaxCurveParameters = 5;

// f(x; a). When derivatives is not null it receives df/da_k for k = 0 ... m-1.
using ModelFunction = float (*)(float x, const float* a, float* derivatives);

// x with f(x; a) = y. When derivatives is not null it receives m + 1 values:
// dx/da_k for k = 0 ... m-1, then dx/dy.
using InverseFunction = float (*)(float y, const float* a, float* derivatives);

// True for the seven values that name a model.
bool isCurveModel(CurveModel model) noexcept;

// m, the number of parameters; 0 for a value that names no model.
int parameterCount(CurveModel model) noexcept;

// The model function; nullptr for a value that names no model.
ModelFunction modelFunction(CurveModel model) noexcept;

// The fixed start vector of every fit of this model (m values; empty for a
// value that names no model). DoubleExponential starts its first component
// ten times faster than the second: identical components would receive
// identical steps from the fitter and never separate.
std::span<const float> defaultStartValues(CurveModel model) noexcept;

// The start vector of a fit of `model` to the n points (x[i], y[i]), given in
// order of x: the default start vector, except for StretchedExponential,
// which starts from the curve itself (stretchedExponentialStart). Writes m
// values to start; nothing for a value that names no model.
void startValuesFor(CurveModel model, const float* x, const float* y, int n,
                    float* start) noexcept;
// True for the models whose start vector depends on the points.
bool startsFromCurve(CurveModel model) noexcept;

// A StretchedExponential start vector from a decay curve (points in order of
// x). The fixed start (10, 9.9, 0.01, 0.02) fails on almost every measured
// decay: from a rate of 0.01 and an exponent of 0.02 the first steps drive the
// rate negative and the fit ends as failed. Here the curve is read as
// offset + amplitude * exp(-rate * (x - x_first)) with exponent a3 = 1:
//   offset     the mean of the last quarter of the points (at least one),
//   amplitude  y_first - offset,
//   rate       ln 2 / half-life, the half-life being the time from the first
//              point until the curve first reaches offset + amplitude / 2
//              (linear between the two points around it),
// so a0 = offset + amplitude, a1 = amplitude, a2 = rate, a3 = 1. A curve that
// gives no usable estimate (fewer than two points, values that are not finite,
// no amplitude, x not increasing) gets the fixed start.
std::array<float, 4> stretchedExponentialStart(const float* x, const float* y, int n) noexcept;

// Display text (UTF-8) of parameter index; empty outside 0 ... m-1 or for a
// value that names no model. These texts name the parameter maps.
std::string_view parameterName(CurveModel model, int index) noexcept;

// The inverse of Linear, SaturatingExponential and Quadratic; nullptr for
// every other value. Values outside the curve's range come out not finite
// (Linear with a1 = 0, SaturatingExponential with (y - a0)/a1 >= 1) or not a
// number (Quadratic with a negative discriminant); callers store them as they
// come.
InverseFunction inverseFunction(CurveModel model) noexcept;

// sigma_x = sqrt(sum_k (dx/da_k * sigma_a_k)^2 + (dx/dy * sigma_y)^2) for the m + 1
// derivatives of an inverse function; covariances of the parameters are ignored.
float propagateError(const float* derivatives, const float* parameterErrors, float sigmaY,
                     int m) noexcept;
