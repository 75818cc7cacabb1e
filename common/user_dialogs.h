// The one way windows speak to the user outside their own controls: message
// boxes and file dialogs. Windows receive a UserDialogs and never create a
// QMessageBox or QFileDialog themselves; tests hand them a
// RecordingUserDialogs, which records caption and text exactly and answers at
// once, without a nested event loop.
#pragma once

#include <QFileIconProvider>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

// SaveContinueCancel: the question before unsaved changes would be lost,
// with the buttons "&Speichern", "&Fortfahren" (without saving) and "Abbrechen".
enum class MessageButtons { Ok, YesNo, SaveContinueCancel };
enum class MessageIcon { None, Information, Warning, Critical, Question };
enum class MessageAnswer { Ok, Yes, No, Save, Continue, Cancel };

struct FileDialogOptions {
    QString caption;           // empty: "Speichern unter" or "Öffnen"
    QString folder;            // initial folder; empty: the user's home folder
    QString fileName;          // proposed file name
    QString filter;            // classic form "Text-Dateien (*.txt)|*.txt||"
    QString defaultExtension;  // without the point, e.g. "txt"; empty: none
    bool askOverwrite = true;  // save dialogs: ask before an existing file is replaced
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    virtual MessageAnswer showMessage(QWidget* parent, const QString& caption, const QString& text,
                                      MessageButtons buttons, MessageIcon icon) = 0;
    // The file name as chosen in the dialog, empty when cancelled. Save
    // commands go through askSaveFileName(), which adds the default extension
    // and asks before overwriting.
    virtual QString chooseSaveFile(QWidget* parent, const FileDialogOptions& options) = 0;
    virtual QString chooseOpenFile(QWidget* parent, const FileDialogOptions& options) = 0;
    virtual QStringList chooseOpenFiles(QWidget* parent, const FileDialogOptions& options) = 0;

    // Convenience: a message with an OK button.
    void inform(QWidget* parent, const QString& caption, const QString& text,
                MessageIcon icon = MessageIcon::Warning) {
        showMessage(parent, caption, text, MessageButtons::Ok, icon);
    }
    // Convenience: a Yes/No question; true for Yes.
    bool askYesNo(QWidget* parent, const QString& caption, const QString& text) {
        return showMessage(parent, caption, text, MessageButtons::YesNo, MessageIcon::Question) ==
               MessageAnswer::Yes;
    }
};

// The save command of every window: the save dialog, the default extension
// when the chosen name has none, and the question "… ist bereits vorhanden.
// Möchten Sie sie ersetzen?" for an existing file (No shows the dialog again).
// Empty when the user cancelled.
QString askSaveFileName(UserDialogs& dialogs, QWidget* parent, const FileDialogOptions& options);

// "Text-Dateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*||" ->
// "Text-Dateien (*.txt);;Alle Dateien (*)". Each description is followed by
// its own pattern list in parentheses; "*.*" becomes "*".
QStringList qtNameFilters(const QString& classicFilter);

// The path with ".extension" appended when its file name has no extension.
QString withDefaultExtension(const QString& path, const QString& extension);

// The overwrite question for a file name (caption "Speichern unter").
QString overwriteQuestion(const QString& path);

// The file dialogs' icons and file types, from the file name alone. Qt's own
// provider reads a file's first bytes to tell its type and icon, which blocks
// for good on special files (typing "/proc/" in the file name lists
// /proc/kmsg, whose reading waits for kernel messages; a FIFO waits for a
// writer). Folders get the plain folder icon, not one of their own.
class PlainFileIconProvider : public QFileIconProvider {
public:
    PlainFileIconProvider();
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
};

// The size and date columns of the file dialogs in German ("387 Bytes",
// "14.12.26 19:12"): Qt's file model writes them in the system locale, which
// is not the program's language.
class FileDetailsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The text shown for the index of a file model; the model's own text for
    // other columns and for folders' sizes.
    QString text(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Real dialogs: QMessageBox with German buttons, QFileDialog without native
// dialogs (so they look the same everywhere and tests can see them), with the
// plain icon provider and the German size and date columns.
class QtUserDialogs : public UserDialogs {
public:
    MessageAnswer showMessage(QWidget* parent, const QString& caption, const QString& text,
                              MessageButtons buttons, MessageIcon icon) override;
    QString chooseSaveFile(QWidget* parent, const FileDialogOptions& options) override;
    QString chooseOpenFile(QWidget* parent, const FileDialogOptions& options) override;
    QStringList chooseOpenFiles(QWidget* parent, const FileDialogOptions& options) override;
};

// For tests: records every request and answers at once from queues.
// Messages: the next queued answer, or OK for an OK box, No for a question and
// Cancel for the save question.
// File dialogs: the next queued name (or list), or cancel when the queue is empty.
class RecordingUserDialogs : public UserDialogs {
public:
    struct Message {
        QString caption;
        QString text;
        MessageButtons buttons;
        MessageIcon icon;
    };
    struct FileRequest {
        enum class Kind { Save, Open, OpenMultiple } kind;
        FileDialogOptions options;
    };

    MessageAnswer showMessage(QWidget* parent, const QString& caption, const QString& text,
                              MessageButtons buttons, MessageIcon icon) override;
    QString chooseSaveFile(QWidget* parent, const FileDialogOptions& options) override;
    QString chooseOpenFile(QWidget* parent, const FileDialogOptions& options) override;
    QStringList chooseOpenFiles(QWidget* parent, const FileDialogOptions& options) override;

    std::vector<Message> messages;
    std::vector<FileRequest> fileRequests;
    std::deque<MessageAnswer> messageAnswers;
    std::deque<QString> fileAnswers;
    std::deque<QStringList> fileListAnswers;
    // Called while a message is "open", e.g. to look at the windows behind it.
    std::function<void(const Message&)> onMessage;
};
