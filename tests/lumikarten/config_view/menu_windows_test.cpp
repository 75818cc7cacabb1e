// The windows behind the main window's menu items, opened as a user opens them.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QPushButton>
#include <QGuiApplication>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>
#include <QTest>
#include <cmath>
#include <memory>

#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "lumikarten/calc/shine_down_calculation.h"
#include "lumikarten/app/main_window.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/config_view/configuration_summary_window.h"
#include "lumikarten/help/help_window.h"
#include "lumikarten/shine_down_view/shine_down_window.h"
#include "tests/support/temp_folder.h"

namespace {

class MenuWindowsTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        window_ = std::make_unique<MainWindow>(dialogs_);
        window_->setModalPrompt([this](QDialog& dialog) {
            titles_.push_back(dialog.windowTitle());
            if (inspect_) inspect_(dialog);
            return int(QDialog::Rejected);
        });
        window_->show();
    }

    RecordingUserDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
    std::vector<QString> titles_;
    std::function<void(QDialog&)> inspect_;
};

TEST_F(MenuWindowsTest, ShowConfigurationSummarisesTheLoadedFileAndCopiesIt) {
    Configuration configuration;
    auto image = std::make_unique<TimelineImage>();
    image->image = std::make_unique<ImageMatrix>();
    image->image->create(4, 3, "Bild A", 0.0f, 1.0f, true);
    image->exposure = 0.5f;
    configuration.group(0)->measurement.append(std::move(image));
    const std::string file = path("probe.lkd");
    ASSERT_EQ(saveConfiguration(configuration, file), ConfigFileError::None);
    ASSERT_TRUE(window_->loadFile(QString::fromStdString(file)));

    QString shown;
    inspect_ = [&](QDialog& dialog) {
        auto* summary = dynamic_cast<ConfigurationSummaryWindow*>(&dialog);
        ASSERT_NE(summary, nullptr);
        shown = summary->text();
        summary->copyText();
    };
    QAction* item = window_->action(32804);
    item->trigger();
    ASSERT_EQ(titles_.size(), 1u);
    EXPECT_EQ(titles_[0], "Lumikarten - Konfiguration");
    EXPECT_TRUE(shown.startsWith("Datei: " + QString::fromStdString(file) + "\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Bild 1: „Bild A“, 4 × 3, Belichtung 0,5 s")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
    EXPECT_TRUE(item->isChecked());  // the item keeps its check mark
}

// "Ausleuchtkurven auswerten" is grey until shine-down results exist; then it
// opens the window, whose click on a panel shows that pixel's decay curve.
TEST_F(MenuWindowsTest, EvaluateShineDownOpensOnResultsAndShowsAClickedPixel) {
    Configuration& configuration = window_->configuration();
    for (int j = 0; j < 6; ++j) {
        auto image = std::make_unique<TimelineImage>();
        image->image = std::make_unique<ImageMatrix>();
        image->image->create(7, 5, "Bild", 0.0f, 1.0f, true);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 7; ++c)
                image->image->rows[r][c] = 10.0f + 300.0f * std::exp(-0.4f * float(j)) + float(c + r);
        image->exposure = 1.0f;
        image->timeOffset = float(j);
        configuration.group(0)->measurement.append(std::move(image));
    }
    auto openMenu = [&] {
        emit window_->findChild<QMenu*>(QStringLiteral("Auswertung"))->aboutToShow();
    };
    QAction* item = window_->action(32802);
    openMenu();
    EXPECT_FALSE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(titles_.empty());

    ShineDownJob job;
    job.configuration = &configuration;
    job.model = CurveModel::SingleExponential;
    job.threadCount = 1;
    configuration.shineDown.doseGroupIndex = 0;
    ASSERT_EQ(runShineDown(job), ShineDownEnd::Finished);
    openMenu();
    ASSERT_TRUE(item->isEnabled());

    QString text;
    std::optional<DecayCurve> curve;
    inspect_ = [&](QDialog& dialog) {
        auto* shineDown = dynamic_cast<ShineDownWindow*>(&dialog);
        ASSERT_NE(shineDown, nullptr);
        // Pixel (3, 2) of a 7 x 5 map centred in the 360 x 360 panel.
        const QRect panel = ShineDownWindow::panelRect(1);
        const double scale = 360.0 / 7.0;
        const QPoint point(panel.x() + int(3.5 * scale),
                           panel.y() + int((360 - 5 * scale) / 2 + 2.5 * scale));
        QTest::mouseClick(ScreenFit::of(*shineDown)->client(), Qt::LeftButton, {}, point);
        curve = shineDown->shownCurve();
        text = shineDown->curveText();
    };
    item->trigger();
    ASSERT_EQ(titles_.size(), 1u);
    EXPECT_EQ(titles_[0], "Lumikarten - Ausleuchtkurven");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->column, 3);
    EXPECT_EQ(curve->row, 2);
    EXPECT_EQ(curve->x.size(), 6u);
    EXPECT_TRUE(text.startsWith("Bildpunkt: x = 4, y = 3\nParameter I0 (Einfach-exponentielles Modell) = "))
        << text.toStdString();
}

// "Hilfe" opens the guide at its table of contents, once; every page the
// guide links to exists, and every page is reached from the contents.
TEST_F(MenuWindowsTest, HelpOpensTheGuideWhosePagesAllExist) {
    QAction* item = window_->action(32783);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    item->trigger();
    const QList<HelpWindow*> windows = window_->findChildren<HelpWindow*>();
    ASSERT_EQ(windows.size(), 1);
    HelpWindow* help = windows[0];
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), "Lumikarten - Hilfe");
    EXPECT_EQ(help->browser()->documentTitle(), QStringLiteral("Lumikarten – Hilfe"));

    const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)\""));
    QSet<QString> seen{QStringLiteral("index.html")};
    QStringList queue{QStringLiteral("index.html")};
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        QFile file(":/hilfe/" + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains("<h1>")) << page.toStdString();
        for (const QRegularExpressionMatch& match : link.globalMatch(html)) {
            const QString target = match.captured(1);
            if (target.contains(':')) continue;  // an address outside the guide
            if (!seen.contains(target)) {
                seen.insert(target);
                queue.append(target);
            }
        }
        help->showPage(page);
        EXPECT_FALSE(help->browser()->toPlainText().isEmpty()) << page.toStdString();
    }
    // A page for every window and for the way from a sample to a dose.
    for (const char* page : {"weg-zur-dosis.html", "hauptfenster.html", "bilder-laden.html",
                             "berechnungen.html", "auswertung.html", "rois.html",
                             "ausleuchtkurven.html", "betrachter.html", "konfiguration.html"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(page))) << page;
    EXPECT_TRUE(help->findChild<QPushButton*>("back")->isEnabled());
}

}  // namespace
