// Every control with an id in a window template carries that id as its object
// name (the decimal number, e.g. "1003"), so that tests and tools find it.
#pragma once

#include <QObject>
#include <QString>

inline QString controlName(int id) {
    return QString::number(id);
}

template <class Widget>
Widget* withControlId(Widget* widget, int id) {
    widget->setObjectName(controlName(id));
    return widget;
}

// The child control with the id, or nullptr.
template <class Widget>
Widget* findControl(const QObject* root, int id) {
    return root->findChild<Widget*>(controlName(id));
}
