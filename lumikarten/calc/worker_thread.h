// WorkerThread: the one calculation worker that runs beside the user-interface
// thread (shine-down or growth-curve calculation).
//
// Join-before-destroy: the destructor waits for the worker to end. A dialog
// that owns its WorkerThread as a member therefore cannot be destroyed while
// the worker still writes into the Configuration or the evaluation it was
// given; those must outlive the dialog (the main window owns them). The
// progress state and the completion flag are shared (std::shared_ptr) so the
// progress window may close before the worker ends. Hand the job to the
// worker by value, e.g. worker.start([job] { runShineDown(job); }), so that it
// holds its own references to the shared objects.
//
// Priority: the WorkerThread itself runs at normal priority and only waits
// for the pool of its calculation; the growth-curve calculation lowers the
// priority of its pool threads (see pixel_loop.h).
#pragma once

#include <functional>
#include <thread>

class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread() { join(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts task on a new thread; a previous task is joined first.
    void start(std::function<void()> task) {
        join();
        thread_ = std::thread(std::move(task));
    }
    // Waits for the worker to end (no-op when none runs).
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    bool started() const noexcept { return thread_.joinable(); }

private:
    std::thread thread_;
};
