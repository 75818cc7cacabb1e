// HelpWindow ("Lumikarten - Hilfe"): the user guide, German HTML pages built
// into the program (":/hilfe/index.html" and the pages it links), in a
// QTextBrowser with "Zurück", "Vorwärts" and "Inhalt". Links to other
// addresses open in the desktop's browser. The window is modeless: it stays
// open beside the main window; showHelp() opens it once and raises it again.
#pragma once

#include <QDialog>
#include <QUrl>

class QPushButton;
class QTextBrowser;

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kStartPage = "qrc:/hilfe/index.html";

    explicit HelpWindow(QWidget* parent = nullptr);

    QTextBrowser* browser() const { return browser_; }
    // Shows a page of the guide (a file name such as "auswertung.html" or an
    // address).
    void showPage(const QString& page);

private:
    QTextBrowser* browser_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
};

// The help window of parent: made on the first call, shown and raised on
// every call.
HelpWindow* showHelp(QWidget* parent);
