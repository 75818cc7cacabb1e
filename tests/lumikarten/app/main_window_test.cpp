#include "lumikarten/app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <memory>

#include "common/control_id.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "common/wait_window.h"
#include "lumikarten/app/about_box.h"
#include "lumikarten/app/file_work.h"
#include "lumikarten/calc/shine_down_calculation.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/config/tile_rendering.h"
#include "lumikarten/viewer/viewer_window.h"
#include "tests/lumikarten/app/main_window_fixture.h"
#include "tests/lumikarten/viewer/viewer_window_driver.h"

namespace {

std::unique_ptr<TimelineImage> timelineImage(float value, float timeOffset) {
    auto image = std::make_unique<TimelineImage>();
    image->image = std::make_unique<ImageMatrix>();
    image->image->create(4, 3, "Bild", 0.0f, value, true);
    image->image->rows[1][2] = value;
    image->exposure = 1.0f;
    image->timeOffset = timeOffset;
    return image;
}

// groupCount dose groups (the natural one included) with `images` measurement
// images each and one normalisation image in group 0.
void fill(Configuration& configuration, int groupCount, int images) {
    configuration.renew();
    for (int g = 1; g < groupCount; ++g) {
        auto group = std::make_unique<DoseGroup>();
        group->name = "AL (" + std::to_string(100 * g) + " s)";
        group->irradiationDuration = float(100 * g);
        ASSERT_EQ(configuration.insertDoseGroup(g, std::move(group)), ConfigError::None);
    }
    for (int g = 0; g < groupCount; ++g)
        for (int i = 0; i < images; ++i)
            configuration.group(g)->measurement.append(timelineImage(float(g + 1), float(i)));
    configuration.group(0)->normalisation.append(timelineImage(9.0f, 0.0f));
    buildTiles(configuration);
}

// The centre of the measurement tile (group column, slot) of the grid without
// normalisation.
QPoint tileCentre(int column, int slot) {
    return QPoint(32 + 140 * column + 70, 225 + 120 * slot + 60);
}

class MainWindowTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        openWindow([this](QDialog& dialog) {
            prompted_.push_back(dialog.windowTitle());
            return int(QDialog::Rejected);
        });
    }

    // Fills the configuration as if it had been loaded, and refreshes the window.
    void load(int groupCount, int images) {
        Configuration configuration;
        fill(configuration, groupCount, images);
        const std::string file = path("sample.lkd");
        ASSERT_EQ(saveConfiguration(configuration, file), ConfigFileError::None);
        ASSERT_TRUE(window_->loadFile(QString::fromStdString(file)));
    }
    void click(QPoint point) {
        QTest::mouseClick(window_->clientArea(), Qt::LeftButton, {}, point);
    }
    QString text(int id) const { return findControl<QLabel>(window_.get(), id)->text(); }
    QScrollBar* scrollBar() const { return findControl<QScrollBar>(window_.get(), 1042); }
    // Opens the menu of that name as a user would, which refreshes its items.
    void openMenu(const char* name) {
        emit window_->findChild<QMenu*>(QString::fromLatin1(name))->aboutToShow();
    }
    void trigger(int id) { window_->action(id)->trigger(); }

    std::vector<QString> prompted_;
};

