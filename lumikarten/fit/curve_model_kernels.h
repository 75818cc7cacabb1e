// The curve models as compile-time kernels, one specialisation per model.
//
// The fitter instantiates its iteration once per model on these kernels, so
// the model function is inlined into the normal equations; modelFunction()
// hands out the very same kernels behind a function pointer. Both paths run
// the same single-precision operations in the same order, so a curve drawn
// with modelFunction() matches the fitter's `fitted` values bit for bit.
//
// Values and derivatives are single precision, like every stored value of a
// fit. evaluate() writes all m derivatives; value() computes f alone.
// Build flag -ffp-contract=off (see CMakeLists.txt): no fused multiply-add, so
// every build computes the same numbers.
#pragma once

#include <cmath>

#include "lumikarten/fit/curve_models.h"

template <CurveModel M>
struct ModelKernel;

// Every kernel computes f in terms(), which keeps the intermediate values the
// derivatives need (at most kMaxTerms floats), and the derivatives from those
// in derivatives(). value() and evaluate() combine the two, so the fitter can
// evaluate f first and the derivatives only for steps it keeps, with the very
// same numbers.
inline constexpr int kMaxTerms = 3;

template <CurveModel M>
struct KernelCommon {
    static float value(float x, const float* a) noexcept {
        float t[kMaxTerms];
        return ModelKernel<M>::terms(x, a, t);
    }
    static float evaluate(float x, const float* a, float* d) noexcept {
        float t[kMaxTerms];
        const float f = ModelKernel<M>::terms(x, a, t);
        ModelKernel<M>::derivatives(x, a, t, d);
        return f;
    }
};

template <>
struct ModelKernel<CurveModel::Linear> : KernelCommon<CurveModel::Linear> {
    static constexpr int m = 2;
    static float terms(float x, const float* a, float*) noexcept { return a[0] + a[1] * x; }
    static void derivatives(float x, const float*, const float*, float* d) noexcept {
        d[0] = 1.0f;
        d[1] = x;
    }
};

template <>
struct ModelKernel<CurveModel::SaturatingExponential>
    : KernelCommon<CurveModel::SaturatingExponential> {
    static constexpr int m = 3;
    static float terms(float x, const float* a, float* t) noexcept {
        const float e = std::exp(-a[2] * x);
        t[0] = e;
        return a[0] + a[1] * (1.0f - e);
    }
    static void derivatives(float x, const float* a, const float* t, float* d) noexcept {
        const float e = t[0];
        d[0] = 1.0f;
        d[1] = 1.0f - e;
        d[2] = a[1] * x * e;
    }
};

template <>
struct ModelKernel<CurveModel::Quadratic> : KernelCommon<CurveModel::Quadratic> {
    static constexpr int m = 3;
    static float terms(float x, const float* a, float*) noexcept {
        return a[0] + a[1] * x + a[2] * (x * x);
    }
    static void derivatives(float x, const float*, const float*, float* d) noexcept {
        d[0] = 1.0f;
        d[1] = x;
        d[2] = x * x;
    }
};

// a0 is the decay rate, a1 the amplitude, a2 the background.
template <>
struct ModelKernel<CurveModel::SingleExponential> : KernelCommon<CurveModel::SingleExponential> {
    static constexpr int m = 3;
    static float terms(float x, const float* a, float* t) noexcept {
        const float e = std::exp(-a[0] * x);
        t[0] = e;
        return a[1] * e + a[2];
    }
    static void derivatives(float x, const float* a, const float* t, float* d) noexcept {
        const float e = t[0];
        d[0] = -x * a[1] * e;
        d[1] = e;
        d[2] = 1.0f;
    }
};

