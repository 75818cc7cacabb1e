#include "common/user_dialogs.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>

namespace {

const QString kSaveCaption = QStringLiteral("Speichern unter");
const QString kOpenCaption = QStringLiteral("Öffnen");

QString initialFolder(const FileDialogOptions& options) {
    if (!options.folder.isEmpty() && QFileInfo(options.folder).isDir()) return options.folder;
    return QDir::homePath();
}

// One QFileDialog set up the same way for every use.
QStringList runFileDialog(QWidget* parent, const FileDialogOptions& options,
                          QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode) {
    // Outlives the dialog, whose model uses it until the dialog is gone.
    PlainFileIconProvider iconProvider;
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog.setIconProvider(&iconProvider);
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        if (qobject_cast<QFileSystemModel*>(view->model()) != nullptr)
            view->setItemDelegate(new FileDetailsDelegate(view));
    }
    // The overwrite question is asked by askSaveFileName, after the default
    // extension has been added.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    dialog.setWindowTitle(options.caption.isEmpty()
                              ? (mode == QFileDialog::AcceptSave ? kSaveCaption : kOpenCaption)
                              : options.caption);
    const QStringList filters = qtNameFilters(options.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    dialog.setDirectory(initialFolder(options));
    if (!options.fileName.isEmpty()) dialog.selectFile(options.fileName);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

}  // namespace

PlainFileIconProvider::PlainFileIconProvider() {
    setOptions(DontUseCustomDirectoryIcons);
}

QIcon PlainFileIconProvider::icon(const QFileInfo& info) const {
    if (info.isDir()) return QFileIconProvider::icon(Folder);
    return QFileIconProvider::icon(File);
}

QString PlainFileIconProvider::type(const QFileInfo& info) const {
    // Folders, links and special files are told apart by the file system's
    // data alone; only regular files would be read.
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime =
        QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

QString FileDetailsDelegate::text(const QModelIndex& index) const {
    const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
    const QString shown = index.data(Qt::DisplayRole).toString();
    if (model == nullptr) return shown;
    const QLocale german(QLocale::German, QLocale::Germany);
    switch (index.column()) {
        case 1:  // size; folders have none
            if (model->isDir(index)) return shown;
            return german.formattedDataSize(model->size(index));
        case 3:  // date modified
            return german.toString(model->lastModified(index), QLocale::ShortFormat);
        default:
            return shown;
    }
}

void FileDetailsDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() == 1 || index.column() == 3) option->text = text(index);
}

QStringList qtNameFilters(const QString& classicFilter) {
    QStringList filters;
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty()) break;  // the closing "||"
        QStringList patternList = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patternList) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        // Qt reads the patterns from the last parentheses of the description:
        // drop the shown ones and append the real list.
        if (description.endsWith(QLatin1Char(')'))) {
            const int open = description.lastIndexOf(QLatin1Char('('));
            if (open >= 0) description = description.left(open).trimmed();
        }
        filters << description + QStringLiteral(" (") + patternList.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

QString withDefaultExtension(const QString& path, const QString& extension) {
    if (extension.isEmpty() || path.isEmpty()) return path;
    const QString name = QFileInfo(path).fileName();
    if (name.contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + extension;
}

QString overwriteQuestion(const QString& path) {
    return QFileInfo(path).fileName() +
           QStringLiteral(" ist bereits vorhanden.\nMöchten Sie sie ersetzen?");
}

QString askSaveFileName(UserDialogs& dialogs, QWidget* parent, const FileDialogOptions& options) {
    FileDialogOptions request = options;
    for (;;) {
        const QString chosen = dialogs.chooseSaveFile(parent, request);
        if (chosen.isEmpty()) return {};
        const QString path = withDefaultExtension(chosen, options.defaultExtension);
        if (!options.askOverwrite || !QFileInfo::exists(path)) return path;
        const MessageAnswer answer = dialogs.showMessage(
            parent, options.caption.isEmpty() ? kSaveCaption : options.caption,
            overwriteQuestion(path), MessageButtons::YesNo, MessageIcon::Warning);
        if (answer == MessageAnswer::Yes) return path;
        // No: back to the dialog, in the folder of the refused name.
        request.folder = QFileInfo(path).absolutePath();
        request.fileName = QFileInfo(path).fileName();
    }
}

MessageAnswer QtUserDialogs::showMessage(QWidget* parent, const QString& caption,
                                         const QString& text, MessageButtons buttons,
                                         MessageIcon icon) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
        case MessageIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    // German texts set here, so they do not depend on an installed translation.
    if (buttons == MessageButtons::Ok) {
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        box.exec();
        return MessageAnswer::Ok;
    }
    if (buttons == MessageButtons::SaveContinueCancel) {
        QPushButton* save = box.addButton(QStringLiteral("&Speichern"), QMessageBox::AcceptRole);
        QPushButton* go = box.addButton(QStringLiteral("&Fortfahren"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == save) return MessageAnswer::Save;
        return box.clickedButton() == go ? MessageAnswer::Continue : MessageAnswer::Cancel;
    }
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? MessageAnswer::Yes : MessageAnswer::No;
}

QString QtUserDialogs::chooseSaveFile(QWidget* parent, const FileDialogOptions& options) {
    const QStringList files =
        runFileDialog(parent, options, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    return files.isEmpty() ? QString() : files.first();
}

QString QtUserDialogs::chooseOpenFile(QWidget* parent, const FileDialogOptions& options) {
    const QStringList files =
        runFileDialog(parent, options, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
    return files.isEmpty() ? QString() : files.first();
}

QStringList QtUserDialogs::chooseOpenFiles(QWidget* parent, const FileDialogOptions& options) {
    return runFileDialog(parent, options, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
}

MessageAnswer RecordingUserDialogs::showMessage(QWidget*, const QString& caption,
                                                const QString& text, MessageButtons buttons,
                                                MessageIcon icon) {
    messages.push_back({caption, text, buttons, icon});
    if (onMessage) onMessage(messages.back());
    if (!messageAnswers.empty()) {
        const MessageAnswer answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::YesNo:
            return MessageAnswer::No;
        case MessageButtons::SaveContinueCancel:
            return MessageAnswer::Cancel;
    }
    return MessageAnswer::No;
}

QString RecordingUserDialogs::chooseSaveFile(QWidget*, const FileDialogOptions& options) {
    fileRequests.push_back({FileRequest::Kind::Save, options});
    if (fileAnswers.empty()) return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

QString RecordingUserDialogs::chooseOpenFile(QWidget*, const FileDialogOptions& options) {
    fileRequests.push_back({FileRequest::Kind::Open, options});
    if (fileAnswers.empty()) return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

QStringList RecordingUserDialogs::chooseOpenFiles(QWidget*, const FileDialogOptions& options) {
    fileRequests.push_back({FileRequest::Kind::OpenMultiple, options});
    if (fileListAnswers.empty()) return {};
    QStringList answer = fileListAnswers.front();
    fileListAnswers.pop_front();
    return answer;
}
