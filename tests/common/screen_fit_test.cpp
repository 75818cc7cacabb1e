#include "common/screen_fit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <memory>

namespace {

constexpr QSize kLayoutSize{1000, 900};

// A window of the classic kind: a fixed size and controls at fixed places,
// with mouse handlers of its own that work in window coordinates.
class FixedWindow : public QDialog {
public:
    FixedWindow() {
        setFixedSize(kLayoutSize);
        auto* caption = new QLabel(QStringLiteral("Oben"), this);
        caption->setGeometry(10, 10, 100, 20);
        slider = new QSlider(Qt::Horizontal, this);
        slider->setGeometry(10, 40, 200, 24);
        slider->setRange(0, 200);
        slider->setValue(100);
        spin = new QSpinBox(this);
        spin->setGeometry(10, 70, 80, 24);
        spin->setValue(50);
        combo = new QComboBox(this);
        combo->setGeometry(10, 100, 120, 24);
        combo->addItems({"a", "b", "c"});
        combo->setCurrentIndex(1);
        hidden = new QLabel(QStringLiteral("verborgen"), this);
        hidden->setGeometry(10, 130, 100, 20);
        hidden->hide();
        close = new QPushButton(QStringLiteral("Schließen"), this);
        close->setGeometry(880, 860, 100, 25);
        fit = ScreenFit::adoptChildren(*this);
    }

