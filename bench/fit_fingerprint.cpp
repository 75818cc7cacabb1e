// Fits the benchmark workloads of every curve model (see fit_workloads.h) and
// prints one fingerprint per model over all results of all fits (parameters,
// errors, chi-square, r-squared, outcome, fitted values, bit for bit). With a
// file name it also writes the results, and with --compare FILE it reports how
// many fits differ from an earlier run and by how much. Used to check that a
// change of the fitter leaves its results alone, or to measure how far a
// change moves them.
//
//   build-*/bin/fit_fingerprint [curves] [--baseline] [--lanes] [--save FILE | --compare FILE]
//
// --baseline runs the fitter's code for any x86-64 processor instead of its
// AVX2 code (their results must not differ). --lanes fits the curves eight at
// a time with LmLaneFitter instead of one by one with LmFitter (the results
// must not differ either). LmFitter keeps its `fitted` array when a fit fails
// before the covariance step; the lane fitter reports no fitted values then,
// and this program carries those of the curve before, as LmFitter does.
#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fit_workloads.h"
#include "lumikarten/fit/lm_fitter.h"
#include "lumikarten/fit/lm_lane_fitter.h"

namespace {

struct NamedModel {
    CurveModel model;
    const char* name;
};

constexpr NamedModel kModels[] = {
    {CurveModel::DoubleExponential, "DoubleExponential"},
    {CurveModel::SingleExponential, "SingleExponential"},
    {CurveModel::StretchedExponential, "StretchedExponential"},
    {CurveModel::SaturatingExponential, "SaturatingExponential"},
    {CurveModel::Quadratic, "Quadratic"},
    {CurveModel::Linear, "Linear"},
    {CurveModel::Gauss, "Gauss"}};

// All outputs of one fit as 32-bit words.
std::vector<std::uint32_t> resultWords(const LmFitter& f) {
    std::vector<std::uint32_t> words;
    for (float v : f.result.parameters) words.push_back(std::bit_cast<std::uint32_t>(v));
    for (float v : f.result.parameterErrors) words.push_back(std::bit_cast<std::uint32_t>(v));
    words.push_back(std::bit_cast<std::uint32_t>(f.result.chiSquare));
    words.push_back(std::bit_cast<std::uint32_t>(f.result.rSquared));
    words.push_back(std::uint32_t(f.result.outcome));
    for (float v : f.fitted) words.push_back(std::bit_cast<std::uint32_t>(v));
    return words;
}

// All curves of a workload through the lane fitter, results in curve order.
class WorkloadFeed final : public CurveFeed {
public:
    explicit WorkloadFeed(const FitWorkload& workload)
        : results(std::size_t(workload.curveCount)),
          fitted(std::size_t(workload.curveCount) * std::size_t(workload.pointCount)),
          hasFitted(std::size_t(workload.curveCount)),
          workload_(workload) {}
    CurveFeedAnswer next(LaneCurve& curve) override {
        if (next_ >= workload_.curveCount) return CurveFeedAnswer::End;
        const int n = workload_.pointCount;
        const std::size_t offset = std::size_t(next_) * std::size_t(n);
        for (int i = 0; i < n; ++i) {
            curve.x[std::size_t(i)] = workload_.x[std::size_t(i)];
            curve.y[std::size_t(i)] = workload_.y[offset + std::size_t(i)];
            curve.sigma[std::size_t(i)] = workload_.sigma[offset + std::size_t(i)];
        }
        const std::vector<float> start = workload_.startOf(next_);
        std::copy(start.begin(), start.end(), curve.start.begin());
        curve.id = next_++;
        return CurveFeedAnswer::Curve;
    }
    void take(const LaneFit& fit) override {
        results[std::size_t(fit.id)] = fit;
        hasFitted[std::size_t(fit.id)] = fit.fitted != nullptr;
        if (fit.fitted != nullptr)
            std::copy_n(fit.fitted, workload_.pointCount,
                        fitted.begin() + fit.id * workload_.pointCount);
    }