TEST_F(MainWindowTest, StartsWithTheNaturalGroupAndTheMenuStates) {
    EXPECT_EQ(window_->windowTitle(), "Lumikarten 0.9.4 (build 0113)");
    EXPECT_EQ(window_->configuration().doseGroupCount, 1);
    EXPECT_EQ(text(1222), "<Nicht gespeichert>");
    EXPECT_EQ(text(1223), "1");
    EXPECT_EQ(text(1224), "Nicht vorhanden");
    EXPECT_EQ(text(1225), "Nicht vorhanden");
    EXPECT_EQ(findControl<QListWidget>(window_.get(), 1130)->selectionMode(),
              QAbstractItemView::MultiSelection);
    EXPECT_TRUE(findControl<QScrollBar>(window_.get(), 1040)->isHidden());
    EXPECT_TRUE(scrollBar()->isHidden());

    struct Item {
        int id;
        const char* text;
        bool enabled;
        bool checked;
    };
    const Item items[] = {
        {32774, "&Neu", true, false},
        {32772, "&Laden", true, false},
        {32773, "&Speichern", true, false},
        {32777, "Dosisgruppen editieren...", true, false},
        {32778, "Bild(er) laden", true, false},
        {32782, "Beenden", true, false},
        {32804, "Konfiguration anzeigen", true, true},
        {32808, "Normierungsdaten anzeigen", true, false},
        {32811, "Rohdaten Wachstumskurve", true, true},
        {32814, "Berechnung Wachstumskurve", false, false},
        {32812, "Rohdaten Ausleuchtkurven", true, false},
        {32815, "Berechnung Ausleuchtkurven", false, false},
        {32813, "Plateau", false, false},
        {32805, "Groß", false, false},
        {32806, "Mittel", true, true},
        {32807, "Klein", false, false},
        {32800, "Ausleuchtkurven berechnen", true, false},
        {32801, "Wachstumskurven berechnen", true, false},
        {32809, "Plateau berechnen", true, false},
        {32802, "Ausleuchtkurven auswerten", false, false},
        {32803, "Wachstumskurven auswerten", false, false},
        {32783, "Hilfe", true, false},
        {32784, "Informationen zu...", true, false},
    };
    for (const Item& item : items) {
        QAction* action = window_->action(item.id);
        ASSERT_NE(action, nullptr) << item.id;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.text)) << item.id;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.id;
        EXPECT_EQ(action->isChecked(), item.checked) << item.id;
    }
    // Items without a function keep their check marks when chosen.
    trigger(32806);
    trigger(32811);
    EXPECT_TRUE(window_->action(32806)->isChecked());
    EXPECT_TRUE(window_->action(32811)->isChecked());
}

TEST_F(MainWindowTest, InformationTextsFollowTheConfiguration) {
    load(3, 4);
    EXPECT_EQ(text(1222), "sample.lkd");
    EXPECT_EQ(text(1223), "3");
    // The natural signal's images, then those of all groups, each kind on its own.
    EXPECT_EQ(text(1224), "4 Bilder");
    EXPECT_EQ(window_->findChild<QLabel*>("measurementImages")->text(), "12 Bilder");
    EXPECT_EQ(text(1225), "1 Bild");
    EXPECT_EQ(window_->windowTitle(),
              "Lumikarten v0.9.4 build 0113 - " + QString::fromStdString(path("sample.lkd")));
}

TEST_F(MainWindowTest, ClicksSelectMoveAndClearTheSelectedTile) {
    load(3, 2);
    const GridView& view = window_->gridView();
    click(tileCentre(1, 1));
    EXPECT_EQ(view.selectedGroup, 1);
    EXPECT_EQ(view.selectedSlot, 1);
    click(tileCentre(2, 0));  // another tile moves the selection
    EXPECT_EQ(view.selectedGroup, 2);
    EXPECT_EQ(view.selectedSlot, 0);
    click(tileCentre(2, 2));  // below the last image: unchanged
    click(tileCentre(5, 0));  // beyond the last group: unchanged
    EXPECT_EQ(view.selectedGroup, 2);
    EXPECT_EQ(view.selectedSlot, 0);
    click(tileCentre(2, 0));  // the same tile again clears it
    EXPECT_EQ(view.selectedGroup, -1);

    // With the normalisation timelines shown, the tile drawn under the mouse:
    // group 0's normalisation image lies 138 pixels right of its measurement.
    trigger(32808);
    click(QPoint(32 + 138 + 70, 285));
    EXPECT_EQ(view.selectedGroup, 0);
    EXPECT_EQ(view.selectedSlot, 0);
    click(QPoint(32 + 280 + 70, 285));  // group 1 in the second column
    EXPECT_EQ(view.selectedGroup, 1);
}

