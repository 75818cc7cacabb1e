#include "lumikarten/viewer/viewer_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "common/application_setup.h"
#include "common/control_id.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/image/rendering.h"
#include "lumikarten/viewer/indicator_image.h"
#include "tests/lumikarten/viewer/viewer_window_driver.h"
#include "tests/support/recording_window_opener.h"
#include "tests/support/window_test.h"

namespace {

// width x height, pixel (x, y) = 1 + x + width * y, display range 0 ... maximum.
ImageMatrix numberedImage(int width, int height, float displayMaximum = 100.0f) {
    ImageMatrix image;
    image.create(width, height, "Karte", 0.0f, displayMaximum, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.rows[y][x] = float(1 + x + width * y);
    return image;
}

// What drawInBox draws of image into a box of the given size.
QImage drawnInBox(const ImageMatrix& image, QSize box) {
    QImage expected(box, QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    drawInBox(image, painter, 0, 0, box.width(), box.height());
    return expected;
}

class ViewerWindowTest : public OneWindowTest<ViewerWindow> {
protected:
    ViewerWindow& open(ImageMatrix& image, ViewerForm form = ViewerForm::Full,
                       const Configuration* configuration = nullptr) {
        driver.reset();
        window = std::make_unique<ViewerWindow>(image, form, opener, configuration);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The whole window, as on a screen with room for it (the offscreen
        // screen is smaller): pictures and clicks at the window's coordinates.
        ScreenFit::of(*window)->fitToRoom({4000, 4000});
        QApplication::processEvents();
        driver = std::make_unique<ViewerDriver>(*window);
        return *window;
    }
    // The screen after the pending (partial) redraws, and a full drawing.
    QImage onScreen() { return shownOnScreen(*window); }
    QImage fullyDrawn() { return drawnWhole(*window); }
    // The window's pixels in a rectangle, with the area outside the image
    // painted white as drawnInBox leaves it.
    QImage shown(QRect place, const ImageMatrix& image) {
        QImage grabbed = window->grab(place).toImage().convertToFormat(QImage::Format_RGB32);
        const float scale = image.fitScale(float(place.width()), float(place.height()));
        const QRect drawn(imageToBox(0, image.width, place.width(), scale, 0),
                          imageToBox(0, image.height, place.height(), scale, 0),
                          int(float(image.width) * scale), int(float(image.height) * scale));
        for (int y = 0; y < grabbed.height(); ++y)
            for (int x = 0; x < grabbed.width(); ++x)
                if (!drawn.contains(x, y)) grabbed.setPixel(x, y, qRgb(255, 255, 255));
        return grabbed;
    }

    RecordingWindowOpener opener{dialogs};
    std::unique_ptr<ViewerDriver> driver;
};

TEST_F(ViewerWindowTest, QuarterTurnTurnsImageAndIndicatorOnTheScreen) {
    ImageMatrix image = numberedImage(30, 20);
    ViewerWindow& viewer = open(image);
    EXPECT_EQ(viewer.windowTitle(), "Lumikarten Viewer");
    EXPECT_EQ(textOf(1173), "Größe: 30x20 Punkte");
    EXPECT_EQ(control<QLineEdit>(1108)->text(), "100.");
    EXPECT_EQ(textOf(1210),
              "0.0625  0.1250  0.0625\n0.1250  0.2500  0.1250\n0.0625  0.1250  0.0625");
    EXPECT_TRUE(shown(ViewerWindow::kImageBox, image) ==
                drawnInBox(image, ViewerWindow::kImageBox.size()));

    control<QPushButton>(1206)->click();  // "90° (UZS)"
    EXPECT_EQ(textOf(1173), "Größe: 20x30 Punkte");
    ImageMatrix turned = numberedImage(30, 20);
    rotateClockwise90(turned);
    EXPECT_TRUE(shown(ViewerWindow::kImageBox, viewer.state().displayCopy()) ==
                drawnInBox(turned, ViewerWindow::kImageBox.size()));
    ImageMatrix indicator;
    makeIndicatorImage(indicator);
    rotateClockwise90(indicator);
    EXPECT_TRUE(
        window->grab(ViewerWindow::kIndicatorBox).toImage().convertToFormat(QImage::Format_RGB32) ==
        drawnInBox(indicator, ViewerWindow::kIndicatorBox.size()));

    // "Aufsicht" once; smoothing shows its kernel.
    QPushButton* topView = control<QPushButton>(1218);
    topView->click();
    EXPECT_FALSE(topView->isEnabled());
    control<QRadioButton>(1125)->click();
    EXPECT_EQ(textOf(1210),
              "0.1111  0.1111  0.1111\n0.1111  0.1111  0.1111\n0.1111  0.1111  0.1111");
    control<QPushButton>(1209)->click();
    EXPECT_EQ(viewer.state().workingCopy().rows[0][0], 0.0f);
    EXPECT_EQ(image.rows[0][0], 1.0f);  // the caller's image waits for "Übernehmen"

    if (const char* dir = std::getenv("LUMIKARTEN_SHOT_DIR"))
        window->grab().save(QString(dir) + "/viewer-full.png");
}

TEST_F(ViewerWindowTest, ShiftClicksSetTheLimitsAndADragSelectsARectangle) {
    ImageMatrix image = numberedImage(40, 30);
    ViewerWindow& viewer = open(image);

    driver->press({10, 2}, Qt::LeftButton, Qt::ShiftModifier);
    driver->release({10, 2}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(control<QLineEdit>(1108)->text(), "91.");
    EXPECT_EQ(viewer.state().workingCopy().displayMaximum, 91.0f);
    driver->press({4, 0}, Qt::RightButton, Qt::ShiftModifier);
    driver->release({4, 0}, Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(control<QLineEdit>(1109)->text(), "5.");
    EXPECT_EQ(viewer.state().displayCopy().displayMinimum, 5.0f);
    EXPECT_FALSE(viewer.state().point());  // limit clicks select nothing

    // A drag up and to the left: the frame follows, the release selects.
    driver->press({10, 8});
    EXPECT_EQ(textOf(1174), "X:    11");
    EXPECT_EQ(textOf(1177), "Wert: 331.");
    driver->move({6, 5});
    onScreen();
    driver->move({2, 1});
    const QImage dragging = onScreen();
    EXPECT_EQ(dragging.pixel(viewer.pixelCentre(2, 1) + QPoint(0, 2)), qRgb(255, 0, 255));
    EXPECT_TRUE(dragging == fullyDrawn());  // the frame to (6, 5) is gone
    driver->release({2, 1});
    EXPECT_EQ(textOf(1174), "ROI: (3,2)-(11,9)");
    EXPECT_EQ(textOf(1176), "72 Punkte");
    EXPECT_EQ(textOf(1177), "Mittelwert: 187.");
    EXPECT_EQ(textOf(1179), "Max: 331.   Min: 43.");
    // The frame runs through the centres of the corner pixels.
    const QImage grabbed = onScreen();
    EXPECT_TRUE(grabbed == fullyDrawn());
    const QPoint corner = viewer.pixelCentre(2, 1);
    EXPECT_EQ(grabbed.pixel(corner), qRgb(255, 0, 255));
    EXPECT_EQ(grabbed.pixel(corner + QPoint(0, 2)), qRgb(255, 0, 255));

    // A Shift-click after a point sets the limit and selects no rectangle.
    driver->press({5, 5});
    driver->release({5, 5});
    driver->press({20, 20}, Qt::LeftButton, Qt::ShiftModifier);
    driver->release({20, 20}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(viewer.state().rectangle());
    EXPECT_EQ(textOf(1174), "X:    6");
    EXPECT_TRUE(onScreen() == fullyDrawn());

    // Typed limits read a decimal comma.
    QLineEdit* maximum = control<QLineEdit>(1108);
    maximum->clear();
    QTest::keyClicks(maximum, "2,5");
    EXPECT_EQ(viewer.state().displayCopy().displayMaximum, 2.5f);
}

TEST_F(ViewerWindowTest, ConversionFactorScalesWhatIsShownAndMeasured) {
    ImageMatrix image = numberedImage(4, 4, 1000.0f);
    ViewerWindow& viewer = open(image);
    QRadioButton* typed = control<QRadioButton>(1214);
    EXPECT_FALSE(typed->isEnabled());
    EXPECT_EQ(control<QLineEdit>(1215)->text(), "1.0");

    control<QCheckBox>(1211)->click();  // on, with "Varuzedore 1 (60 mGy/s)"
    EXPECT_TRUE(typed->isEnabled());
    EXPECT_EQ(control<QLineEdit>(1108)->text(), "60.");
    EXPECT_FLOAT_EQ(viewer.state().displayCopy().rows[3][3], 16.0f * 0.06f);
    control<QPushButton>(1204)->click();  // mirroring keeps the converted maximum
    EXPECT_EQ(control<QLineEdit>(1108)->text(), "60.");

    typed->click();
    EXPECT_EQ(viewer.state().conversionFactor(), 1.0f);
    QLineEdit* factor = control<QLineEdit>(1215);
    factor->clear();
    QTest::keyClicks(factor, "2,5");
    EXPECT_EQ(viewer.state().conversionFactor(), 2.5f);
    EXPECT_EQ(control<QLineEdit>(1108)->text(), "2500.");
    driver->press({0, 0});
    EXPECT_EQ(textOf(1177), "Wert: 10.");  // the mirrored pixel 4, times 2.5

    control<QCheckBox>(1211)->click();  // off again
    EXPECT_FALSE(typed->isEnabled());
    EXPECT_EQ(control<QLineEdit>(1108)->text(), "1000.");
    EXPECT_EQ(viewer.state().displayCopy().rows[0][0], 4.0f);
}

TEST_F(ViewerWindowTest, UebernehmenWritesBackOnlyOnJa) {
    const struct {
        MessageAnswer answer;
        float expectedCorner;
    } cases[] = {{MessageAnswer::No, 1.0f}, {MessageAnswer::Yes, 3.0f}};
    for (const auto& c : cases) {
        ImageMatrix image = numberedImage(3, 2);
        open(image);
        control<QPushButton>(1204)->click();  // "In X spiegeln"
        dialogs.messages.clear();
        dialogs.messageAnswers = {c.answer};
        control<QPushButton>(2)->click();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, "Lumikarten");
        EXPECT_EQ(dialogs.messages[0].text, "Vorhandenes Bild wirklich überschreiben?");
        EXPECT_EQ(dialogs.messages[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(image.rows[0][0], c.expectedCorner);
        EXPECT_FALSE(window->isVisible());  // closed with either answer
    }

    // Escape asks too; "Schließen" closes without asking.
    ImageMatrix image = numberedImage(3, 2);
    open(image);
    dialogs.messages.clear();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(window->isVisible());
    open(image);
    dialogs.messages.clear();
    control<QPushButton>(1)->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ViewerWindowTest, ExportsWriteTheConvertedDisplayCopy) {
    ImageMatrix image;
    image.create(2, 1, "Karte", 0.0f, 2.0f, false);
    image.rows[0][0] = 0.0f;
    image.rows[0][1] = 1000.0f;
    ViewerWindow& viewer = open(image);
    control<QCheckBox>(1211)->click();  // factor 0.06

    dialogs.fileAnswers = {QString::fromStdString(path("tabelle"))};
    control<QPushButton>(1203)->click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].options.filter, "Text-Datei (*.txt)|*.txt||");
    EXPECT_EQ(readFileBytes(path("tabelle.txt")), "X\tY\tCounts\n0\t0\t0,\n1\t0\t60,\n");

    dialogs.fileAnswers = {QString::fromStdString(path("bild.spe"))};
    control<QPushButton>(1116)->click();
    EXPECT_EQ(dialogs.fileRequests[1].options.filter, "WinX-Datei (*.spe)|*.spe||");
    ImageMatrix readBack;
    ASSERT_EQ(readBack.readSpeFrame(path("bild.spe"), 0, "zurück"), 0);
    EXPECT_EQ(readBack.rows[0][1], 60.0f);
    EXPECT_EQ(viewer.state().workingCopy().rows[0][1], 1000.0f);

    // A file that cannot be written is reported.
    dialogs.fileAnswers = {QString::fromStdString(path("fehlt/bild.spe"))};
    control<QPushButton>(1116)->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Probleme beim Speichern!");
}

TEST_F(ViewerWindowTest, CompactFormShowsThePixelDetailAndClosesOnEscapeWithoutAsking) {
    // Natural signal and two laboratory doses, 5 x 4 pixels, one image each.
    Configuration configuration;
    for (int g = 0; g < 3; ++g) {
        if (g > 0) {
            auto group = std::make_unique<DoseGroup>();
            group->irradiationDuration = 50.0f * float(g);
            configuration.insertDoseGroup(g, std::move(group));
        }
        auto timelineImage = std::make_unique<TimelineImage>();
        timelineImage->image = std::make_unique<ImageMatrix>(numberedImage(5, 4));
        configuration.group(g)->measurement.append(std::move(timelineImage));
    }
    ImageMatrix& tileImage = *configuration.group(1)->measurement.at(0)->image;
    ViewerWindow& viewer = open(tileImage, ViewerForm::Compact, &configuration);

    for (const int id : {1204, 1209, 1211, 1216, 2})
        EXPECT_FALSE(control<QWidget>(id)->isVisible()) << id;
    for (const int id : {1108, 1116, 1203, 1}) EXPECT_TRUE(control<QWidget>(id)->isVisible()) << id;
    EXPECT_TRUE(viewer.pixelDetail().isNull());

    driver->press({2, 3});
    driver->release({2, 3});
    ASSERT_FALSE(viewer.pixelDetail().isNull());
    EXPECT_EQ(window->findChild<QLabel*>("plotInformation")->text(), "Pixel: (3,4)");
    // The two dose points are red crosses in the detail, shown at its place.
    const QImage detail = window->grab(ViewerWindow::kDetailBox).toImage();
    EXPECT_TRUE(detail == viewer.pixelDetail().convertToFormat(detail.format()));
    int red = 0;
    for (int y = 0; y < detail.height(); ++y)
        for (int x = 0; x < detail.width(); ++x) red += detail.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 0);
    // Image and detail side by side: on a screen of 1366 × 768, less a title
    // bar and a panel, the window shows them without scrolling.
    ScreenFit* fit = ScreenFit::of(viewer);
    ASSERT_NE(fit, nullptr);
    fit->fitToRoom({1366, 700});
    EXPECT_FALSE(fit->scrolls());
    EXPECT_TRUE(QRect(QPoint(0, 0), fit->clientSize()).contains(ViewerWindow::kDetailBox));

    // The compact form has no "Übernehmen": Escape closes it without a
    // question and writes nothing.
    control<QLineEdit>(1108)->setText("7");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tileImage.displayMaximum, 100.0f);
    if (const char* dir = std::getenv("LUMIKARTEN_SHOT_DIR")) {
        open(tileImage, ViewerForm::Compact, &configuration);
        driver->press({2, 3});
        driver->release({2, 3});
        window->grab().save(QString(dir) + "/viewer-compact.png");
    }
}

}  // namespace
