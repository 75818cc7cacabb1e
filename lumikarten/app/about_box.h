// The About box of Lumikarten ("Interessante und nützliche Informationen zu
// Lumikarten") and the program icon.
#pragma once

#include <QDialog>
#include <QIcon>

// The program icon at 16, 32 and 48 pixels: a map of equivalent doses in
// false colours.
QIcon programIcon();

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};
