// WaitWindow ("Lumikarten - Warten..."): the small progress window of the
// long calculations. It shows the three lines, the progress bar and the
// button "Abbrechen" of a ProgressState, which the calculation's worker writes
// (layout with progress), or only the first two lines as a plain notice to
// wait while the user-interface thread computes (layout without progress).
//
// Two ways to use it:
//   - Polled, beside a worker: openWindow() starts a 500 ms timer; every tick
//     shows the current texts and progress, and once the state is finished or
//     a cancel has been requested the window closes itself. "Abbrechen" only
//     sets the state's cancelRequested; the worker decides what that means.
//   - Synchronous, on the user-interface thread: openWindow(), paintNow(),
//     compute, closeWindow(). No tick happens in between.
//
// The window only reads the ProgressState; it shares it with the worker
// (std::shared_ptr), so the window may close or be destroyed while the worker
// still writes. It has no close box, and Escape does not close it.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "common/progress_state.h"

class QLabel;
class QProgressBar;
class QPushButton;

class WaitWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerPeriodMs = 500;
    static constexpr const char* kCaption = "Lumikarten - Warten...";

    // The layout follows state->withoutProgress(). owner: the window it belongs
    // to (it stays a window of its own); nullptr for none.
    explicit WaitWindow(std::shared_ptr<ProgressState> state, QWidget* owner = nullptr);
    // A window with a state of its own, for the synchronous uses.
    WaitWindow(const QString& title, const QString& progressText, bool withoutProgress,
               QWidget* owner = nullptr);
    ~WaitWindow() override;

    const std::shared_ptr<ProgressState>& state() const { return state_; }

    // Shows the window with the current texts and starts the timer.
    void openWindow();
    // Paints the window before returning, for users that compute on the
    // user-interface thread right after opening it (events are processed
    // once, user input excluded).
    void paintNow();
    // Stops the timer and hides the window.
    void closeWindow();
    bool isOpen() const { return open_; }

    // Brings the controls up to date with the state (every tick).
    void refresh();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void widenForTexts();
    void tick();

    std::shared_ptr<ProgressState> state_;
    QTimer timer_;
    bool open_ = false;
    QLabel* titleText_ = nullptr;      // 1169
    QLabel* progressText_ = nullptr;   // 1170
    QLabel* remainingText_ = nullptr;  // 1172
    QProgressBar* progressBar_ = nullptr;  // 1167, layout with progress only
    QPushButton* cancelButton_ = nullptr;  // 1171, layout with progress only
};