TEST_F(MainWindowTest, ScrollBarShowsWhenTheGroupsOverflowAndMovesGridAndHitTest) {
    struct Case {
        int groups;
        bool normalisation;
        bool shown;
    };
    for (const Case c :
         {Case{7, false, false}, Case{8, false, true}, Case{3, true, false}, Case{4, true, true}}) {
        load(c.groups, 1);
        if (window_->gridView().showNormalisation != c.normalisation) trigger(32808);
        EXPECT_EQ(!scrollBar()->isHidden(), c.shown) << c.groups << " " << c.normalisation;
    }

    if (window_->gridView().showNormalisation) trigger(32808);
    load(10, 1);
    ASSERT_FALSE(scrollBar()->isHidden());
    EXPECT_EQ(scrollBar()->maximum(), 2);  // groups 2 … 9 fill the eight columns
    scrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(window_->gridView().firstVisibleGroup, 1);
    click(tileCentre(0, 0));
    EXPECT_EQ(window_->gridView().selectedGroup, 1);
    for (int i = 0; i < 5; ++i) scrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(window_->gridView().firstVisibleGroup, 2);

    // A loaded file is shown from its first group.
    load(9, 1);
    EXPECT_EQ(window_->gridView().firstVisibleGroup, 0);
}

TEST_F(MainWindowTest, MenusShowTheirStatesWhenOpened) {
    openMenu("Auswertung");
    EXPECT_FALSE(window_->action(32802)->isEnabled());
    window_->configuration().shineDown.present = 1;
    openMenu("Auswertung");
    EXPECT_TRUE(window_->action(32802)->isEnabled());

    trigger(32808);
    openMenu("Ansicht");
    EXPECT_TRUE(window_->action(32808)->isChecked());
    EXPECT_TRUE(window_->gridView().showNormalisation);
    trigger(32808);
    openMenu("Ansicht");
    EXPECT_FALSE(window_->action(32808)->isChecked());
}

TEST_F(MainWindowTest, NewAsksAndRenewsOnlyOnYes) {
    load(3, 2);
    click(tileCentre(1, 0));
    window_->configuration().shineDown.present = 1;

    trigger(32774);  // answered No
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].caption, "Lumikarten!");
    EXPECT_EQ(dialogs_.messages[0].text, "Alle Verknüpfungen werden gelöscht. Fortfahren?");
    EXPECT_EQ(dialogs_.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(window_->configuration().doseGroupCount, 3);
    EXPECT_EQ(window_->gridView().selectedGroup, 1);

    dialogs_.messageAnswers.push_back(MessageAnswer::Yes);
    trigger(32774);
    const Configuration& configuration = window_->configuration();
    EXPECT_EQ(configuration.doseGroupCount, 1);
    EXPECT_EQ(configuration.group(0)->measurement.count, 0);
    EXPECT_EQ(configuration.shineDown.present, 0);
    EXPECT_EQ(window_->gridView().selectedGroup, -1);
    EXPECT_EQ(window_->windowTitle(), "Lumikarten 0.9.4 (build 0113)");
    EXPECT_EQ(text(1222), "<Nicht gespeichert>");
    openMenu("Auswertung");
    EXPECT_FALSE(window_->action(32802)->isEnabled());
}

