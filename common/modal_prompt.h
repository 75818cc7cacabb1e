// How a window shows one of its modal sub-dialogs. The programs run the
// dialog's own event loop (QDialog::exec); tests hand the window a prompt that
// shows the dialog, drives its controls and closes it, without a nested event
// loop, and returns the dialog's result.
#pragma once

#include <QDialog>
#include <functional>

using ModalPrompt = std::function<int(QDialog&)>;

// The prompt of the programs: exec().
inline int execModal(QDialog& dialog) {
    return dialog.exec();
}
