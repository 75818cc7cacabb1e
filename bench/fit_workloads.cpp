#include "fit_workloads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

float countingSigma(float y) { return std::sqrt(std::fabs(std::trunc(y)) + 2.3f); }

}  // namespace

void FitWorkload::load(LmFitter& fitter, int c) const {
    const std::size_t n = std::size_t(pointCount);
    std::memcpy(fitter.x.data(), x.data(), n * sizeof(float));
    std::memcpy(fitter.y.data(), y.data() + std::size_t(c) * n, n * sizeof(float));
    std::memcpy(fitter.sigma.data(), sigma.data() + std::size_t(c) * n, n * sizeof(float));
}

std::vector<float> FitWorkload::startOf(int c) const {
    const int m = parameterCount(model);
    if (start.empty()) {
        const auto d = defaultStartValues(model);
        return {d.begin(), d.end()};
    }
    return {start[std::size_t(c)].begin(), start[std::size_t(c)].begin() + m};
}

FitWorkload makeFitWorkload(CurveModel model, int curveCount, std::uint64_t seed) {
    FitWorkload w;
    w.model = model;
    w.curveCount = curveCount;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> brightness(0.2f, 2.0f);

    switch (model) {
        case CurveModel::DoubleExponential:
        case CurveModel::SingleExponential:
        case CurveModel::StretchedExponential:
            w.pointCount = 20;
            for (int j = 0; j < 20; ++j) w.x.push_back(float(j) + 0.5f);
            break;
        case CurveModel::Gauss:
            w.pointCount = 40;
            for (int j = 0; j < 40; ++j) w.x.push_back(float(j) + 0.5f);
            break;
        case CurveModel::Linear:
            w.pointCount = 5;
            for (int j = 0; j < 5; ++j) w.x.push_back(float(j));
            break;
        default:
            w.pointCount = 5;
            for (int j = 1; j <= 5; ++j) w.x.push_back(100.0f * float(j));
            break;
    }
    const ModelFunction f = modelFunction(model);
    for (int c = 0; c < curveCount; ++c) {
        const float A = brightness(rng);
        std::array<float, kMaxCurveParameters> a{};
        switch (model) {
            case CurveModel::DoubleExponential: a = {50.0f, 2000.0f * A, 0.5f, 500.0f * A, 0.05f}; break;
            case CurveModel::SingleExponential: a = {0.3f, 2000.0f * A, 50.0f}; break;
            case CurveModel::StretchedExponential: a = {50.0f + 2500.0f * A, 2500.0f * A, 0.3f, 0.6f}; break;
            case CurveModel::SaturatingExponential: a = {20.0f, 5000.0f * A, 0.003f}; break;
            case CurveModel::Quadratic: a = {20.0f, 5.0f * A, 0.005f * A}; break;
            case CurveModel::Linear: a = {200.0f * A, 0.0f}; break;
            case CurveModel::Gauss: a = {1000.0f * A, 4.0f, 20.0f}; break;
        }
        w.truth.push_back(a);
        for (int j = 0; j < w.pointCount && model == CurveModel::Linear; ++j) {
            const float s = 0.1f * a[0];
            w.y.push_back(a[0] + s * std::normal_distribution<float>(0.0f, 1.0f)(rng));
            w.sigma.push_back(s);
        }
        for (int j = 0; j < w.pointCount && model != CurveModel::Linear; ++j) {
            const double mean = std::max(0.0, double(f(w.x[std::size_t(j)], a.data(), nullptr)));
            const float value = float(std::poisson_distribution<long>(mean)(rng));
            w.y.push_back(value);
            w.sigma.push_back(model == CurveModel::Gauss ? 1.0f : countingSigma(value));
        }
        if (model == CurveModel::StretchedExponential) {
            // The start from the curve itself, as the shine-down calculation
            // starts every pixel.
            std::array<float, kMaxCurveParameters> start{};
            startValuesFor(model, w.x.data(), w.y.data() + std::size_t(c * w.pointCount),
                           w.pointCount, start.data());
            w.start.push_back(start);
        }
        if (model == CurveModel::Gauss) {
            // Start values from the histogram's moments, as the histogram
            // evaluation estimates them.
            double sum = 0.0, sx = 0.0, sxx = 0.0;
            for (int j = 0; j < w.pointCount; ++j) {
                const double yj = w.y[std::size_t(c * w.pointCount + j)];
                const double xj = w.x[std::size_t(j)];
                sum += yj;
                sx += yj * xj;
                sxx += yj * xj * xj;
            }
            const double mean = sx / sum;
            const double sd = std::sqrt(std::max(1e-6, sxx / sum - mean * mean));
            w.start.push_back({float(sum), float(sd), float(mean)});
        }
    }
    return w;
}
