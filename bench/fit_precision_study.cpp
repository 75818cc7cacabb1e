// What the tolerance and the error model of the MASS growth calculation change
// on the synthetic demo sample (the one `lumikarten-batch demo` makes): for
// each setting the share of doses at the least-squares optimum (found without
// the program's fitters, tests/support/saturating_optimum.h; within 1 % of the
// dose's error with covariances), the median
// change of the dose against the default setting, the spread of
// (dose - truth) / error, and the processor time per pixel.
//
//   build-*/bin/fit_precision_study [--size N] [--seed S]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_time.h"
#include "lumikarten/calc/growth_calculation.h"
#include "tests/support/saturating_optimum.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/synthetic_sample.h"

namespace {

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

double spread(const std::vector<double>& values) {
    const double centre = median(values);
    std::vector<double> deviation;
    for (double v : values) deviation.push_back(std::fabs(v - centre));
    return 1.4826 * median(deviation);
}

struct Setting {
    const char* name;
    float tolerance;
    DoseErrorModel errors;
    bool normalisationNoise;
};

struct Outcome {
    double cpuPerPixel = 0;
    std::int64_t pixels = 0, finite = 0, failed = 0;
    std::int64_t atOptimum = 0, noOptimum = 0, elsewhere = 0;
    double medianChange = NAN;  // median |D - D_default| / D_default
    double zSpread = NAN, zSpreadGrains = NAN, insideOne = NAN;
};

GrowthEvaluation run(const Configuration& configuration, bool normalise, const Setting& setting,
                     double* cpu) {
    GrowthEvaluation evaluation;
    GrowthJob job = growthJobFor(configuration, evaluation);
    job.protocol = 1;
    job.model = CurveModel::SaturatingExponential;
    job.normalise = normalise ? 1 : 0;
    job.timeSlot = 0;
    job.threads = PixelLoopSettings{1, false};
    job.precision.tolerance = setting.tolerance;
    job.doseErrors = setting.errors;
    job.normalisationNoise = setting.normalisationNoise;
    const double start = processorSeconds();
    runGrowth(job);
    *cpu = processorSeconds() - start;
    return evaluation;
}

Outcome compare(const sim::SyntheticSample& truth, const GrowthEvaluation& e,
                const GrowthEvaluation* reference, double cpu) {
    Outcome o;
    const std::int32_t w = e.equivalentDose->width, h = e.equivalentDose->height;
    o.pixels = std::int64_t(w) * h;
    o.cpuPerPixel = cpu / double(o.pixels);
    std::vector<char> verdict(std::size_t(o.pixels), 0);  // 1 at, 2 no optimum, 3 elsewhere
    const auto check = [&](std::int32_t first, std::int32_t step) {
        for (std::int32_t r = first; r < h; r += step)
            for (std::int32_t c = 0; c < w; ++c) {
                const double dose = e.equivalentDose->rows[r][c];
                if (!std::isfinite(dose) || !std::isfinite(e.absoluteError->rows[r][c]) ||
                    !(e.absoluteError->rows[r][c] > 0))
                    continue;
                std::vector<double> x, y, sigma;
                std::vector<float> xf, sigmaf;
                for (std::int32_t j = 0; j < e.pointCount; ++j) {
                    x.push_back(e.growthX[j]->rows[r][c]);
                    y.push_back(e.growthY[j]->rows[r][c]);
                    sigma.push_back(e.growthSigma[j]->rows[r][c]);
                    xf.push_back(e.growthX[j]->rows[r][c]);
                    sigmaf.push_back(e.growthSigma[j]->rows[r][c]);
                }
                // The yardstick is the dose's error with the covariances,
                // whichever error the setting writes into its map.
                float parameters[kMaxCurveParameters] = {};
                for (int k = 0; k < 3; ++k) parameters[k] = e.parameterMaps[k]->rows[r][c];
                const double error = doseErrorWithCovariance(
                    CurveModel::SaturatingExponential, parameters, xf.data(), sigmaf.data(),
                    e.pointCount, e.natural->rows[r][c], e.naturalError->rows[r][c]);
                const auto optimum = test_support::saturatingOptimum(x, y, sigma);
                char& v = verdict[std::size_t(r) * std::size_t(w) + std::size_t(c)];
                if (optimum.atEdge)
                    v = 2;
                else if (!(error > 0))
                    v = 3;
                else
                    v = std::fabs(dose - double(optimum.doseAt(e.natural->rows[r][c]))) <= 0.01 * error ? 1 : 3;
            }
    };
    {
        std::jthread other(check, 1, 2);
        check(0, 2);
    }
    std::vector<double> z, zGrains, change;
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) {
            if (e.cycles->rows[r][c] < 0) ++o.failed;
            const char v = verdict[std::size_t(r) * std::size_t(w) + std::size_t(c)];
            if (v == 0) continue;
            ++o.finite;
            o.atOptimum += v == 1;
            o.noOptimum += v == 2;
            o.elsewhere += v == 3;
            const double dose = e.equivalentDose->rows[r][c];
            const double zValue = (dose - truth.trueDose.rows[r][c]) / e.absoluteError->rows[r][c];
            z.push_back(zValue);
            if (truth.trueSensitivity.rows[r][c] >= 0.3f) zGrains.push_back(zValue);
            if (reference) {
                const double before = reference->equivalentDose->rows[r][c];
                if (std::isfinite(before) && before != 0) change.push_back(std::fabs(dose - before) / std::fabs(before));
            }
        }
    o.zSpread = spread(z);
    o.zSpreadGrains = spread(zGrains);
    std::int64_t inside = 0;
    for (double v : z) inside += std::fabs(v) <= 1.0;
    o.insideOne = z.empty() ? NAN : double(inside) / double(z.size());
    o.medianChange = reference ? median(change) : 0.0;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    sim::SampleSettings base;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--size") == 0) base.width = base.height = std::atoi(argv[k + 1]);
        if (std::strcmp(argv[k], "--seed") == 0) base.seed = std::strtoull(argv[k + 1], nullptr, 10);
    }
    const Setting settings[] = {
        {"default (tolerance 0.001, diagonal)", 0.001f, DoseErrorModel::Diagonal, true},
        {"--errors covariance", 0.001f, DoseErrorModel::Covariance, true},
        {"--tolerance 1e-7", 1e-7f, DoseErrorModel::Diagonal, true},
        {"--tolerance 1e-7 --errors covariance", 1e-7f, DoseErrorModel::Covariance, true},
        {"  the same without the normalisation noise", 1e-7f, DoseErrorModel::Covariance, false},
    };
    for (const bool steady : {false, true}) {
        sim::SampleSettings s = base;
        if (steady) {
            s.sensitivityTrend = 0.0;
            s.grainCycleScatter = 0.0;
        }
        sim::SyntheticSample truth = sim::generateSample(s);
        const Configuration configuration = sim::takeConfiguration(truth);
        for (const bool normalise : {true, false}) {
            std::printf("\n%d × %d, seed %llu, %s, %s\n", s.width, s.height,
                        static_cast<unsigned long long>(s.seed),
                        steady ? "no sensitivity change" : "sensitivity +6 % per cycle, 3 % scatter",
                        normalise ? "normalised" : "not normalised");
            std::printf("| setting | finite dose and error | at the optimum | no optimum | elsewhere | fits failed | median dose change | spread of z (grains) | |z| <= 1 | CPU per pixel |\n");
            std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
            std::unique_ptr<GrowthEvaluation> reference;
            for (const Setting& setting : settings) {
                if (!normalise && !setting.normalisationNoise) continue;
                double cpu = 0;
                auto e = std::make_unique<GrowthEvaluation>(run(configuration, normalise, setting, &cpu));
                const Outcome o = compare(truth, *e, reference.get(), cpu);
                const double n = double(o.finite);
                std::printf("| %s | %.1f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.2f %% | %.3f (%.3f) | %.3f | %.2f µs |\n",
                            setting.name, 100.0 * n / double(o.pixels), 100.0 * double(o.atOptimum) / n,
                            100.0 * double(o.noOptimum) / n, 100.0 * double(o.elsewhere) / n,
                            100.0 * double(o.failed) / double(o.pixels), 100.0 * o.medianChange,
                            o.zSpread, o.zSpreadGrains, o.insideOne, o.cpuPerPixel * 1e6);
                std::fflush(stdout);
                if (!reference) reference = std::move(e);
            }
        }
    }
    return 0;
}
