// The per-pixel calculations on a whole synthetic sample (default 512 × 512
// pixels, 20 frames, six dose groups): shine-down with the double-exponential
// model and MASS growth curves with each growth model (normalised), on 1 and 2
// threads. Reports microseconds per pixel of the whole calculation (wall clock,
// and CPU time of all threads) and the process's peak resident memory.
//
//   bin/calculation_benchmark                         (512 × 512)
//   LK_BENCH_SIZE=128 bin/calculation_benchmark       (a quicker look)
//
// The growth runs here keep normal priority so that the figures measure the
// calculation, not the machine's other load.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/calc/shine_down_calculation.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

Configuration& sampleConfiguration() {
    static Configuration configuration = [] {
        sim::SampleSettings settings;
        const char* size = std::getenv("LK_BENCH_SIZE");
        settings.width = settings.height = size ? std::atoi(size) : 512;
        sim::SyntheticSample sample = sim::generateSample(settings);
        return sim::takeConfiguration(sample);
    }();
    return configuration;
}

// CPU seconds of the whole process (every thread) and its peak resident memory.
double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Times one run of the calculation and reports it per pixel.
template <class Run>
void measure(benchmark::State& state, double pixels, Run run) {
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        run();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += processCpuSeconds() - cpuStart;
    }
    const double runs = double(state.iterations());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["wall_us_per_pixel"] = wall * 1e6 / runs / pixels;
    state.counters["cpu_us_per_pixel"] = cpu * 1e6 / runs / pixels;
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void ShineDownDoubleExponential(benchmark::State& state) {
    Configuration& configuration = sampleConfiguration();
    const ImageMatrix& first = *configuration.group(1)->measurement.at(0)->image;
    measure(state, double(first.pixelCount()), [&] {
        ShineDownJob job;
        job.configuration = &configuration;
        job.doseGroupIndex = 1;
        job.model = CurveModel::DoubleExponential;
        job.threadCount = static_cast<std::int32_t>(state.range(0));
        job.progress = std::make_shared<ProgressState>(kShineDownTitle, "", false);
        runShineDown(job);
    });
}

void MassGrowth(benchmark::State& state) {
    Configuration& configuration = sampleConfiguration();
    const ImageMatrix& first = *configuration.group(0)->measurement.at(0)->image;
    measure(state, double(first.pixelCount()), [&] {
        GrowthEvaluation evaluation;
        GrowthJob job = growthJobFor(configuration, evaluation);
        job.protocol = 1;
        job.model = static_cast<CurveModel>(state.range(0));
        job.normalise = 1;
        job.threads = PixelLoopSettings{static_cast<std::int32_t>(state.range(1)), false};
        runGrowth(job);
    });
}

}  // namespace

BENCHMARK(ShineDownDoubleExponential)
    ->ArgName("threads")->Arg(1)->Arg(2)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MassGrowth)
    ->ArgNames({"model", "threads"})
    ->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2})->Args({2, 1})->Args({2, 2})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