TEST_F(MainWindowTest, SaveAndLoadThroughTheirDialogsAndRememberTheirFolders) {
    load(2, 3);
    const QString saved = QString::fromStdString(path("copy"));  // the extension is added
    dialogs_.fileAnswers.push_back(saved);
    trigger(32773);
    ASSERT_EQ(dialogs_.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs_.fileRequests[0].options.folder, QDir::homePath());
    EXPECT_EQ(dialogs_.fileRequests[0].options.filter, "Lumikarten Daten-Dateien (*.lkd)|*.lkd||");
    EXPECT_EQ(dialogs_.fileRequests[0].options.defaultExtension, "lkd");
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, "Daten gespeichert");
    EXPECT_EQ(dialogs_.messages[0].caption, "Lumikarten!");
    EXPECT_EQ(window_->windowTitle(), "Lumikarten v0.9.4 build 0113 - " + saved + ".lkd");
    EXPECT_FALSE(window_->hasUnsavedChanges());

    // A file that is no configuration: the message, and nothing changes.
    writeFileBytes(path("broken.lkd"), "Lumikarten! Datafile v1.2");
    dialogs_.fileAnswers.push_back(QString::fromStdString(path("broken.lkd")));
    trigger(32772);
    EXPECT_EQ(dialogs_.fileRequests[1].options.folder, QDir::homePath());
    EXPECT_EQ(dialogs_.messages.back().text,
              "Probleme beim Öffnen der Datei\n\n" + QString::fromStdString(path("broken.lkd")));
    EXPECT_EQ(dialogs_.messages.back().caption, "Lumikarten!");
    EXPECT_EQ(window_->configuration().doseGroupCount, 2);
    EXPECT_EQ(window_->windowTitle(), "Lumikarten v0.9.4 build 0113 - " + saved + ".lkd");

    // Each dialog starts in the folder of its last file.
    dialogs_.fileAnswers.push_back(saved + ".lkd");
    trigger(32772);
    EXPECT_EQ(dialogs_.fileRequests[2].options.folder, QString::fromStdString(dir_.string()));
    trigger(32773);  // cancelled
    EXPECT_EQ(dialogs_.fileRequests[3].options.folder, QString::fromStdString(dir_.string()));

    // A save that fails: its message, and the title does not name the file.
    dialogs_.fileAnswers.push_back(QString::fromStdString(path("no/such/folder/x.lkd")));
    trigger(32773);
    EXPECT_EQ(dialogs_.messages.back().text,
              "Probleme während des Speicherns\n\n" +
                  QString::fromStdString(path("no/such/folder/x.lkd")));
    EXPECT_EQ(window_->windowTitle(), "Lumikarten v0.9.4 build 0113 - " + saved + ".lkd");
}

TEST_F(MainWindowTest, UnsavedChangesAreNotLostSilently) {
    load(2, 1);
    window_->configuration().group(1)->irradiationDuration = 150.0f;  // as the editor would
    ASSERT_TRUE(window_->hasUnsavedChanges());

    // Loading another file asks; No keeps the changes.
    dialogs_.fileAnswers.push_back(QString::fromStdString(path("sample.lkd")));
    trigger(32772);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text,
              "Die Konfiguration wurde seit dem letzten Speichern oder Laden geändert. "
              "Die Änderungen gehen verloren. Fortfahren?");
    EXPECT_EQ(window_->configuration().group(1)->irradiationDuration, 150.0f);

    EXPECT_EQ(dialogs_.messages[0].buttons, MessageButtons::SaveContinueCancel);

    // Closing asks; Abbrechen keeps the window open, Fortfahren closes it.
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(dialogs_.messages.size(), 2u);
    dialogs_.messageAnswers.push_back(MessageAnswer::Continue);
    EXPECT_TRUE(window_->close());
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(MainWindowTest, TheUnsavedChangesQuestionCanSaveFirst) {
    load(2, 1);
    window_->configuration().group(1)->irradiationDuration = 150.0f;
    const QString copy = QString::fromStdString(path("copy.lkd"));

    // "Speichern" whose save dialog is cancelled: nothing is loaded.
    dialogs_.fileAnswers = {QString::fromStdString(path("sample.lkd"))};
    dialogs_.messageAnswers = {MessageAnswer::Save};
    trigger(32772);
    EXPECT_EQ(window_->configuration().group(1)->irradiationDuration, 150.0f);
    EXPECT_TRUE(window_->hasUnsavedChanges());

    // "Speichern" with a file: saved there, then the chosen file is loaded.
    dialogs_.fileAnswers = {QString::fromStdString(path("sample.lkd")), copy};
    dialogs_.messageAnswers = {MessageAnswer::Save};
    trigger(32772);
    EXPECT_EQ(window_->configuration().group(1)->irradiationDuration, 100.0f);
    EXPECT_EQ(window_->windowTitle(),
              "Lumikarten v0.9.4 build 0113 - " + QString::fromStdString(path("sample.lkd")));
    Configuration saved;
    ASSERT_EQ(loadConfiguration(path("copy.lkd"), saved), ConfigFileError::None);
    EXPECT_EQ(saved.group(1)->irradiationDuration, 150.0f);
}

