#include "lumikarten/fit/curve_models.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "lumikarten/fit/curve_model_kernels.h"

namespace {

template <CurveModel M>
float modelFunctionOf(float x, const float* a, float* derivatives) {
    if (derivatives == nullptr) return ModelKernel<M>::value(x, a);
    return ModelKernel<M>::evaluate(x, a, derivatives);
}

constexpr std::array<float, 2> kLinearStart{10.0f, 10.0f};
constexpr std::array<float, 3> kSaturatingStart{0.0f, 10000.0f, 0.0001f};
constexpr std::array<float, 3> kQuadraticStart{0.0f, 10.0f, 0.5f};
constexpr std::array<float, 3> kSingleStart{0.1f, 10.0f, 1.0f};
// The first component starts ten times faster than the second (see header).
constexpr std::array<float, 5> kDoubleStart{1.0f, 10.0f, 0.1f, 10.0f, 0.01f};
constexpr std::array<float, 4> kStretchedStart{10.0f, 9.9f, 0.01f, 0.02f};
constexpr std::array<float, 3> kGaussStart{10.0f, 10.0f, 10.0f};

// "Sättingungs" is the established spelling of these map names; stored
// evaluations and users' lists refer to them, so it stays.
constexpr std::string_view kLinearNames[] = {"Parameter c (Lineares Modell)",
                                             "Parameter m (Lineares Modell)"};
constexpr std::string_view kSaturatingNames[] = {"Parameter c (Sättingungs-Modell)",
                                                 "Parameter L (Sättingungs-Modell)",
                                                 "Parameter a (Sättingungs-Modell)"};
constexpr std::string_view kQuadraticNames[] = {"Parameter c (Quadratisches Modell)",
                                                "Parameter b (Quadratisches Modell)",
                                                "Parameter a (Quadratisches Modell)"};
constexpr std::string_view kSingleNames[] = {"Parameter I0 (Einfach-exponentielles Modell)",
                                             "Parameter I (Einfach-exponentielles Modell)",
                                             "Parameter a (Einfach-exponentielles Modell)"};
constexpr std::string_view kDoubleNames[] = {"Parameter I0 (Doppelt-exponentielles Modell)",
                                             "Parameter If (Doppelt-exponentielles Modell)",
                                             "Parameter af (Doppelt-exponentielles Modell)",
                                             "Parameter Is (Doppelt-exponentielles Modell)",
                                             "Parameter as (Doppelt-exponentielles Modell)"};
constexpr std::string_view kStretchedNames[] = {"Parameter I0 (Gestreckt-exponentielles Modell)",
                                                "Parameter I (Gestreckt-exponentielles Modell)",
                                                "Parameter a1 (Gestreckt-exponentielles Modell)",
                                                "Parameter a2 (Gestreckt-exponentielles Modell)"};
constexpr std::string_view kGaussNames[] = {"Parameter A (Gauss-Modell)",
                                            "Parameter s (Gauss-Modell)",
                                            "Parameter xc (Gauss-Modell)"};

float inverseLinear(float y, const float* a, float* d) {
    if (d != nullptr) {
        d[0] = -1.0f / a[1];
        d[1] = (a[0] - y) / (a[1] * a[1]);
        d[2] = 1.0f / a[1];
    }
    return (y - a[0]) / a[1];
}

float inverseSaturating(float y, const float* a, float* d) {
    const float b = 1.0f - (y - a[0]) / a[1];
    const float lnB = std::log(b);
    if (d != nullptr) {
        const float q = a[1] * a[2] * b;
        d[0] = -1.0f / q;
        d[1] = -(y - a[0]) / (a[1] * q);
        d[2] = lnB / (a[2] * a[2]);
        d[3] = 1.0f / q;
    }
    return -lnB / a[2];
}

// Of the two roots r1 >= r2: of two non-negative roots the smaller, of one
// non-negative root that one, of two negative roots the one nearer to 0.
float inverseQuadratic(float y, const float* a, float* d) {
    const float h = a[1] / (2.0f * a[2]);
    const float D = std::sqrt(h * h - (a[0] - y) / a[2]);
    const float r1 = D - h;
    const float r2 = -h - D;
    float s = 1.0f;
    if (!(r1 < 0.0f) && r2 >= 0.0f) s = -1.0f;
    if (d != nullptr) {
        const float g = s / (2.0f * D);
        const float a2sq = a[2] * a[2];
        d[0] = -g / a[2];
        d[1] = g * a[1] / (2.0f * a2sq) - 1.0f / (2.0f * a[2]);
        d[2] = g * ((a[0] - y) / a2sq - a[1] * a[1] / (2.0f * a2sq * a[2])) + a[1] / (2.0f * a2sq);
        d[3] = g / a[2];
    }
    return s > 0.0f ? r1 : r2;
}

}  // namespace

