// TTestWindow ("Lumikarten - t-Test"): compares the equivalent doses of two
// regions of interest with Welch's t-test. The user picks a ROI under
// "Vergleiche" and one under "mit" (the same one may be picked twice) and
// presses "t-Test ausführen"; the result field shows t and the probability,
// or names why the test cannot be decided.
//
// The window reads the evaluation window's histogram as last counted (its
// source map, filter and ROI mask) and changes nothing. Every control with a
// template id carries it as object name.
#pragma once

#include <QDialog>

class Histogram;
class QLabel;
class QListWidget;
class UserDialogs;

class TTestWindow : public QDialog {
    Q_OBJECT
public:
    TTestWindow(const Histogram& histogram, UserDialogs& dialogs, QWidget* parent = nullptr);

    // The initial text of the result field.
    static QString startText();

private:
    void buildControls();
    void runTest();

    const Histogram& histogram_;
    UserDialogs& dialogs_;
    QListWidget* firstList_ = nullptr;   // 1130 "Vergleiche"
    QListWidget* secondList_ = nullptr;  // 1131 "mit"
    QLabel* resultText_ = nullptr;       // 1219
};
