#include "lumikarten/calc/calculation_run.h"

#include <new>

#include "common/wait_window.h"

CalculationRun::CalculationRun(std::function<void(End)> onEnd) : onEnd_(std::move(onEnd)) {
    timer_.setInterval(kPollPeriodMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
}

CalculationRun::~CalculationRun() {
    timer_.stop();
    if (active_) requestCancel();
    worker_.join();
}

void CalculationRun::prepare(const QString& title) {
    progress_ = std::make_shared<ProgressState>(title.toStdString(), "", false);
}

void CalculationRun::start(QWidget* owner, std::function<bool()> task) {
    if (active_ || !progress_) return;
    worker_.join();  // the previous worker has ended already
    waitWindow_ = std::make_unique<WaitWindow>(progress_, owner);
    waitWindow_->openWindow();
    state_ = std::make_shared<std::atomic<WorkerState>>(WorkerState::Running);
    active_ = true;
    worker_.start([task = std::move(task), state = state_] {
        WorkerState end = WorkerState::Stopped;
        try {
            end = task() ? WorkerState::Finished : WorkerState::Stopped;
        } catch (const std::bad_alloc&) {
            end = WorkerState::OutOfMemory;
        }
        state->store(end, std::memory_order_release);
    });
    timer_.start();
}

void CalculationRun::poll() {
    if (!active_) return;
    const WorkerState end = state_->load(std::memory_order_acquire);
    if (end == WorkerState::Running) return;
    worker_.join();  // it has ended: returns at once
    timer_.stop();
    active_ = false;
    switch (end) {
        case WorkerState::Finished: onEnd_(End::Finished); break;
        case WorkerState::OutOfMemory: onEnd_(End::Failed); break;
        default: onEnd_(End::Stopped); break;
    }
}

void CalculationRun::requestCancel() noexcept {
    if (progress_) progress_->cancelRequested.store(1);
}
