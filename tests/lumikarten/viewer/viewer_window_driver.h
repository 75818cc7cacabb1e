// Drives a ViewerWindow's image area with mouse events at pixel centres, as
// a user's clicks and drags would, without any timing involved.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "lumikarten/viewer/viewer_window.h"

class ViewerDriver {
public:
    explicit ViewerDriver(ViewerWindow& window) : window_(window) {}

    void press(PixelPosition pixel, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) {
        held_ |= button;
        send(QEvent::MouseButtonPress, at(pixel), button, modifiers);
    }
    void move(PixelPosition pixel) { send(QEvent::MouseMove, at(pixel), Qt::NoButton, {}); }
    void release(PixelPosition pixel, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = {}) {
        held_ &= ~Qt::MouseButtons(button);
        send(QEvent::MouseButtonRelease, at(pixel), button, modifiers);
    }
    // A left-button drag from one pixel to another: selects the rectangle.
    void drag(PixelPosition from, PixelPosition to) {
        press(from);
        move(to);
        release(to);
    }
    // A point of the window given directly (outside the image, for instance).
    void pressAt(QPoint inWindow, Qt::MouseButton button = Qt::LeftButton) {
        held_ |= button;
        send(QEvent::MouseButtonPress, inWindow, button, {});
    }

private:
    QPoint at(PixelPosition pixel) const { return window_.pixelCentre(pixel.x, pixel.y); }
    void send(QEvent::Type type, QPoint inWindow, Qt::MouseButton button,
              Qt::KeyboardModifiers modifiers) {
        QWidget* area = window_.imageArea();
        const QPointF local = inWindow - area->pos();
        QMouseEvent event(type, local, area->mapToGlobal(local), button, held_, modifiers);
        QCoreApplication::sendEvent(area, &event);
    }

    ViewerWindow& window_;
    Qt::MouseButtons held_;
};
