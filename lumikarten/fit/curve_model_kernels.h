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
// terms() and derivatives() take one point (F = float) or four (F = Float4,
// what the fitter uses) with one parameter vector (P = float), or one point of
// each of eight fits (F = Float8) with their eight parameter vectors (P =
// Float8, what LmLaneFitter uses). Each lane computes exactly what the
// one-point form computes for its point and parameters.
// Build flag -ffp-contract=off (see CMakeLists.txt): no fused multiply-add, so
// every build computes the same numbers.
#pragma once

#include <cmath>
#include <type_traits>

#include "lumikarten/fit/curve_models.h"
#include "lumikarten/fit/exp_single.h"

template <CurveModel M>
struct ModelKernel;

// Every kernel computes f in terms(), which keeps the intermediate values the
// derivatives need (at most kMaxTerms values), and the derivatives from those
// in derivatives(). value() and evaluate() combine the two, so the fitter can
// evaluate f first and the derivatives only for steps it keeps, with the very
// same numbers.
inline constexpr int kMaxTerms = 3;

namespace kernel_detail {

template <class F>
inline F splat(float v) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        return v;
    } else {
        return F{} + v;
    }
}

inline float powSingle(float u, float p) noexcept { return std::pow(u, p); }
inline Float4 powSingle(Float4 u, float p) noexcept {
    return Float4{std::pow(u[0], p), std::pow(u[1], p), std::pow(u[2], p), std::pow(u[3], p)};
}
inline Float8 powSingle(Float8 u, Float8 p) noexcept {
    Float8 r;
    for (int lane = 0; lane < 8; ++lane) r[lane] = std::pow(u[lane], p[lane]);
    return r;
}
inline float logSingle(float u) noexcept { return std::log(u); }
inline Float4 logSingle(Float4 u) noexcept {
    return Float4{std::log(u[0]), std::log(u[1]), std::log(u[2]), std::log(u[3])};
}
inline Float8 logSingle(Float8 u) noexcept {
    Float8 r;
    for (int lane = 0; lane < 8; ++lane) r[lane] = std::log(u[lane]);
    return r;
}

}  // namespace kernel_detail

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
    template <class F, class P>
    static F terms(F x, const P* a, F*) noexcept {
        return a[0] + a[1] * x;
    }
    template <class F, class P>
    static void derivatives(F x, const P*, const F*, F* d) noexcept {
        d[0] = kernel_detail::splat<F>(1.0f);
        d[1] = x;
    }
};

template <>
struct ModelKernel<CurveModel::SaturatingExponential>
    : KernelCommon<CurveModel::SaturatingExponential> {
    static constexpr int m = 3;
    template <class F, class P>
    static F terms(F x, const P* a, F* t) noexcept {
        const F e = expSingle(-a[2] * x);
        t[0] = e;
        return a[0] + a[1] * (1.0f - e);
    }
    template <class F, class P>
    static void derivatives(F x, const P* a, const F* t, F* d) noexcept {
        const F e = t[0];
        d[0] = kernel_detail::splat<F>(1.0f);
        d[1] = 1.0f - e;
        d[2] = a[1] * x * e;
    }
};

template <>
struct ModelKernel<CurveModel::Quadratic> : KernelCommon<CurveModel::Quadratic> {
    static constexpr int m = 3;
    template <class F, class P>
    static F terms(F x, const P* a, F*) noexcept {
        return a[0] + a[1] * x + a[2] * (x * x);
    }
    template <class F, class P>
    static void derivatives(F x, const P*, const F*, F* d) noexcept {
        d[0] = kernel_detail::splat<F>(1.0f);
        d[1] = x;
        d[2] = x * x;
    }
};

// a0 is the decay rate, a1 the amplitude, a2 the background.
template <>
struct ModelKernel<CurveModel::SingleExponential> : KernelCommon<CurveModel::SingleExponential> {
    static constexpr int m = 3;
    template <class F, class P>
    static F terms(F x, const P* a, F* t) noexcept {
        const F e = expSingle(-a[0] * x);
        t[0] = e;
        return a[1] * e + a[2];
    }
    template <class F, class P>
    static void derivatives(F x, const P* a, const F* t, F* d) noexcept {
        const F e = t[0];
        d[0] = -x * a[1] * e;
        d[1] = e;
        d[2] = kernel_detail::splat<F>(1.0f);
    }
};

// a0 is the background; (a1, a2) and (a3, a4) are amplitude and rate of the
// two components.
template <>
struct ModelKernel<CurveModel::DoubleExponential> : KernelCommon<CurveModel::DoubleExponential> {
    static constexpr int m = 5;
    template <class F, class P>
    static F terms(F x, const P* a, F* t) noexcept {
        const F e1 = expSingle(-a[2] * x);
        const F e2 = expSingle(-a[4] * x);
        t[0] = e1;
        t[1] = e2;
        return a[0] + a[1] * e1 + a[3] * e2;
    }
    template <class F, class P>
    static void derivatives(F x, const P* a, const F* t, F* d) noexcept {
        const F e1 = t[0];
        const F e2 = t[1];
        d[0] = kernel_detail::splat<F>(1.0f);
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
    template <class F, class P>
    static F terms(F x, const P* a, F* t) noexcept {
        const F e = expSingle(-a[2] * x);
        const F u = 1.0f - e;
        const F p = kernel_detail::powSingle(u, a[3]);
        t[0] = e;
        t[1] = u;
        t[2] = p;
        return a[0] - a[1] * p;
    }
    template <class F, class P>
    static void derivatives(F x, const P* a, const F* t, F* d) noexcept {
        const F e = t[0];
        const F u = t[1];
        const F p = t[2];
        d[0] = kernel_detail::splat<F>(1.0f);
        d[1] = -p;
        d[2] = -a[1] * a[3] * x * kernel_detail::powSingle(u, a[3] - 1.0f) * e;
        d[3] = -a[1] * p * kernel_detail::logSingle(u);
    }
};

// a0 is the area, a1 the standard deviation, a2 the centre.
template <>
struct ModelKernel<CurveModel::Gauss> : KernelCommon<CurveModel::Gauss> {
    static constexpr int m = 3;
    // sqrt(6.283185308), the normalisation sqrt(2 pi) of the curve
    static constexpr float kSqrtTwoPi = 2.50662827463f;
    template <class F, class P>
    static F terms(F x, const P* a, F* t) noexcept {
        const F dx = x - a[2];
        const F g = expSingle(-(dx * dx) / (2.0f * a[1] * a[1]));
        t[0] = g;
        return a[0] / (a[1] * kSqrtTwoPi) * g;
    }
    template <class F, class P>
    static void derivatives(F x, const P* a, const F* t, F* d) noexcept {
        const F dx = x - a[2];
        const F g = t[0];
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