TEST_F(MainWindowTest, RecentlyOpenedConfigurationsAreListedAndOpen) {
    load(2, 1);
    const QString sample = QString::fromStdString(path("sample.lkd"));
    const QString copy = QString::fromStdString(path("copy.lkd"));
    EXPECT_EQ(window_->recentFiles(), QStringList{sample});
    ASSERT_TRUE(window_->saveFile(copy));
    EXPECT_EQ(window_->recentFiles(), (QStringList{copy, sample}));
    QAction* second = window_->findChild<QAction*>("recentFile2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "&2 sample.lkd");

    window_->configuration().group(1)->irradiationDuration = 150.0f;
    second->trigger();  // asks first; the default answer cancels
    EXPECT_EQ(window_->windowTitle(), "Lumikarten v0.9.4 build 0113 - " + copy);
    dialogs_.messageAnswers = {MessageAnswer::Continue};
    second->trigger();
    EXPECT_EQ(window_->windowTitle(), "Lumikarten v0.9.4 build 0113 - " + sample);
    EXPECT_EQ(window_->recentFiles(), (QStringList{sample, copy}));

    // A file that went leaves the list; the list keeps the newest few.
    QFile::remove(copy);
    window_->findChild<QAction*>("recentFile2")->trigger();
    EXPECT_EQ(window_->recentFiles(), QStringList{sample});
    for (int k = 0; k < MainWindow::kRecentFileCount + 2; ++k)
        ASSERT_TRUE(window_->saveFile(QString::fromStdString(path("n")) + QString::number(k)));
    EXPECT_EQ(window_->recentFiles().size(), MainWindow::kRecentFileCount);
    EXPECT_EQ(window_->recentFiles().front(), QString::fromStdString(path("n")) + "7");
}

TEST_F(MainWindowTest, TimeSlotsScrollWithTheBarTheWheelAndTheKeys) {
    load(3, 8);
    QScrollBar* slotBar = findControl<QScrollBar>(window_.get(), 1040);
    ASSERT_FALSE(slotBar->isHidden());
    EXPECT_EQ(slotBar->maximum(), 3);  // slots 3 … 7 fill the five rows

    const auto wheel = [&](int angle) {
        const QPointF at(tileCentre(1, 1));
        QWheelEvent event(at, window_->clientArea()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window_->clientArea(), &event);
    };
    wheel(-120);  // one notch down
    EXPECT_EQ(window_->gridView().firstVisibleSlot, 1);
    EXPECT_EQ(slotBar->value(), 1);
    // The tiles of slot 5 (image 6) can be selected: the growth calculation
    // of that slot can start.
    click(tileCentre(2, 4));
    EXPECT_EQ(window_->gridView().selectedGroup, 2);
    EXPECT_EQ(window_->gridView().selectedSlot, 5);

    QTest::keyClick(window_->clientArea(), Qt::Key_PageDown);
    EXPECT_EQ(window_->gridView().firstVisibleSlot, 3);
    slotBar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(window_->gridView().firstVisibleSlot, 0);
    QTest::keyClick(window_->clientArea(), Qt::Key_Right);  // three groups: nothing to scroll
    EXPECT_EQ(window_->gridView().firstVisibleGroup, 0);
}

TEST_F(MainWindowTest, OnASmallScreenTheClientAreaScrolls) {
    load(10, 5);
    ScreenFit* fit = ScreenFit::of(*window_);
    ASSERT_NE(fit, nullptr);
    const QSize client = window_->clientArea()->size();

    fit->fitToRoom({1600, 1200});  // the window as it always was
    QApplication::processEvents();
    EXPECT_EQ(window_->width(), client.width());
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    EXPECT_FALSE(fit->scrolls());

    fit->fitToRoom({1366 - 8, 768 - 32});  // 1366 × 768 with a title bar
    QApplication::processEvents();
    EXPECT_LE(window_->height(), 768 - 32);
    EXPECT_TRUE(fit->scrolls());
    EXPECT_EQ(window_->clientArea()->size(), client);
    // The groups' scroll bar lies below the window's lower edge until the page
    // scrolls down; the grid's wheel and keys work in any case.
    QScrollBar* groups = scrollBar();
    const auto onScreen = [&](QWidget* widget) {
        return window_->rect().contains(
            QRect(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size()));
    };
    EXPECT_FALSE(onScreen(groups));
    fit->scrollArea()->ensureWidgetVisible(groups);
    EXPECT_TRUE(onScreen(groups));
    QTest::keyClick(window_->clientArea(), Qt::Key_End);
    EXPECT_EQ(window_->gridView().firstVisibleGroup, 2);
    EXPECT_EQ(groups->value(), 2);
}

TEST(FileWork, ShowsItsProgressWindowAndDiscardsInputUntilTheWorkEnds) {
    QWidget owner;
    auto* button = new QPushButton(QStringLiteral("Los"), &owner);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    owner.show();

    // The work waits until the test has seen the progress window (or 5 s passed).
    std::atomic<bool> release{false};
    QString title;
    QTimer watcher;
    QElapsedTimer deadline;
    deadline.start();
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* notice = qobject_cast<WaitWindow*>(top);
            if (notice == nullptr || !notice->isVisible()) continue;
            title = QString::fromStdString(notice->state()->title());
            QTest::mouseClick(button, Qt::LeftButton);  // discarded while the work runs
            EXPECT_TRUE(fileWorkRunning());
            release = true;
        }
        if (deadline.elapsed() > 5000) release = true;
    });
    watcher.start(20);
    bool worked = false;
    runFileWork(&owner, QStringLiteral("Speichern der Konfiguration..."), QStringLiteral("a.lkd"),
                [&] {
                    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    worked = true;
                },
                100);
    watcher.stop();
    EXPECT_TRUE(worked);
    EXPECT_EQ(title, "Speichern der Konfiguration...");
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(fileWorkRunning());
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* notice = qobject_cast<WaitWindow*>(top)) {
            EXPECT_FALSE(notice->isVisible());
        }
    }
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(MainWindowTest, CloseWithoutChangesAsksNothingAndEscapeDoesNotClose) {
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_TRUE(window_->isVisible());
    trigger(32782);  // "Beenden"
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(MainWindowTest, DoubleClickOpensOneCompactViewerOnTheTilesImage) {
    load(2, 2);
    auto doubleClick = [&](QPoint point) {
        QTest::mouseDClick(window_->clientArea(), Qt::LeftButton, {}, point);
    };
    doubleClick(tileCentre(1, 1));
    ViewerWindow* first = window_->viewer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->form(), ViewerForm::Compact);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->state().workingCopy().rows[1][2],
              window_->configuration().group(1)->measurement.at(1)->image->rows[1][2]);

    doubleClick(tileCentre(0, 0));  // replaces it
    EXPECT_EQ(window_->findChildren<ViewerWindow*>().size(), 1);
    EXPECT_TRUE(window_->viewer()->state().hasSource());
    doubleClick(tileCentre(1, 3));  // no tile there: the viewer stays
    EXPECT_TRUE(window_->viewer()->isVisible());

    // "Neu" deletes its image: the viewer stays open but writes nothing back.
    dialogs_.messageAnswers.push_back(MessageAnswer::Yes);
    trigger(32774);
    EXPECT_FALSE(window_->viewer()->state().hasSource());
}

