// The About box of Schichtdosis ("Info über Schichtdosis") and the program icon.
#pragma once

#include <QDialog>
#include <QIcon>

// The program icon, drawn at 16, 32 and 48 pixels: a layer of sample with
// light falling in from above.
QIcon programIcon();

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};
