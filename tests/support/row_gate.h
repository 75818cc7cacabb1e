// Holds a calculation worker at a known point so that a window test can act
// while the worker certainly still runs: the worker's row hook waits after the
// first completed row until the test opens the gate (never longer than a
// minute, so a failing test cannot hang). Use with one pool thread: no other
// row is then done while the worker waits.
#pragma once

#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class RowGate {
public:
    static constexpr int kDeadlineMs = 60000;

    std::function<void(std::int32_t)> hook() {
        return [this](std::int32_t rowsDone) {
            if (rowsDone != 1) return;
            reached_ = true;
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
            while (!open_ && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    // Waits (processing events) until the worker is held.
    bool waitUntilHeld() {
        return QTest::qWaitFor([this] { return reached_.load(); }, kDeadlineMs);
    }
    void open() { open_ = true; }

private:
    std::atomic<bool> reached_{false};
    std::atomic<bool> open_{false};
};
