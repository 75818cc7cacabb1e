#include "lumikarten/calc/calculation_run.h"

#include <new>

#include "lumikarten/calc/wait_window.h"

namespace {
constexpr int kRunning = 0;
constexpr int kEnded = 1;
constexpr int kOutOfMemory = 2;
}  // namespace

CalculationRun::CalculationRun() = default;

CalculationRun::~CalculationRun() {
    if (active_) requestCancel();
    worker_.join();
}

void CalculationRun::prepare(const QString& title) {
    progress_ = std::make_shared<ProgressState>(title.toStdString(), "", false);
    completion_ = std::make_shared<std::atomic<std::int32_t>>(0);
}

void CalculationRun::start(QWidget* owner, std::function<void()> task) {
    if (active_ || !progress_) return;
    worker_.join();  // the previous worker has ended already
    waitWindow_ = std::make_unique<WaitWindow>(progress_, owner);
    waitWindow_->openWindow();
    ended_ = std::make_shared<std::atomic<int>>(kRunning);
    active_ = true;
    worker_.start([task = std::move(task), ended = ended_] {
        int end = kEnded;
        try {
            task();
        } catch (const std::bad_alloc&) {
            end = kOutOfMemory;
        }
        ended->store(end, std::memory_order_release);
    });
}

CalculationRun::Poll CalculationRun::poll() {
    if (!active_) return Poll::Idle;
    const int end = ended_->load(std::memory_order_acquire);
    if (end == kRunning) return Poll::Running;
    worker_.join();  // it has ended: returns at once
    active_ = false;
    if (end == kOutOfMemory) return Poll::Failed;
    return completion_->load() == 1 ? Poll::Finished : Poll::Stopped;
}

void CalculationRun::requestCancel() noexcept {
    if (progress_) progress_->cancelRequested.store(1);
}
