// CalculationRun: one run of a long calculation as the calculation dialogs
// keep it — the worker thread, the progress window, the progress state it
// shares with the worker, and the polling that reports the end of the run.
//
// While a worker runs, a 250 ms timer polls whether it has ended, so the
// user-interface thread waits for a worker only after the worker has said it
// has ended (join then returns at once); the end is then reported once to the
// dialog's handler. What the worker writes (Configuration, evaluation) must
// outlive the run; the run joins its worker in its destructor, after asking
// it to cancel.
#pragma once

#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "common/progress_state.h"
#include "lumikarten/calc/worker_thread.h"

class QWidget;
class WaitWindow;

class CalculationRun {
public:
    static constexpr int kPollPeriodMs = 250;

    // How a run ended.
    enum class End {
        Finished,  // the calculation says it has finished
        Stopped,   // it ended without finishing (cancelled or refused)
        Failed,    // the worker ran out of memory
    };

    // onEnd is called on the user-interface thread, once per run, after the
    // worker has ended and been joined (active() is false by then).
    explicit CalculationRun(std::function<void(End)> onEnd);
    ~CalculationRun();
    CalculationRun(const CalculationRun&) = delete;
    CalculationRun& operator=(const CalculationRun&) = delete;

    // A fresh progress state for the next run; the caller puts it into its job
    // before start().
    void prepare(const QString& title);
    const std::shared_ptr<ProgressState>& progress() const { return progress_; }

    // Opens the progress window (owner: the dialog) and starts task on the
    // worker thread; task returns whether the calculation finished (the end
    // state the calculations return). Only while no run is active.
    void start(QWidget* owner, std::function<bool()> task);

    // True from start() until the end has been reported.
    bool active() const noexcept { return active_; }
    // Sets the progress state's cancel flag (the shine-down worker stops).
    void requestCancel() noexcept;

    WaitWindow* waitWindow() const { return waitWindow_.get(); }

private:
    void poll();

    std::function<void(End)> onEnd_;
    WorkerThread worker_;
    std::shared_ptr<ProgressState> progress_;
    // Set by the worker as its very last step: how it ended.
    enum class WorkerState { Running, Finished, Stopped, OutOfMemory };
    std::shared_ptr<std::atomic<WorkerState>> state_;
    std::unique_ptr<WaitWindow> waitWindow_;
    QTimer timer_;
    bool active_ = false;
};
