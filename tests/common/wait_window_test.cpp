// The progress window of long calculations, offscreen: what it shows of its
// state, that only finishing or "Abbrechen" closes it, and the notice layout
// for work on the user-interface thread. Every wait has a generous deadline.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "common/progress_state.h"
#include "common/wait_window.h"
#include "tests/support/window_test.h"

namespace {

constexpr int kDeadlineMs = 60000;

void saveShot(QWidget* window, const char* name) {
    if (const char* dir = std::getenv("LUMIKARTEN_SHOT_DIR"))
        window->grab().save(QString(dir) + "/" + name + ".png");
}

void click(const QWidget* window, int id) {
    QPushButton* button = controlIn<QPushButton>(window, id);
    ASSERT_NE(button, nullptr);
    button->click();
}

using WaitWindowTest = WindowTest;

}  // namespace

TEST_F(WaitWindowTest, ShowsTheStateAndClosesWhenFinishedOrCancelled) {
    for (const bool cancel : {false, true}) {
        auto state = std::make_shared<ProgressState>("Berechnung der Ausleuchtkurven...", "", false);
        WaitWindow window(state);
        window.openWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.windowTitle(), "Lumikarten - Warten...");
        EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(controlIn<QLabel>(&window, 1169)->text(), "Berechnung der Ausleuchtkurven...");
        QProgressBar* bar = controlIn<QProgressBar>(&window, 1167);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(controlIn<QPushButton>(&window, 1171)->text(), "Abbrechen");

        state->setProgressText("17 von 65536 Kurven angepaßt (0%)");
        state->setRemainingText("Verbleibende Berechnungszeit: 62 Min, 5 Sek");
        state->progress = 42.9f;
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 42; }, kDeadlineMs));
        EXPECT_EQ(controlIn<QLabel>(&window, 1170)->text(), "17 von 65536 Kurven angepaßt (0%)");
        EXPECT_EQ(controlIn<QLabel>(&window, 1172)->text(),
                  "Verbleibende Berechnungszeit: 62 Min, 5 Sek");
        if (!cancel) saveShot(&window, "wait-window");

        // Escape and the window system's close request do not close it.
        QTest::keyClick(&window, Qt::Key_Escape);
        window.close();
        EXPECT_TRUE(window.isVisible());

        if (cancel)
            click(&window, 1171);
        else
            state->finished = 1;
        EXPECT_EQ(state->cancelRequested.load(), cancel ? 1 : 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kDeadlineMs)) << cancel;
        EXPECT_FALSE(window.isOpen());
    }
}

TEST_F(WaitWindowTest, WithoutProgressIsANoticeForSynchronousWork) {
    WaitWindow window(QStringLiteral("Filtern der berechneten Daten und Fehlerberechnung"),
                      QString(), true);
    window.openWindow();
    window.paintNow();
    EXPECT_TRUE(window.isVisible());
    QLabel* title = controlIn<QLabel>(&window, 1169);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Filtern der berechneten Daten und Fehlerberechnung");
    // Longer than the template's field: the field and the window grow, nothing is cut off.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    EXPECT_LE(title->geometry().right(), window.width());
    EXPECT_EQ(findControl<QProgressBar>(&window, 1167), nullptr);
    EXPECT_EQ(findControl<QPushButton>(&window, 1171), nullptr);
    QLabel* third = controlIn<QLabel>(&window, 1172);
    ASSERT_NE(third, nullptr);
    saveShot(&window, "wait-window-notice");
    window.state()->setRemainingText("Verbleibende Berechnungszeit: 3 Sekunden");
    window.refresh();
    EXPECT_EQ(third->text(), "");
    window.closeWindow();
    EXPECT_FALSE(window.isVisible());
}
