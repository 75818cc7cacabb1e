#include "lumikarten/app/file_work.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "common/wait_window.h"

namespace {

bool running = false;

// Discards the user's input to every window while the work runs.
class InputDiscarder : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

bool fileWorkRunning() {
    return running;
}

void runFileWork(QWidget* owner, const QString& title, const QString& text,
                 const std::function<void()>& work, int noticeDelayMs) {
    InputDiscarder discarder;
    qApp->installEventFilter(&discarder);
    running = true;

    QEventLoop loop;
    std::atomic<bool> done{false};
    std::unique_ptr<WaitWindow> notice;
    QTimer noticeTimer;
    noticeTimer.setSingleShot(true);
    QObject::connect(&noticeTimer, &QTimer::timeout, &loop, [&] {
        if (done) return;
        notice = std::make_unique<WaitWindow>(title, text, true, owner);
        notice->openWindow();
    });
    noticeTimer.start(noticeDelayMs);

    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    noticeTimer.stop();
    if (notice) notice->closeWindow();
    running = false;
    qApp->removeEventFilter(&discarder);
}