// a0 is the background; (a1, a2) and (a3, a4) are amplitude and rate of the
// two components.
template <>
struct ModelKernel<CurveModel::DoubleExponential> : KernelCommon<CurveModel::DoubleExponential> {
    static constexpr int m = 5;
    static float terms(float x, const float* a, float* t) noexcept {
        const float e1 = std::exp(-a[2] * x);
        const float e2 = std::exp(-a[4] * x);
        t[0] = e1;
        t[1] = e2;
        return a[0] + a[1] * e1 + a[3] * e2;
    }
    static void derivatives(float x, const float* a, const float* t, float* d) noexcept {
        const float e1 = t[0];
        const float e2 = t[1];
        d[0] = 1.0f;
        d[1] = e1;
        d[2] = -x * a[1] * e1;
        d[3] = e2;
        d[4] = -x * a[3] * e2;
    }
};

// f = a0 - a1 * u^a3 with u = 1 - exp(-a2 x). At x = 0 (u = 0) the derivatives
// with respect to a2 and a3 are not numbers; decay points lie at the middle of
// an exposure, so x > 0.
template <>
struct ModelKernel<CurveModel::StretchedExponential>
    : KernelCommon<CurveModel::StretchedExponential> {
    static constexpr int m = 4;
    static float terms(float x, const float* a, float* t) noexcept {
        const float e = std::exp(-a[2] * x);
        const float u = 1.0f - e;
        const float p = std::pow(u, a[3]);
        t[0] = e;
        t[1] = u;
        t[2] = p;
        return a[0] - a[1] * p;
    }
    static void derivatives(float x, const float* a, const float* t, float* d) noexcept {
        const float e = t[0];
        const float u = t[1];
        const float p = t[2];
        d[0] = 1.0f;
        d[1] = -p;
        d[2] = -a[1] * a[3] * x * std::pow(u, a[3] - 1.0f) * e;
        d[3] = -a[1] * p * std::log(u);
    }
};

// a0 is the area, a1 the standard deviation, a2 the centre.
template <>
struct ModelKernel<CurveModel::Gauss> : KernelCommon<CurveModel::Gauss> {
    static constexpr int m = 3;
    // sqrt(6.283185308), the normalisation sqrt(2 pi) of the curve
    static constexpr float kSqrtTwoPi = 2.50662827463f;
    static float terms(float x, const float* a, float* t) noexcept {
        const float dx = x - a[2];
        const float g = std::exp(-(dx * dx) / (2.0f * a[1] * a[1]));
        t[0] = g;
        return a[0] / (a[1] * kSqrtTwoPi) * g;
    }
    static void derivatives(float x, const float* a, const float* t, float* d) noexcept {
        const float dx = x - a[2];
        const float g = t[0];
        // df/da0 = f / a0, written without the division so that it stays
        // defined for an area of 0.
        d[0] = g / (a[1] * kSqrtTwoPi);
        d[1] = g * a[0] / (kSqrtTwoPi * a[1] * a[1]) * ((dx * dx) / (a[1] * a[1]) - 1.0f);
        d[2] = g * a[0] * dx / (kSqrtTwoPi * a[1] * a[1] * a[1]);
    }
};

// Calls fn.template operator()<M>() for the model named by `model`; returns
// `otherwise` for a value that names no model.
template <typename Fn, typename R>
R dispatchCurveModel(CurveModel model, Fn&& fn, R otherwise) {
    switch (model) {
        case CurveModel::Linear:
            return fn.template operator()<CurveModel::Linear>();
        case CurveModel::SaturatingExponential:
            return fn.template operator()<CurveModel::SaturatingExponential>();
        case CurveModel::Quadratic:
            return fn.template operator()<CurveModel::Quadratic>();
        case CurveModel::SingleExponential:
            return fn.template operator()<CurveModel::SingleExponential>();
        case CurveModel::DoubleExponential:
            return fn.template operator()<CurveModel::DoubleExponential>();
        case CurveModel::StretchedExponential:
            return fn.template operator()<CurveModel::StretchedExponential>();
        case CurveModel::Gauss:
            return fn.template operator()<CurveModel::Gauss>();
    }
    return otherwise;
}
