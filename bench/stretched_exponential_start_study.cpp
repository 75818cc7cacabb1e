// Stretched-exponential start vectors compared: the fixed start (10, 9.9,
// 0.01, 0.02) against the start from each curve (stretchedExponentialStart),
// on the benchmark's workload (20-point decays with counting noise, see
// fit_workloads.h) and on the natural-signal pixels (dose group 0) of the
// synthetic demo sample, whose decays have two components.
//
//   build-*/bin/stretched_exponential_start_study [--curves N] [--size N] [--seed S]
//
// For each set of curves and each start it prints the share of fits that
// succeed, the share that reach the lowest chi-square found (the lower of
// the two starts' results and, for the workload, the fit from the true
// parameters; within 0.1 %, the fitter's tolerance, and within 1 %), the
// median iteration count of the successful fits and the processor time per
// fit (one thread). For the demo sample it also runs the shine-down
// calculation with the stretched exponential and counts its failed pixels,
// which must be those of the start from each curve.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_time.h"
#include "common/progress_state.h"
#include "fit_workloads.h"
#include "lumikarten/calc/shine_down_calculation.h"
#include "lumikarten/fit/lm_fitter.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

constexpr CurveModel kModel = CurveModel::StretchedExponential;

// Curves of n points each, all with the same abscissae.
struct Curves {
    int n = 0;
    std::vector<float> x, y, sigma;
    int count() const { return n == 0 ? 0 : int(y.size()) / n; }
    void load(LmFitter& fitter, int c) const {
        std::copy_n(x.begin(), n, fitter.x.begin());
        std::copy_n(y.begin() + std::ptrdiff_t(c) * n, n, fitter.y.begin());
        std::copy_n(sigma.begin() + std::ptrdiff_t(c) * n, n, fitter.sigma.begin());
    }
};

struct Fits {
    std::vector<char> ok;
    std::vector<double> chiSquare;
    std::vector<int> iterations;
    double secondsPerFit = 0;
};

enum class Start { Fixed, FromCurve };

