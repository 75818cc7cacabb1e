// ConfigurationSummaryWindow ("Lumikarten - Konfiguration"): the modal,
// read-only window of "Konfiguration anzeigen". It shows configurationSummary
// (configuration_summary.h) as taken when the window opens; "Kopieren" puts
// the whole text on the clipboard, "Schließen" closes the window. The window
// can be resized; it opens at a size that fits small screens.
#pragma once

#include <QDialog>
#include <QString>

class Configuration;
class QPlainTextEdit;

class ConfigurationSummaryWindow : public QDialog {
    Q_OBJECT
public:
    ConfigurationSummaryWindow(const Configuration& configuration, const QString& filePath,
                               QWidget* parent = nullptr);

    QString text() const;
    // Puts the text on the clipboard (the button "Kopieren").
    void copyText() const;

private:
    QPlainTextEdit* textView_ = nullptr;
};
