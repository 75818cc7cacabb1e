#include "common/screen_fit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Taken off the screen's free area for a window manager's frame and title bar
// until the real frame is known.
constexpr QSize kFrameAllowance{8, 32};
// The smallest a scrolling window can be made by the user.
constexpr QSize kSmallest{240, 160};
// Remembers a control's focus policy while the wheel does not give it the focus.
const char* const kFocusPolicyProperty = "screenFitFocusPolicy";

// The client area of a window laid out with fixed child geometries: mouse
// input on its background reaches the window in client coordinates, which are
// the window's coordinates of the layout.
class ForwardingClient : public QWidget {
public:
    ForwardingClient(QWidget& window, QWidget* parent) : QWidget(parent), window_(window) {
        setObjectName(QStringLiteral("clientArea"));
        setMouseTracking(window.hasMouseTracking());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { forward(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { forward(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { forward(event); }
    void mouseMoveEvent(QMouseEvent* event) override { forward(event); }

private:
    void forward(QMouseEvent* event) {
        QMouseEvent copy(event->type(), event->position(), event->scenePosition(),
                         event->globalPosition(), event->button(), event->buttons(),
                         event->modifiers(), event->pointingDevice());
        // A new event of a pointing device stamps the device's state with its
        // time (Qt keeps there when a button went down); without the time of
        // the event it copies, the next press would be taken to come long
        // after the last one, and no double click would ever be recognised.
        copy.setTimestamp(event->timestamp());
        QCoreApplication::sendEvent(&window_, &copy);
        // The window was the last to be asked; the event must not travel on
        // to it a second time through the scroll area.
        event->accept();
    }

    QWidget& window_;
};

// The controls whose value the wheel changes. Scroll bars are left alone: a
// wheel over a scroll bar scrolls what it belongs to.
bool takesWheel(QWidget* widget) {
    if (qobject_cast<QScrollBar*>(widget) != nullptr) return false;
    return qobject_cast<QAbstractSlider*>(widget) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<QComboBox*>(widget) != nullptr;
}

}  // namespace

ScreenFit::ScreenFit(QWidget& window, QWidget* client, QBoxLayout* layout)
    : QObject(&window), window_(window), client_(client), clientSize_(client->size()) {
    setObjectName(QStringLiteral("screenFit"));
    scrollArea_ = new QScrollArea(&window);
    scrollArea_->setObjectName(QStringLiteral("clientScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidget(client_);
    if (layout == nullptr) {
        layout = qobject_cast<QBoxLayout*>(window.layout());
        if (layout == nullptr) {
            layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
    }
    layout->addWidget(scrollArea_);
    window.installEventFilter(this);
    fitToScreen();
}

ScreenFit* ScreenFit::adoptChildren(QWidget& window) {
    const QSize size =
        window.minimumSize() == window.maximumSize() ? window.maximumSize() : window.size();
    auto* client = new ForwardingClient(window, nullptr);
    client->resize(size);
    const QObjectList children = window.children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow()) continue;
        const bool explicitlyHidden =
            widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        const QRect place = widget->geometry();
        // In child order, so the stacking of the controls stays as it was.
        widget->setParent(client);
        widget->setGeometry(place);
        if (explicitlyHidden)
            widget->hide();
        else if (window.isVisible())
            widget->show();
    }
    return new ScreenFit(window, client);
}

ScreenFit* ScreenFit::of(const QWidget& window) {
    return window.findChild<ScreenFit*>(QStringLiteral("screenFit"), Qt::FindDirectChildrenOnly);
}

bool ScreenFit::scrolls() const {
    return scrollArea_->horizontalScrollBar()->maximum() > 0 ||
           scrollArea_->verticalScrollBar()->maximum() > 0;
}

QSize ScreenFit::fittedSize(QSize client, QSize room, int scrollBar) {
    bool vertical = client.height() > room.height();
    bool horizontal = client.width() > room.width();
    // A scroll bar in one direction takes room from the other.
    if (vertical && !horizontal) horizontal = client.width() + scrollBar > room.width();
    if (horizontal && !vertical) vertical = client.height() + scrollBar > room.height();
    const QSize wanted(client.width() + (vertical ? scrollBar : 0),
                       client.height() + (horizontal ? scrollBar : 0));
    return wanted.boundedTo(room);
}

void ScreenFit::fitToScreen() {
    const QScreen* screen = window_.screen();
    if (screen == nullptr) return;
    const QRect available = screen->availableGeometry();
    // Room for the frame and title bar a window manager adds around the window.
    const QSize frame = window_.frameGeometry().size() - window_.geometry().size();
    fitToRoom(QSize(available.width() - std::max(frame.width(), kFrameAllowance.width()),
                    available.height() - std::max(frame.height(), kFrameAllowance.height())));
}

void ScreenFit::fitToRoom(QSize room) {
    // What the window holds besides the scroll area: its layout's margins and
    // a menu bar.
    QSize chrome(0, 0);
    if (const QLayout* layout = window_.layout()) {
        const QMargins margins = layout->contentsMargins();
        chrome = QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
        if (const QWidget* bar = layout->menuBar()) {
            chrome.rheight() += bar->hasHeightForWidth()
                                    ? bar->heightForWidth(clientSize_.width())
                                    : bar->sizeHint().height();
        }
    }
    const QSize whole = clientSize_ + chrome;
    if (whole.width() <= room.width() && whole.height() <= room.height()) {
        window_.setFixedSize(whole);
    } else {
        const int bar = window_.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const QSize area = fittedSize(clientSize_, (room - chrome).expandedTo(kSmallest), bar);
        window_.setMinimumSize(whole.boundedTo(kSmallest + chrome));
        window_.setMaximumSize(clientSize_ + QSize(bar, bar) + chrome);
        window_.resize(area + chrome);
    }
    if (QLayout* layout = window_.layout()) layout->activate();
    takeWheelFromControls();
}

// While the page scrolls, the wheel gives the controls no focus, and a control
// without focus leaves the wheel to the page; on a screen with room, the
// controls keep their focus policy.
void ScreenFit::takeWheelFromControls() {
    const bool scrolling = window_.minimumSize() != window_.maximumSize();
    const auto widgets = client_->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!takesWheel(widget)) continue;
        widget->installEventFilter(this);  // once: installing again replaces it
        const QVariant kept = widget->property(kFocusPolicyProperty);
        if (scrolling) {
            if (!kept.isValid()) widget->setProperty(kFocusPolicyProperty, int(widget->focusPolicy()));
            if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
        } else if (kept.isValid()) {
            widget->setFocusPolicy(Qt::FocusPolicy(kept.toInt()));
            widget->setProperty(kFocusPolicyProperty, QVariant());
        }
    }
}

bool ScreenFit::wheelBelongsToPage(QWidget* control) const {
    return !control->hasFocus() && scrolls();
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Show && !event->spontaneous()) fitToScreen();
        return false;
    }
    if (event->type() != QEvent::Wheel) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (control == nullptr || !wheelBelongsToPage(control)) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The dominant direction scrolls its bar; a vertical wheel scrolls a page
    // that can only scroll sideways.
    QScrollBar* vertical = scrollArea_->verticalScrollBar();
    QScrollBar* horizontal = scrollArea_->horizontalScrollBar();
    const QPoint delta = wheel->angleDelta();
    QScrollBar* bar = std::abs(delta.x()) > std::abs(delta.y()) || vertical->maximum() == 0
                          ? horizontal
                          : vertical;
    const QPointF position = bar->mapFromGlobal(wheel->globalPosition());
    QWheelEvent copy(position, wheel->globalPosition(), wheel->pixelDelta(), delta,
                     wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                     wheel->source(), wheel->pointingDevice());
    copy.setTimestamp(wheel->timestamp());
    QCoreApplication::sendEvent(bar, &copy);
    return true;
}
