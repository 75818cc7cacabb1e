// Double-exponential start vectors compared on the benchmark's fitting
// workload (20-point decays with counting noise, see fit_workloads.h):
// the symmetric start (1, 10, 0.01, 10, 0.01), whose two components start
// identical, against the default start (1, 10, 0.1, 10, 0.01).
//
//   build-*/bin/double_exponential_start_study [curves] [seed]
//
// For each start vector it prints, over all curves: the share of fits that
// succeed, the share whose two rates differ by more than 1 %, the share that
// reach the lowest chi-square found from the true parameters (within 0.1 %,
// the fitter's tolerance, and within 1 %), the median chi-square of the
// successful fits and the CPU time per fit (one thread, best of three passes).
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fit_workloads.h"
#include "lumikarten/fit/lm_fitter.h"

namespace {

struct Outcome {
    bool ok = false;
    float chiSquare = 0.0f;
    float rate2 = 0.0f;
    float rate4 = 0.0f;
};

double median(std::vector<double> values) {
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    const int curves = argc > 1 ? std::atoi(argv[1]) : 4096;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20261214ul;
    const CurveModel model = CurveModel::DoubleExponential;
    const FitWorkload workload = makeFitWorkload(model, curves, seed);
    LmFitter fitter(workload.pointCount);

    // Reference: the fit started at the true parameters.
    std::vector<double> reference(std::size_t(curves), std::nan(""));
    for (int c = 0; c < curves; ++c) {
        workload.load(fitter, c);
        const auto& t = workload.truth[std::size_t(c)];
        if (fitter.fit(model, std::span<const float>(t.data(), 5)) == 0) {
            reference[std::size_t(c)] = fitter.result.chiSquare;
        }
    }
    std::vector<double> referenceOk;
    for (double r : reference) {
        if (!std::isnan(r)) referenceOk.push_back(r);
    }

    struct Start {
        const char* name;
        std::vector<float> values;
    };
    const auto def = defaultStartValues(model);
    const Start starts[] = {
        {"symmetric start (1, 10, 0.01, 10, 0.01)", {1, 10, 0.01f, 10, 0.01f}},
        {"default start (1, 10, 0.1, 10, 0.01)", {def.begin(), def.end()}},
    };

    std::printf("%d curves, seed %lu; fits from the true parameters: %zu succeed, median chi2 %.4g\n\n",
                curves, seed, referenceOk.size(), median(referenceOk));
    std::printf("| start | fits succeeded | rates differ > 1 %% | lowest chi2 within 0.1 %% | "
                "within 1 %% | median chi2 | CPU time per fit |\n|---|---|---|---|---|---|---|\n");
    for (const Start& start : starts) {
        std::vector<Outcome> outcomes(static_cast<std::size_t>(curves));
        for (int c = 0; c < curves; ++c) {
            workload.load(fitter, c);
            Outcome& o = outcomes[std::size_t(c)];
            o.ok = fitter.fit(model, start.values) == 0;
            o.chiSquare = fitter.result.chiSquare;
            o.rate2 = fitter.result.parameters[2];
            o.rate4 = fitter.result.parameters[4];
        }
        // Timing: the same fits again, best of three passes.
        double best = 1e300;
        for (int pass = 0; pass < 3; ++pass) {
            const std::clock_t begin = std::clock();
            for (int c = 0; c < curves; ++c) {
                workload.load(fitter, c);
                fitter.fit(model, start.values);
            }
            const double seconds = double(std::clock() - begin) / CLOCKS_PER_SEC;
            best = std::min(best, seconds);
        }
        int ok = 0, distinct = 0, reach = 0, reachNear = 0;
        std::vector<double> chi;
        for (int c = 0; c < curves; ++c) {
            const Outcome& o = outcomes[std::size_t(c)];
            if (!o.ok) continue;
            ++ok;
            chi.push_back(o.chiSquare);
            if (std::fabs(o.rate4 - o.rate2) > 0.01 * std::max(std::fabs(o.rate2), std::fabs(o.rate4))) {
                ++distinct;
            }
            const double r = reference[std::size_t(c)];
            if (!std::isnan(r) && o.chiSquare <= r * (1.0 + 1e-3)) ++reach;
            if (!std::isnan(r) && o.chiSquare <= r * (1.0 + 1e-2)) ++reachNear;
        }
        std::printf("| %s | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.4g | %.1f µs |\n", start.name,
                    100.0 * ok / curves, 100.0 * distinct / curves, 100.0 * reach / curves,
                    100.0 * reachNear / curves, median(chi), 1e6 * best / curves);
    }
    return 0;
}
