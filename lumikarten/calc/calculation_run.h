// CalculationRun: one run of a long calculation as the calculation dialogs
// keep it — the worker thread, the progress window, the progress state and
// the completion flag they share with the worker, and whether the worker has
// ended.
//
// The dialog polls it from its 250 ms timer (poll()), so the user-interface
// thread waits for a worker only after the worker has said it has ended
// (join then returns at once). What the worker writes (Configuration,
// evaluation) must outlive the run; the run joins its worker in its
// destructor, after asking it to cancel.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "lumikarten/calc/progress_state.h"
#include "lumikarten/calc/worker_thread.h"

class QWidget;
class WaitWindow;

class CalculationRun {
public:
    enum class Poll {
        Idle,      // no run, or the last one has been reported
        Running,   // the worker still runs
        Finished,  // the worker ended and set the completion flag
        Stopped,   // the worker ended without it (cancelled or refused)
        Failed,    // the worker ran out of memory
    };

    CalculationRun();
    ~CalculationRun();
    CalculationRun(const CalculationRun&) = delete;
    CalculationRun& operator=(const CalculationRun&) = delete;

    // A fresh progress state and completion flag for the next run; the
    // caller puts them into its job before start().
    void prepare(const QString& title);
    const std::shared_ptr<ProgressState>& progress() const { return progress_; }
    const std::shared_ptr<std::atomic<std::int32_t>>& completion() const { return completion_; }

    // Opens the progress window (owner: the dialog) and starts task on the
    // worker thread. Only while no run is active.
    void start(QWidget* owner, std::function<void()> task);

    // True from start() until poll() has reported the end.
    bool active() const noexcept { return active_; }
    // Reports the end of a run once (joining the ended worker); Running while it runs.
    Poll poll();
    // Sets the progress state's cancel flag (the shine-down worker stops).
    void requestCancel() noexcept;

    WaitWindow* waitWindow() const { return waitWindow_.get(); }

private:
    WorkerThread worker_;
    std::shared_ptr<ProgressState> progress_;
    std::shared_ptr<std::atomic<std::int32_t>> completion_;
    // Set by the worker as its very last step: 0 running, 1 ended, 2 out of memory.
    std::shared_ptr<std::atomic<int>> ended_;
    std::unique_ptr<WaitWindow> waitWindow_;
    bool active_ = false;
};