bool isCurveModel(CurveModel model) noexcept { return parameterCount(model) > 0; }

int parameterCount(CurveModel model) noexcept {
    return dispatchCurveModel(model, []<CurveModel M>() { return ModelKernel<M>::m; }, 0);
}

ModelFunction modelFunction(CurveModel model) noexcept {
    return dispatchCurveModel(
        model, []<CurveModel M>() -> ModelFunction { return &modelFunctionOf<M>; },
        ModelFunction{nullptr});
}

std::span<const float> defaultStartValues(CurveModel model) noexcept {
    switch (model) {
        case CurveModel::Linear: return kLinearStart;
        case CurveModel::SaturatingExponential: return kSaturatingStart;
        case CurveModel::Quadratic: return kQuadraticStart;
        case CurveModel::SingleExponential: return kSingleStart;
        case CurveModel::DoubleExponential: return kDoubleStart;
        case CurveModel::StretchedExponential: return kStretchedStart;
        case CurveModel::Gauss: return kGaussStart;
    }
    return {};
}

bool startsFromCurve(CurveModel model) noexcept {
    return model == CurveModel::StretchedExponential;
}

void startValuesFor(CurveModel model, const float* x, const float* y, int n,
                    float* start) noexcept {
    if (model == CurveModel::StretchedExponential) {
        const std::array<float, 4> a = stretchedExponentialStart(x, y, n);
        for (std::size_t k = 0; k < a.size(); ++k) start[k] = a[k];
        return;
    }
    const std::span<const float> defaults = defaultStartValues(model);
    for (std::size_t k = 0; k < defaults.size(); ++k) start[k] = defaults[k];
}

std::array<float, 4> stretchedExponentialStart(const float* x, const float* y, int n) noexcept {
    if (n < 2) return kStretchedStart;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || (i > 0 && !(x[i] > x[i - 1])))
            return kStretchedStart;
    // Sums in double: the estimate must not depend on the order of rounding
    // more than the points themselves do.
    const int tail = std::max(1, n / 4);
    double sum = 0.0;
    for (int i = n - tail; i < n; ++i) sum += y[i];
    const double offset = sum / tail;
    const double amplitude = double(y[0]) - offset;
    if (!(std::fabs(amplitude) > 0.0)) return kStretchedStart;

    // The first point at or below half the amplitude (above it for a rising
    // curve, whose amplitude is negative).
    double halfLife = double(x[n - 1]) - double(x[0]);
    for (int i = 1; i < n; ++i) {
        const double part = (double(y[i]) - offset) / amplitude;
        if (part > 0.5) continue;
        const double before = (double(y[i - 1]) - offset) / amplitude;
        const double t = (before - 0.5) / (before - part);  // before > 0.5 >= part
        halfLife = double(x[i - 1]) + t * (double(x[i]) - double(x[i - 1])) - double(x[0]);
        break;
    }
    if (!(halfLife > 0.0)) halfLife = double(x[n - 1]) - double(x[0]);
    const float rate = float(std::log(2.0) / halfLife);
    if (!std::isfinite(rate) || !(rate > 0.0f)) return kStretchedStart;
    return {float(offset + amplitude), float(amplitude), rate, 1.0f};
}

std::string_view parameterName(CurveModel model, int index) noexcept {
    std::span<const std::string_view> names;
    switch (model) {
        case CurveModel::Linear: names = kLinearNames; break;
        case CurveModel::SaturatingExponential: names = kSaturatingNames; break;
        case CurveModel::Quadratic: names = kQuadraticNames; break;
        case CurveModel::SingleExponential: names = kSingleNames; break;
        case CurveModel::DoubleExponential: names = kDoubleNames; break;
        case CurveModel::StretchedExponential: names = kStretchedNames; break;
        case CurveModel::Gauss: names = kGaussNames; break;
    }
    if (index < 0 || std::size_t(index) >= names.size()) return {};
    return names[std::size_t(index)];
}

InverseFunction inverseFunction(CurveModel model) noexcept {
    switch (model) {
        case CurveModel::Linear: return &inverseLinear;
        case CurveModel::SaturatingExponential: return &inverseSaturating;
        case CurveModel::Quadratic: return &inverseQuadratic;
        default: return nullptr;
    }
}

float propagateError(const float* derivatives, const float* parameterErrors, float sigmaY,
                     int m) noexcept {
    double sum = 0.0;
    for (int k = 0; k < m; ++k) {
        const double term = double(derivatives[k]) * double(parameterErrors[k]);
        sum += term * term;
    }
    const double termY = double(derivatives[m]) * double(sigmaY);
    sum += termY * termY;
    return float(std::sqrt(sum));
}