    std::vector<LaneFit> results;
    std::vector<float> fitted;
    std::vector<char> hasFitted;

private:
    const FitWorkload& workload_;
    int next_ = 0;
};

std::vector<std::uint32_t> resultWords(const LaneFit& fit, const float* fitted, int n) {
    std::vector<std::uint32_t> words;
    for (float v : fit.parameters) words.push_back(std::bit_cast<std::uint32_t>(v));
    for (float v : fit.parameterErrors) words.push_back(std::bit_cast<std::uint32_t>(v));
    words.push_back(std::bit_cast<std::uint32_t>(fit.chiSquare));
    words.push_back(std::bit_cast<std::uint32_t>(fit.rSquared));
    words.push_back(std::uint32_t(fit.outcome));
    for (int i = 0; i < n; ++i) words.push_back(std::bit_cast<std::uint32_t>(fitted[i]));
    return words;
}

std::uint64_t fnv1a(const std::vector<std::uint32_t>& words, std::uint64_t h) {
    for (std::uint32_t w : words) {
        for (int b = 0; b < 4; ++b) {
            h ^= (w >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    int curves = 4096;
    std::string save;
    std::string compare;
    bool lanes = false;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--save") == 0 && k + 1 < argc) {
            save = argv[++k];
        } else if (std::strcmp(argv[k], "--baseline") == 0) {
            LmFitter::useWideVectors(false);
        } else if (std::strcmp(argv[k], "--lanes") == 0) {
            lanes = true;
        } else if (std::strcmp(argv[k], "--compare") == 0 && k + 1 < argc) {
            compare = argv[++k];
        } else {
            curves = std::atoi(argv[k]);
        }
    }
    std::vector<std::uint32_t> all;
    std::printf("%-22s %-18s\n", "model", "fingerprint");
    std::vector<std::size_t> perFit;  // words per fit of each model, for --compare
    for (const auto& [model, name] : kModels) {
        const FitWorkload workload = makeFitWorkload(model, curves, 20261214u);
        std::uint64_t h = 1469598103934665603ull;
        const auto add = [&](const std::vector<std::uint32_t>& words, int c) {
            h = fnv1a(words, h);
            all.insert(all.end(), words.begin(), words.end());
            if (c == 0) perFit.push_back(words.size());
        };
        if (lanes) {
            LmLaneFitter fitter(workload.pointCount);
            WorkloadFeed feed(workload);
            fitter.fitAll(model, feed);
            const std::size_t n = std::size_t(workload.pointCount);
            std::vector<float> previous(n, 0.0f);  // a new LmFitter's `fitted`
            for (int c = 0; c < curves; ++c) {
                if (feed.hasFitted[std::size_t(c)])
                    std::copy_n(feed.fitted.begin() + std::ptrdiff_t(std::size_t(c) * n), n, previous.begin());
                add(resultWords(feed.results[std::size_t(c)], previous.data(), int(n)), c);
            }
        } else {
            LmFitter fitter(workload.pointCount);
            for (int c = 0; c < curves; ++c) {
                workload.load(fitter, c);
                fitter.fit(model, workload.startOf(c));
                add(resultWords(fitter), c);
            }
        }
        std::printf("%-22s %016llx\n", name, (unsigned long long)h);
    }
    if (!save.empty()) {
        std::ofstream out(save, std::ios::binary);
        out.write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size() * 4));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", save.c_str());
            return 1;
        }
    }
    if (!compare.empty()) {
        std::ifstream in(compare, std::ios::binary);
        std::vector<std::uint32_t> old(all.size());
        in.read(reinterpret_cast<char*>(old.data()), std::streamsize(old.size() * 4));
        if (!in) {
            std::fprintf(stderr, "cannot read %s (or other curve count)\n", compare.c_str());
            return 1;
        }
        std::size_t offset = 0;
        std::printf("\n%-22s %8s %10s %12s %14s\n", "model", "differ", "outcome", "success", "max rel. param");
        for (std::size_t mi = 0; mi < perFit.size(); ++mi) {
            const std::size_t w = perFit[mi];
            int differ = 0;
            int outcomeDiffers = 0;
            int successDiffers = 0;
            double maxRel = 0.0;
            for (int c = 0; c < curves; ++c, offset += w) {
                const std::uint32_t* a = all.data() + offset;
                const std::uint32_t* b = old.data() + offset;
                if (std::memcmp(a, b, w * 4) == 0) continue;
                ++differ;
                const int oa = std::int32_t(a[2 * kMaxCurveParameters + 2]);
                const int ob = std::int32_t(b[2 * kMaxCurveParameters + 2]);
                outcomeDiffers += oa != ob;
                successDiffers += (oa >= 0) != (ob >= 0);
                if (oa >= 0 && ob >= 0) {
                    for (int j = 0; j < kMaxCurveParameters; ++j) {
                        const double pa = std::bit_cast<float>(a[j]);
                        const double pb = std::bit_cast<float>(b[j]);
                        const double scale = std::max(std::fabs(pa), std::fabs(pb));
                        if (scale > 0) maxRel = std::max(maxRel, std::fabs(pa - pb) / scale);
                    }
                }
            }
            std::printf("%-22s %8d %10d %12d %14.3g\n", kModels[mi].name, differ,
                        outcomeDiffers, successDiffers, maxRel);
        }
    }
    return 0;
}
