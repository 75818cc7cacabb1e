// Long file operations of the main window (loading and saving a
// configuration, which takes seconds for a configuration of a gigabyte): the
// work runs on a thread of its own while the user-interface thread keeps the
// windows painted. Mouse and key input to every window is discarded until the
// work has ended (it does not queue up to act afterwards), and when the work
// takes longer than half a second the progress window without cancel button
// ("Lumikarten - Warten...") says what is going on.
//
// The work must not touch windows; what it reads must not change while it
// runs, which the discarded input ensures for everything the user could start.
#pragma once

#include <QString>
#include <functional>

class QWidget;

inline constexpr int kFileWorkNoticeDelayMs = 500;

// Runs work on a thread of its own and returns when it has ended. title and
// text are the two lines of the progress window (owner: its owner window).
void runFileWork(QWidget* owner, const QString& title, const QString& text,
                 const std::function<void()>& work, int noticeDelayMs = kFileWorkNoticeDelayMs);

// Whether runFileWork is running (a window's close request then waits).
bool fileWorkRunning();
