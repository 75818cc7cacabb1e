// "Berechne Daten...": the small modeless window of the parameter scan, three
// text lines and no button. The scan runs on the user-interface thread, so
// setLine() paints the line at once.
#pragma once

#include <QDialog>

class QLabel;

class ScanProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ScanProgressWindow(QWidget* parent = nullptr);

    // line 0, 1, 2: the texts 1050, 1051, 1052.
    void setLine(int line, const QString& text);
    QString line(int line) const;

private:
    QLabel* lines_[3] = {};
};
