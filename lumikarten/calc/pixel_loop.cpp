#include "lumikarten/calc/pixel_loop.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace {

pid_t currentThreadId() noexcept { return static_cast<pid_t>(::syscall(SYS_gettid)); }

}  // namespace

int currentThreadNice() noexcept {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()));
    return errno == 0 ? nice : 0;
}

bool lowerCurrentThreadPriority(int increment) noexcept {
    const int target = std::min(19, currentThreadNice() + increment);
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()), target) == 0;
}

bool fitsRowsInLanes(std::int32_t width, CurveModel model) noexcept {
    return width >= LmLaneFitter::kLanes && LmLaneFitter::available() &&
           LmLaneFitter::fasterThanOneByOne(model);
}

std::int32_t resolveThreadCount(std::int32_t requested, std::int32_t rowCount) noexcept {
    std::int32_t threads = requested;
    if (threads <= 0) threads = static_cast<std::int32_t>(std::thread::hardware_concurrency());
    threads = std::clamp<std::int32_t>(threads, 1, 64);
    return std::max<std::int32_t>(1, std::min(threads, rowCount));
}

PixelLoopEnd runPixelRows(std::int32_t rowCount, const PixelLoopSettings& settings,
                          FunctionRef<bool(std::int32_t, std::int32_t)> rowBody,
                          FunctionRef<void(std::int32_t)> afterRow) {
    if (rowCount <= 0) return PixelLoopEnd::Completed;
    const std::int32_t threadCount = resolveThreadCount(settings.threadCount, rowCount);

    std::atomic<std::int32_t> nextRow{0};
    std::atomic<std::int32_t> rowsDone{0};
    std::atomic<bool> stopped{false};

    auto work = [&](std::int32_t worker) {
        if (settings.lowerPriority) lowerCurrentThreadPriority(kLoweredNiceIncrement);
        while (!stopped.load(std::memory_order_relaxed)) {
            const std::int32_t row = nextRow.fetch_add(1, std::memory_order_relaxed);
            if (row >= rowCount) break;
            if (!rowBody(worker, row)) {
                stopped.store(true, std::memory_order_relaxed);
                break;
            }
            afterRow(rowsDone.fetch_add(1, std::memory_order_acq_rel) + 1);
        }
    };

    {
        std::vector<std::jthread> pool;
        pool.reserve(std::size_t(threadCount));
        for (std::int32_t worker = 0; worker < threadCount; ++worker) pool.emplace_back(work, worker);
    }  // joins every thread: nothing the row body uses is touched after this point

    return stopped.load() ? PixelLoopEnd::Cancelled : PixelLoopEnd::Completed;
}

FitterSet::FitterSet(std::int32_t points, bool lanes, const FitPrecision& precision)
    : x(std::size_t(points)), sigma(std::size_t(points)) {
    if (lanes) {
        laneFitter = std::make_unique<LmLaneFitter>(points);
        laneFitter->options.tolerance = precision.singlePrecisionTolerance();
    } else {
        fitter = std::make_unique<LmFitter>(points);
        fitter->options.tolerance = precision.singlePrecisionTolerance();
    }
    if (precision.refines()) {
        refinement = std::make_unique<DoubleRefinement>(points);
        refinement->tolerance = precision.tolerance;
    }
}

void FitterSet::fit(CurveModel model) {
    if (startsFromCurve(model)) {
        float start[kMaxCurveParameters];
        startValuesFor(model, fitter->x.data(), fitter->y.data(), fitter->pointCount, start);
        fitter->fit(model, std::span<const float>(start, std::size_t(parameterCount(model))));
    } else {
        fitter->fit(model);
    }
    if (refinement) fitter->result = refinement->refine(*fitter, model);
}
