// A progress bar on the terminal for a running calculation: a thread that
// redraws one line on standard error every 200 ms from the progress state's
// curve counters, while standard error is a terminal. Stopped (and the line
// finished) by stop() or the destructor.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "common/progress_state.h"

class ProgressBar {
public:
    ProgressBar(std::shared_ptr<ProgressState> state, std::string label);
    ~ProgressBar() { stop(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void stop();

private:
    void draw(bool last) const;
    std::shared_ptr<ProgressState> state_;
    std::string label_;
    std::atomic<bool> stopping_{false};
    bool terminal_ = false;
    std::thread thread_;
};