    std::vector<QPoint> presses;
    std::vector<QPoint> doubleClicks;
    QSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
    QComboBox* combo = nullptr;
    QLabel* hidden = nullptr;
    QPushButton* close = nullptr;
    ScreenFit* fit = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        presses.push_back(event->position().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        doubleClicks.push_back(event->position().toPoint());
    }
};

// Fits the shown window to a room and lets the window system's resize arrive.
void fit(FixedWindow& window, QSize room) {
    window.fit->fitToRoom(room);
    QApplication::processEvents();
}

void sendWheel(QWidget* widget, int angle) {
    const QPointF local(5, 5);
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPoint at, QEvent::Type type = QEvent::MouseButtonPress) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(ScreenFit, FittedSizeAddsTheScrollBarsTheRoomCallsFor) {
    const struct {
        QSize room;
        QSize fitted;
    } cases[] = {
        {{1600, 1200}, {1200, 810}},  // room to spare: the client area alone
        {{1200, 810}, {1200, 810}},   // exactly
        {{1366, 700}, {1216, 700}},   // too low: a vertical bar, still room beside it
        {{1210, 700}, {1210, 700}},   // the vertical bar calls for the horizontal one
        {{1100, 900}, {1100, 826}},   // too narrow: a horizontal bar below
        {{800, 600}, {800, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenFit::fittedSize({1200, 810}, c.room, 16), c.fitted) << c.room.width();
}

TEST(ScreenFit, OnALargeScreenTheWindowStaysAsItWas) {
    FixedWindow window;
    window.show();
    fit(window, {1600, 1200});
    EXPECT_EQ(window.size(), kLayoutSize);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // not resizable
    EXPECT_FALSE(window.fit->scrolls());
    EXPECT_EQ(window.fit->client()->size(), kLayoutSize);
    // Every control at its place, in window coordinates as before.
    EXPECT_EQ(window.close->mapTo(&window, QPoint(0, 0)), QPoint(880, 860));
    EXPECT_EQ(window.slider->mapTo(&window, QPoint(0, 0)), QPoint(10, 40));
    EXPECT_TRUE(window.close->isVisible());
    EXPECT_FALSE(window.hidden->isVisible());  // hidden stays hidden

    // Nothing to scroll: the wheel turns a slider without focus as usual.
    sendWheel(window.slider, 120);
    EXPECT_NE(window.slider->value(), 100);
}

TEST(ScreenFit, OnASmallScreenThePageScrollsAndMouseInputKeepsItsCoordinates) {
    FixedWindow window;
    window.show();
    fit(window, {700, 500});
    EXPECT_LE(window.width(), 700);
    EXPECT_LE(window.height(), 500);
    EXPECT_NE(window.minimumSize(), window.maximumSize());  // the user may enlarge it
    EXPECT_TRUE(window.fit->scrolls());
    EXPECT_EQ(window.fit->client()->size(), kLayoutSize);  // layout unchanged

    const auto onScreen = [&](QWidget* widget) {
        return window.rect().contains(QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()));
    };
    EXPECT_FALSE(onScreen(window.close));
    window.fit->scrollArea()->ensureWidgetVisible(window.close);
    EXPECT_TRUE(onScreen(window.close));

    // Scrolled: a click on the background reaches the window at the place of
    // the layout, whatever the scroll position.
    click(window.fit->client(), QPoint(600, 700));
    click(window.fit->client(), QPoint(600, 700), QEvent::MouseButtonDblClick);
    ASSERT_EQ(window.presses.size(), 1u);
    EXPECT_EQ(window.presses[0], QPoint(600, 700));
    ASSERT_EQ(window.doubleClicks.size(), 1u);
    EXPECT_EQ(window.doubleClicks[0], QPoint(600, 700));
}

// A user's double click, through the window system and after earlier input
// (the first click): the window gets it as a double click. The presses the
// client area hands on must not make the pointing device forget when its
// button last went down.
TEST(ScreenFit, ADoubleClickOnTheBackgroundReachesTheWindowAsADoubleClick) {
    FixedWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    fit(window, {4000, 4000});
    const QPoint point(600, 500);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(window.presses, (std::vector<QPoint>{point, point}));
    EXPECT_EQ(window.doubleClicks, std::vector<QPoint>{point});
}

TEST(ScreenFit, WhileThePageScrollsControlsTakeTheWheelOnlyWithFocus) {
    FixedWindow window;
    window.show();
    fit(window, {700, 500});
    QScrollBar* page = window.fit->scrollArea()->verticalScrollBar();
    ASSERT_GT(page->maximum(), 0);

    // Without focus: the value stays, the page scrolls.
    const struct {
        QWidget* control;
        std::function<int()> value;
    } controls[] = {
        {window.slider, [&] { return window.slider->value(); }},
        {window.spin, [&] { return window.spin->value(); }},
        {window.combo, [&] { return window.combo->currentIndex(); }},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->focusPolicy(), Qt::StrongFocus);  // the wheel gives no focus
        page->setValue(page->maximum() / 2);
        const int before = c.value();
        sendWheel(c.control, -120);
        EXPECT_EQ(c.value(), before) << c.control->metaObject()->className();
        EXPECT_GT(page->value(), page->maximum() / 2) << c.control->metaObject()->className();
    }

    // With focus the control takes it and the page stays.
    QApplication::setActiveWindow(&window);
    window.slider->setFocus();
    ASSERT_TRUE(window.slider->hasFocus());
    page->setValue(0);
    sendWheel(window.slider, 120);
    EXPECT_NE(window.slider->value(), 100);
    EXPECT_EQ(page->value(), 0);

    // Back on a large screen the controls get their focus policy back.
    fit(window, {1600, 1200});
    EXPECT_EQ(window.spin->focusPolicy(), Qt::WheelFocus);
}

TEST(ScreenFit, AMenuBarCountsToTheWindow) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(&window);
    bar->addMenu(QStringLiteral("&Konfiguration"));
    layout->setMenuBar(bar);
    auto* client = new QWidget;
    client->setFixedSize(900, 700);
    auto* fit = new ScreenFit(window, client);
    window.show();
    const int barHeight = bar->sizeHint().height();
    fit->fitToRoom({1600, 1200});
    EXPECT_EQ(window.size(), QSize(900, 700 + barHeight));
    EXPECT_EQ(fit->scrollArea()->geometry(), QRect(0, barHeight, 900, 700));
    EXPECT_EQ(ScreenFit::of(window), fit);

    fit->fitToRoom({1366, 600});
    EXPECT_EQ(window.height(), 600);
    EXPECT_TRUE(fit->scrolls());
}

}  // namespace
