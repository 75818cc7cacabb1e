// Processor time of this process and the best-of-rounds timing the timing
// programs share.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <type_traits>

// User and system time of all threads of the process so far, in seconds.
inline double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The best wall and processor time of several rounds (the machine's speed
// varies with the load on the host).
struct Timing {
    double wall = 1e30;
    double processor = 1e30;
};

// Runs work() once and keeps its times in `best` where they are lower;
// returns what work() returns.
template <class F>
auto timeOnce(Timing& best, F&& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processorSeconds();
    const auto keep = [&] {
        best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        best.processor = std::min(best.processor, processorSeconds() - cpuStart);
    };
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        keep();
    } else {
        auto result = work();
        keep();
        return result;
    }
}