Fits fitAll(const Curves& curves, Start start) {
    LmFitter fitter(curves.n);
    const auto fixed = defaultStartValues(kModel);
    Fits fits;
    const int count = curves.count();
    const double begin = processorSeconds();
    for (int c = 0; c < count; ++c) {
        curves.load(fitter, c);
        float a[4];
        if (start == Start::Fixed)
            std::copy(fixed.begin(), fixed.end(), a);
        else
            startValuesFor(kModel, fitter.x.data(), fitter.y.data(), curves.n, a);
        const bool ok = fitter.fit(kModel, std::span<const float>(a, 4)) == 0;
        fits.ok.push_back(ok);
        fits.chiSquare.push_back(ok ? fitter.result.chiSquare : INFINITY);
        fits.iterations.push_back(ok ? fitter.result.outcome : 0);
    }
    fits.secondsPerFit = (processorSeconds() - begin) / std::max(count, 1);
    return fits;
}

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* title, const Curves& curves, const std::vector<double>& extraReference) {
    const Fits fixed = fitAll(curves, Start::Fixed);
    const Fits fromCurve = fitAll(curves, Start::FromCurve);
    const int count = curves.count();
    std::vector<double> lowest(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
        double best = std::min(fixed.chiSquare[std::size_t(c)], fromCurve.chiSquare[std::size_t(c)]);
        if (!extraReference.empty()) best = std::min(best, extraReference[std::size_t(c)]);
        lowest[std::size_t(c)] = best;
    }
    std::printf("\n%s: %d curves\n\n", title, count);
    std::printf("| start | fits succeed | lowest chi2 within 0.1 %% | within 1 %% | median iterations | "
                "CPU time per fit |\n|---|---|---|---|---|---|\n");
    for (const auto& [name, fits] : {std::pair{"fixed (10, 9.9, 0.01, 0.02)", &fixed},
                                     std::pair{"from the curve", &fromCurve}}) {
        int ok = 0, within = 0, near = 0;
        std::vector<double> iterations;
        for (int c = 0; c < count; ++c) {
            if (!fits->ok[std::size_t(c)]) continue;
            ++ok;
            iterations.push_back(fits->iterations[std::size_t(c)]);
            const double chi = fits->chiSquare[std::size_t(c)], low = lowest[std::size_t(c)];
            within += chi <= low * (1.0 + 1e-3);
            near += chi <= low * (1.0 + 1e-2);
        }
        std::printf("| %s | %.1f %% | %.1f %% | %.1f %% | %.0f | %.2f µs |\n", name,
                    100.0 * ok / count, 100.0 * within / count, 100.0 * near / count,
                    median(iterations), 1e6 * fits->secondsPerFit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int curveCount = 4096;
    sim::SampleSettings settings;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--curves") == 0) curveCount = std::atoi(argv[k + 1]);
        if (std::strcmp(argv[k], "--size") == 0) settings.width = settings.height = std::atoi(argv[k + 1]);
        if (std::strcmp(argv[k], "--seed") == 0) settings.seed = std::strtoull(argv[k + 1], nullptr, 10);
    }

    // The benchmark's workload, with the fit from the true parameters as a
    // further reference.
    const FitWorkload workload = makeFitWorkload(kModel, curveCount, 20261214u);
    Curves bench;
    bench.n = workload.pointCount;
    bench.x = workload.x;
    bench.y = workload.y;
    bench.sigma = workload.sigma;
    std::vector<double> fromTruth;
    {
        LmFitter fitter(bench.n);
        for (int c = 0; c < curveCount; ++c) {
            bench.load(fitter, c);
            const bool ok =
                fitter.fit(kModel, std::span<const float>(workload.truth[std::size_t(c)].data(), 4)) == 0;
            fromTruth.push_back(ok ? fitter.result.chiSquare : INFINITY);
        }
    }
    report("Benchmark workload (seed 20261214)", bench, fromTruth);

    // The demo sample's natural signal, each pixel's points as the shine-down
    // calculation takes them (counting error and readout noise).
    sim::SyntheticSample sample = sim::generateSample(settings);
    Configuration configuration = sim::takeConfiguration(sample);
    const Timeline& timeline = configuration.group(0)->measurement;
    Curves demo;
    demo.n = timeline.count;
    for (int j = 0; j < demo.n; ++j)
        demo.x.push_back(timeline.at(j)->timeOffset + 0.5f * timeline.at(j)->exposure);
    const std::int32_t width = timeline.at(0)->image->width, height = timeline.at(0)->image->height;
    for (std::int32_t r = 0; r < height; ++r)
        for (std::int32_t c = 0; c < width; ++c)
            for (int j = 0; j < demo.n; ++j) {
                const TimelineImage& image = *timeline.at(j);
                const float value = image.image->rows[r][c] - image.readoutNoise;
                demo.y.push_back(value);
                demo.sigma.push_back(shineDownSigma(value, true, true));
            }
    char title[128];
    std::snprintf(title, sizeof title, "Demo sample %d x %d, seed %llu, natural signal", width,
                  height, static_cast<unsigned long long>(settings.seed));
    report(title, demo, {});

    ShineDownJob job;
    job.configuration = &configuration;
    job.model = kModel;
    job.doseGroupIndex = 0;
    job.threadCount = 1;
    if (runShineDown(job) != ShineDownEnd::Finished) {
        std::fprintf(stderr, "the shine-down calculation did not finish\n");
        return 1;
    }
    const ResultMap& cycles = *configuration.shineDown.cycles;
    std::int64_t failed = 0;
    for (std::size_t p = 0; p < cycles.pixelCount(); ++p) failed += cycles.rows.data()[p] < 0.0f;
    std::printf("\nShine-down calculation, stretched exponential: %lld of %zu pixels failed (%.1f %% succeed)\n",
                static_cast<long long>(failed), cycles.pixelCount(),
                100.0 * double(std::int64_t(cycles.pixelCount()) - failed) / double(cycles.pixelCount()));
    return 0;
}
