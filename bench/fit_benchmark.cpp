// Time per fit of LmFitter for every curve model on realistic noisy curves
// (see fit_workloads.h). One thread; the curves are generated before timing,
// each timed iteration loads one curve into the fitter and fits it.
// fitLanes/*: the same curves eight at a time through LmLaneFitter (one
// iteration per curve that enters a lane; the fits still under way when the
// timing ends are finished untimed).
//
//   build-*/bin/fit_benchmark [--baseline] [--benchmark_repetitions=5]
//
// --baseline times the fitter's code for any x86-64 processor instead of its
// AVX2 code.
//
// Counters: "success" is the share of fits that succeeded, "iterations" the
// mean iteration count of those fits. Use the CPU column: on a shared machine
// the wall time includes the time other processes run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fit_workloads.h"
#include "lumikarten/fit/lm_fitter.h"
#include "lumikarten/fit/lm_lane_fitter.h"

namespace {

constexpr int kCurves = 4096;

void fitCurves(benchmark::State& state, CurveModel model, std::vector<float> fixedStart) {
    const FitWorkload workload = makeFitWorkload(model, kCurves, 20261214u);
    std::vector<std::vector<float>> starts;
    for (int c = 0; c < kCurves; ++c) {
        starts.push_back(fixedStart.empty() ? workload.startOf(c) : fixedStart);
    }
    LmFitter fitter(workload.pointCount);
    int c = 0;
    std::int64_t successes = 0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        workload.load(fitter, c);
        const int result = fitter.fit(model, starts[std::size_t(c)]);
        successes += result == 0;
        iterations += result == 0 ? fitter.result.outcome : 0;
        benchmark::DoNotOptimize(fitter.result.parameters.data());
        if (++c == kCurves) c = 0;
    }
    state.counters["success"] =
        benchmark::Counter(double(successes) / double(state.iterations()));
    state.counters["iterations"] =
        benchmark::Counter(double(iterations) / double(std::max<std::int64_t>(successes, 1)));
}

// Hands the workload's curves to the lane fitter, round and round, for as
// long as the benchmark runs.
class BenchmarkFeed final : public CurveFeed {
public:
    BenchmarkFeed(benchmark::State& state, const FitWorkload& workload)
        : state_(state), workload_(workload) {}
    CurveFeedAnswer next(LaneCurve& curve) override {
        if (!state_.KeepRunningBatch(1)) return CurveFeedAnswer::End;
        const int n = workload_.pointCount;
        const std::size_t offset = std::size_t(c_) * std::size_t(n);
        for (int i = 0; i < n; ++i) {
            curve.x[std::size_t(i)] = workload_.x[std::size_t(i)];
            curve.y[std::size_t(i)] = workload_.y[offset + std::size_t(i)];
            curve.sigma[std::size_t(i)] = workload_.sigma[offset + std::size_t(i)];
        }
        if (!workload_.start.empty()) {
            const auto& start = workload_.start[std::size_t(c_)];
            std::copy_n(start.begin(), curve.start.size(), curve.start.begin());
        }
        if (++c_ == workload_.curveCount) c_ = 0;
        return CurveFeedAnswer::Curve;
    }
    void take(const LaneFit& fit) override {
        successes += fit.status() == 0;
        iterations += fit.status() == 0 ? fit.outcome : 0;
        ++fits;
    }
    std::int64_t successes = 0;
    std::int64_t iterations = 0;
    std::int64_t fits = 0;

private:
    benchmark::State& state_;
    const FitWorkload& workload_;
    int c_ = 0;
};

void fitLanes(benchmark::State& state, CurveModel model) {
    const FitWorkload workload = makeFitWorkload(model, kCurves, 20261214u);
    LmLaneFitter fitter(workload.pointCount);
    BenchmarkFeed feed(state, workload);
    fitter.fitAll(model, feed);
    state.counters["success"] = benchmark::Counter(double(feed.successes) / double(feed.fits));
    state.counters["iterations"] =
        benchmark::Counter(double(feed.iterations) / double(std::max<std::int64_t>(feed.successes, 1)));
}

}  // namespace

BENCHMARK_CAPTURE(fitCurves, DoubleExponential, CurveModel::DoubleExponential, {});
BENCHMARK_CAPTURE(fitCurves, DoubleExponentialOldStart, CurveModel::DoubleExponential,
                  {1.0f, 10.0f, 0.01f, 10.0f, 0.01f});
BENCHMARK_CAPTURE(fitCurves, SingleExponential, CurveModel::SingleExponential, {});
BENCHMARK_CAPTURE(fitCurves, StretchedExponential, CurveModel::StretchedExponential, {});
BENCHMARK_CAPTURE(fitCurves, StretchedExponentialFixedStart, CurveModel::StretchedExponential,
                  {10.0f, 9.9f, 0.01f, 0.02f});
BENCHMARK_CAPTURE(fitCurves, SaturatingExponential, CurveModel::SaturatingExponential, {});
BENCHMARK_CAPTURE(fitCurves, Quadratic, CurveModel::Quadratic, {});
BENCHMARK_CAPTURE(fitCurves, Linear, CurveModel::Linear, {});
BENCHMARK_CAPTURE(fitCurves, Gauss, CurveModel::Gauss, {});
BENCHMARK_CAPTURE(fitLanes, DoubleExponential, CurveModel::DoubleExponential);
BENCHMARK_CAPTURE(fitLanes, SingleExponential, CurveModel::SingleExponential);
BENCHMARK_CAPTURE(fitLanes, StretchedExponential, CurveModel::StretchedExponential);
BENCHMARK_CAPTURE(fitLanes, SaturatingExponential, CurveModel::SaturatingExponential);
BENCHMARK_CAPTURE(fitLanes, Quadratic, CurveModel::Quadratic);
BENCHMARK_CAPTURE(fitLanes, Linear, CurveModel::Linear);
BENCHMARK_CAPTURE(fitLanes, Gauss, CurveModel::Gauss);

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int k = 0; k < argc; ++k) {
        if (std::string_view(argv[k]) == "--baseline") {
            LmFitter::useWideVectors(false);
        } else {
            args.push_back(argv[k]);
        }
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
