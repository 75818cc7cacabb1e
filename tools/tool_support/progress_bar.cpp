/*
 * Shows a calculation's progress by polling shared counters. When standard error is not a
 * terminal, no thread starts and nothing is drawn. stop joins the thread before the final draw, so
 * the two never write at once, and that last draw ends the line.
 */
#include "tools/tool_support/progress_bar.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

ProgressBar::ProgressBar(std::shared_ptr<ProgressState> state, std::string label)
    : state_(std::move(state)), label_(std::move(label)), terminal_(::isatty(2) == 1) {
    if (!terminal_) return;
    thread_ = std::thread([this] {
        while (!stopping_.load()) {
            draw(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
}

void ProgressBar::stop() {
    // exchange makes a second stop, such as the one from the destructor, do nothing.
    if (stopping_.exchange(true)) return;
    if (thread_.joinable()) thread_.join();
    if (terminal_) draw(true);
}

void ProgressBar::draw(bool last) const {
    const long long done = state_->curvesDone.load();
    const long long total = state_->curvesTotal.load();
    constexpr int kWidth = 40;
    // Done 30 of 120 fills 30*40/120 = 10 of 40 cells and shows 25%. A total of zero shows an
    // empty bar and avoids dividing by zero.
    const int filled = total > 0 ? int(done * kWidth / total) : 0;
    std::string bar(std::size_t(filled), '#');
    bar.append(std::size_t(kWidth - filled), '.');
    std::fprintf(stderr, "\r%s [%s] %3lld%%  %lld / %lld Kurven%s", label_.c_str(), bar.c_str(),
                 total > 0 ? done * 100 / total : 0, done, total, last ? "\n" : "");
    std::fflush(stderr);
}