// "Doppelklick zeigt": one mode at a time, grey without its results; the
// open viewer's detail follows the mode, and falls back with the results.
TEST_F(MainWindowTest, DoubleClickModesChooseThePixelDetail) {
    load(3, 3);
    QTest::mouseDClick(window_->clientArea(), Qt::LeftButton, {}, tileCentre(1, 1));
    ViewerWindow* viewer = window_->viewer();
    ASSERT_NE(viewer, nullptr);
    ViewerDriver(*viewer).press({2, 1});
    ViewerDriver(*viewer).release({2, 1});
    ASSERT_TRUE(viewer->shownDetail());
    EXPECT_EQ(viewer->shownDetail()->mode, PixelDetailMode::GrowthRaw);
    ASSERT_TRUE(viewer->shownDetail()->growth);
    EXPECT_EQ(viewer->shownDetail()->growth->count, 2);

    const int modes[] = {32811, 32814, 32812, 32815, 32813};
    auto checked = [&] {
        std::vector<int> ids;
        for (const int id : modes)
            if (window_->action(id)->isChecked()) ids.push_back(id);
        return ids;
    };
    // The raw decay of the tile's timeline: three images of group 1.
    trigger(32812);
    EXPECT_EQ(checked(), std::vector<int>{32812});
    EXPECT_EQ(window_->pixelDetailMode(), PixelDetailMode::ShineDownRaw);
    ASSERT_TRUE(viewer->shownDetail()->decay);
    EXPECT_EQ(viewer->shownDetail()->decay->y.size(), 3u);
    EXPECT_EQ(viewer->shownDetail()->decay->y[0], 2.0f);
    trigger(32815);  // grey: nothing changes
    EXPECT_EQ(checked(), std::vector<int>{32812});

    // A shine-down result and a plateau make their modes available.
    ShineDownJob job;
    job.configuration = &window_->configuration();
    job.doseGroupIndex = 1;
    job.threadCount = 1;
    window_->configuration().shineDown.doseGroupIndex = 1;
    ASSERT_EQ(runShineDown(job), ShineDownEnd::Finished);
    window_->configuration().plateau = std::make_unique<PlateauResult>();
    window_->configuration().plateau->create(2, 4, 3);
    openMenu("Ansicht");
    for (const int id : {32815, 32813}) EXPECT_TRUE(window_->action(id)->isEnabled()) << id;
    EXPECT_FALSE(window_->action(32814)->isEnabled());
    trigger(32815);
    EXPECT_EQ(checked(), std::vector<int>{32815});
    ASSERT_TRUE(viewer->shownDetail()->decay);
    EXPECT_EQ(viewer->shownDetail()->decay->parameters.size(),
              window_->configuration().shineDown.parameterMaps.size());

    // The plateau line offers the plateau maps.
    auto* mapsButton = viewer->findChild<QPushButton*>("plateauMaps");
    ASSERT_NE(mapsButton, nullptr);
    EXPECT_FALSE(mapsButton->isVisible());
    trigger(32813);
    ASSERT_TRUE(viewer->shownDetail()->plateau);
    EXPECT_EQ(viewer->shownDetail()->plateau->dose.size(), 2u);
    EXPECT_TRUE(mapsButton->isVisible());
    mapsButton->click();
    ASSERT_FALSE(prompted_.empty());
    EXPECT_EQ(prompted_.back(), "Lumikarten - Plateau-Karten");

    // "Neu" takes the shine-down results away: back to the raw growth curve;
    // the plateau stays.
    trigger(32815);
    dialogs_.messageAnswers.push_back(MessageAnswer::Yes);
    trigger(32774);
    EXPECT_EQ(checked(), std::vector<int>{32811});
    EXPECT_EQ(window_->pixelDetailMode(), PixelDetailMode::GrowthRaw);
    EXPECT_FALSE(window_->action(32815)->isEnabled());
    EXPECT_TRUE(window_->action(32813)->isEnabled());
}

TEST_F(MainWindowTest, AboutBoxFromTheMenuAndTheSystemMenuItem) {
    trigger(32784);
    window_->aboutAction()->trigger();
    ASSERT_EQ(prompted_.size(), 2u);
    EXPECT_EQ(prompted_[0], "Interessante und nützliche Informationen zu Lumikarten");
    EXPECT_EQ(window_->aboutAction()->text(), "Inf&o über Lumikarten...");
    EXPECT_EQ(window_->aboutAction()->shortcut(), QKeySequence(Qt::Key_F1));
}

}  // namespace
