// How one computation of the age models runs: on how many threads, whether
// it is to stop, and where it reports its progress. The models sum their
// likelihoods over the doses in fixed blocks of kDoseBlock rows: each block
// in row order, the blocks' partial sums then in block order. The blocks do
// not depend on the number of threads, so the results are bit-identical for
// any thread count; a sample of at most one block is summed on the calling
// thread alone, in plain row order.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

inline constexpr std::size_t kDoseBlock = 8192;

struct ModelRun {
    // Threads for the sums over large samples; 0: one per processor core.
    int threads = 0;
    // Set (to non-zero) by another thread to stop the computation: the
    // models then end soon, their results not fitted. May be null.
    const std::atomic<std::int32_t>* cancel = nullptr;
    // Called with the share done (0 … 1) of this model's work; may be empty.
    std::function<void(double)> progress;

    bool cancelled() const {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0;
    }
    void report(double share) const {
        if (progress) progress(share);
    }
};

// The number of blocks of n doses.
inline std::size_t doseBlockCount(std::size_t n) {
    return n == 0 ? 0 : (n + kDoseBlock - 1) / kDoseBlock;
}

// Calls block(b, begin, end) for every block b of n doses, on up to
// run.threads threads (each block exactly once; the calling thread takes
// part). The caller keeps a partial result per block and adds them up in
// block order afterwards.
void forEachDoseBlock(std::size_t n, const ModelRun& run,
                      const std::function<void(std::size_t, std::size_t, std::size_t)>& block);

// Σ over the doses of term(i), summed in blocks as described above.
template <class Term>
double sumOverDoses(std::size_t n, const ModelRun& run, Term&& term) {
    const std::size_t blocks = doseBlockCount(n);
    if (blocks <= 1) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += term(i);
        return sum;
    }
    double partialsOnStack[64];
    std::unique_ptr<double[]> partialsOnHeap;
    double* partials = partialsOnStack;
    if (blocks > 64) {
        partialsOnHeap = std::make_unique<double[]>(blocks);
        partials = partialsOnHeap.get();
    }
    forEachDoseBlock(n, run, [&](std::size_t b, std::size_t begin, std::size_t end) {
        double sum = 0.0;
        for (std::size_t i = begin; i < end; ++i) sum += term(i);
        partials[b] = sum;
    });
    double sum = 0.0;
    for (std::size_t b = 0; b < blocks; ++b) sum += partials[b];
    return sum;
}

// The sums of width quantities over the doses: body(i, acc) adds dose i's
// terms to acc[0 … width−1]. Summed in blocks as described above; the
// totals are written to totals[0 … width−1].
template <class Body>
void accumulateOverDoses(std::size_t n, const ModelRun& run, std::size_t width, double* totals,
                         Body&& body) {
    const std::size_t blocks = doseBlockCount(n);
    std::fill(totals, totals + width, 0.0);
    if (blocks <= 1) {
        for (std::size_t i = 0; i < n; ++i) body(i, totals);
        return;
    }
    std::vector<double> partials(blocks * width, 0.0);
    forEachDoseBlock(n, run, [&](std::size_t b, std::size_t begin, std::size_t end) {
        double* acc = partials.data() + b * width;
        for (std::size_t i = begin; i < end; ++i) body(i, acc);
    });
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t w = 0; w < width; ++w) totals[w] += partials[b * width + w];
}
