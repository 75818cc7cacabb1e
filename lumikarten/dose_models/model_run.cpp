#include "lumikarten/dose_models/model_run.h"

#include <algorithm>
#include <thread>
#include <vector>

void forEachDoseBlock(std::size_t n, const ModelRun& run,
                      const std::function<void(std::size_t, std::size_t, std::size_t)>& block) {
    const std::size_t blocks = doseBlockCount(n);
    std::size_t threads = run.threads > 0 ? std::size_t(run.threads)
                                          : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min({threads, blocks, std::size_t(64)});
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t b = next.fetch_add(1); b < blocks; b = next.fetch_add(1))
            block(b, b * kDoseBlock, std::min(n, (b + 1) * kDoseBlock));
    };
    if (threads <= 1) {
        work();
        return;
    }
    // A few threads per sum: a sum over this many doses takes milliseconds,
    // starting a thread some ten microseconds.
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
}
