// What every program of the system does first with its QApplication: the
// classic dialog font "MS Sans Serif" 8 pt, which does not exist here, is
// substituted by the metric-compatible Liberation Sans and set application-wide
// (message boxes are windows of their own and do not inherit a dialog's font);
// Qt's own texts are shown in German.
#pragma once

class QApplication;
class QFont;

// The dialog font: "MS Sans Serif", 8 pt, resolved through the substitution.
QFont dialogFont();

// Installs the font substitution, the application font and, where the Qt
// translations are installed, the German translation of Qt's own dialogs.
// Returns whether that translation was loaded (buttons of the system's own
// message boxes carry German texts in any case).
bool setupApplication(QApplication& application);
