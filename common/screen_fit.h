// Windows of a fixed layout on screens smaller than they are.
//
// The controls of such a window lie on a client area of fixed size inside a
// frameless scroll area that fills the window (below a menu bar, if any).
// Each time the window is shown it is fitted to the free area of its screen:
//
// - where the screen has room for the whole client area, the window takes
//   exactly the size it would have without the scroll area (client area plus
//   menu bar), cannot be resized, and shows no scroll bars: it looks and
//   behaves as before;
// - where it has not, the window shrinks to the screen, the client area
//   scrolls, and the user can resize the window up to the whole client area.
//
// While the client area can scroll, sliders, spin boxes and combo boxes take
// the mouse wheel only when they have the keyboard focus (a click or the Tab
// key gives it, the wheel does not); otherwise the wheel scrolls the page.
// Any other widget that ignores a wheel event leaves it to the page as well.
//
// Two ways in:
// - a window that already draws on a client widget of its own hands it to
//   ScreenFit (and puts scrollArea() into its layout, or lets ScreenFit make
//   a layout);
// - a window laid out with fixed child geometries (setFixedSize plus
//   setGeometry) calls ScreenFit::adoptChildren() at the end of its
//   construction: its child widgets move onto a client area of its fixed size,
//   at the same positions, and mouse presses, releases, moves and double clicks
//   that no control takes reach the window itself in client coordinates, so
//   the window's own mouse handlers keep their coordinates when the page is
//   scrolled. Widgets the window creates later belong on client().
#pragma once

#include <QObject>
#include <QSize>

class QBoxLayout;
class QScrollArea;
class QWidget;

class ScreenFit : public QObject {
public:
    // Puts client (its current size is the layout size) into a scroll area in
    // window. The scroll area is added to layout when given; otherwise to the
    // window's own layout, which is created (no margins) when there is none.
    // Owned by window.
    ScreenFit(QWidget& window, QWidget* client, QBoxLayout* layout = nullptr);

    // Moves the children of a window of fixed size onto a new client area of
    // that size (see above). Returns the ScreenFit, owned by window.
    static ScreenFit* adoptChildren(QWidget& window);

    // The ScreenFit of a window, or null.
    static ScreenFit* of(const QWidget& window);

    QWidget* client() const { return client_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    // The size of the client area as laid out.
    QSize clientSize() const { return clientSize_; }
    // Whether the page can scroll now (the window is smaller than the client area).
    bool scrolls() const;

    // Fits the window to its screen now (done on every show).
    void fitToScreen();
    // The same for a given free area of the screen (without the window frame).
    void fitToRoom(QSize room);

    // The size of the scroll area for a client area of the given size in the
    // given room: the client area with the scroll bars it then needs (a bar in
    // one direction can call for the other), at most the room.
    static QSize fittedSize(QSize client, QSize room, int scrollBar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeWheelFromControls();
    bool wheelBelongsToPage(QWidget* control) const;

    QWidget& window_;
    QWidget* client_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QSize clientSize_;
};
