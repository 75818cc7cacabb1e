#include "lumikarten/roi_editor/roi_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "common/application_setup.h"
#include "common/control_id.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/image/rendering.h"
#include "lumikarten/viewer/viewer_window.h"
#include "tests/support/recording_window_opener.h"
#include "tests/support/window_test.h"

namespace {

// 55 x 33 pixels: drawn at scale 10 into the editor's 1100 x 330 box.
constexpr int kWidth = 55;
constexpr int kHeight = 33;

std::unique_ptr<ImageMatrix> gradient(const char* name, float step) {
    auto image = std::make_unique<ImageMatrix>();
    image->create(kWidth, kHeight, name, 0.0f, 100.0f, false);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) image->rows[y][x] = step * float(x + y);
    return image;
}

float sumOf(const ImageMatrix& image) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < image.pixelCount(); ++i) sum += image.rows.data()[i];
    return sum;
}

class RoiEditorTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The natural signal and one laboratory dose, one image each; the
        // evaluation with its unfiltered dose map only.
        auto group = std::make_unique<DoseGroup>();
        group->irradiationDuration = 100.0f;
        configuration.insertDoseGroup(1, std::move(group));
        for (int g = 0; g < 2; ++g) {
            auto image = std::make_unique<TimelineImage>();
            image->image = gradient(g == 0 ? "natürlich" : "Labor", g == 0 ? 1.0f : 2.0f);
            configuration.group(g)->measurement.append(std::move(image));
        }
        evaluation.equivalentDose = gradient("Äquivalenz-Dosen", 0.5f);
        createRoiMask(mask, kWidth, kHeight, "Regions Of Interest");
        mask.rows[0][0] = 128.0f;
    }

    RoiEditor& open() {
        editor = std::make_unique<RoiEditor>(mask, configuration, evaluation, opener);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        // The whole window, as on a screen with room for it (the offscreen
        // screen is smaller): pictures and clicks at the window's coordinates.
        ScreenFit::of(*editor)->fitToRoom({4000, 4000});
        QApplication::processEvents();
        return *editor;
    }
    template <class Widget>
    Widget* control(int id) {
        return controlIn<Widget>(editor.get(), id);
    }
    // A mouse movement onto a mask pixel with buttons held.
    void stroke(int column, int row, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* canvas = editor->canvas();
        const QPointF local = editor->pointOnPixel(column, row) - canvas->pos();
        QMouseEvent move(QEvent::MouseMove, local, canvas->mapToGlobal(local), Qt::NoButton,
                         buttons, modifiers);
        QCoreApplication::sendEvent(canvas, &move);
    }
    const RoiMask& working() { return editor->state().workingMask(); }
    // The screen after the pending (partial) redraws, and a full drawing.
    QImage onScreen() { return shownOnScreen(*editor); }
    QImage fullyDrawn() { return drawnWhole(*editor); }
    // The picture as drawWithOverlays draws the background with the working
    // mask into the box, and as the window shows it: the place of the image.
    QRect pictureOf(const ImageMatrix& background) {
        const QRect box = RoiEditor::kImageBox;
        const float scale = background.fitScale(float(box.width()), float(box.height()));
        return QRect(imageToBox(0, background.width, box.width(), scale, box.x()),
                     imageToBox(0, background.height, box.height(), scale, box.y()),
                     int(float(background.width) * scale), int(float(background.height) * scale));
    }
    QImage expectedPicture(const ImageMatrix& background) {
        QImage window(editor->size(), QImage::Format_RGB32);
        QPainter painter(&window);
        const ImageMatrix* overlays[] = {&working()};
        const QRect box = RoiEditor::kImageBox;
        drawWithOverlays(background, painter, box.x(), box.y(), box.width(), box.height(),
                         overlays);
        return window.copy(pictureOf(background));
    }
    bool showsPicture(const ImageMatrix& background) {
        return fullyDrawn().copy(pictureOf(background)) == expectedPicture(background);
    }

    Configuration configuration;
    GrowthEvaluation evaluation;
    RoiMask mask;
    RecordingUserDialogs dialogs;
    RecordingWindowOpener opener{dialogs};
    std::unique_ptr<RoiEditor> editor;
};

TEST_F(RoiEditorTest, StrokesPaintAndEraseTheChosenRoiAndRedrawWhatChanged) {
    open();
    EXPECT_EQ(editor->windowTitle(), "ROIs definieren");
    EXPECT_EQ(control<QComboBox>(1112)->currentText(), "OSL (Labordosis)");
    EXPECT_EQ(control<QComboBox>(1164)->itemText(4), "10x10");
    EXPECT_EQ(control<QComboBox>(1164)->itemText(7), "100x100");  // for large maps
    EXPECT_EQ(control<QLabel>(1221)->text(), "...");  // the mouse has not been over the mask
    EXPECT_EQ(working().rows[0][0], 128.0f);  // a copy of the window's mask
    onScreen();

    control<QComboBox>(1159)->setCurrentIndex(2);  // ROI 3
    control<QComboBox>(1164)->setCurrentIndex(2);  // 4x4
    stroke(10, 20, Qt::LeftButton);
    EXPECT_EQ(control<QLabel>(1221)->text(), "11");  // column 10, counted from 1
    EXPECT_EQ(control<QLabel>(1222)->text(), "21");
    EXPECT_EQ(sumOf(working()), 128.0f + 16 * 4.0f);
    EXPECT_EQ(working().rows[23][13], 4.0f);
    onScreen();
    stroke(53, 31, Qt::LeftButton);  // at the corner only the pixels inside
    EXPECT_EQ(sumOf(working()), 128.0f + 20 * 4.0f);

    // Right strokes take out only the chosen ROI; Shift or a second button paint nothing.
    control<QComboBox>(1159)->setCurrentIndex(0);  // ROI 1
    stroke(10, 20, Qt::RightButton);
    EXPECT_EQ(working().rows[20][10], 4.0f);
    control<QComboBox>(1159)->setCurrentIndex(2);
    onScreen();
    stroke(12, 22, Qt::RightButton);
    EXPECT_EQ(working().rows[22][12], 0.0f);
    EXPECT_EQ(working().rows[21][11], 4.0f);
    stroke(30, 5, Qt::LeftButton, Qt::ShiftModifier);
    stroke(30, 5, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(working().rows[5][30], 0.0f);
    EXPECT_EQ(sumOf(working()), 128.0f + 16 * 4.0f);

    // The screen shows what a full drawing shows, and that is drawWithOverlays.
    EXPECT_TRUE(onScreen() == fullyDrawn());
    EXPECT_TRUE(showsPicture(*configuration.group(1)->measurement.at(0)->image));
    EXPECT_EQ(sumOf(mask), 128.0f);  // not yet written back

    control<QPushButton>(1)->click();  // "Übernehmen"
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(mask.rows[21][11], 4.0f);
    EXPECT_EQ(sumOf(mask), 128.0f + 16 * 4.0f);
}

TEST_F(RoiEditorTest, VerwerfenAndTheCloseCommandsLeaveTheMask) {
    // "Verwerfen" says what it does; Escape and the close box ask before
    // they drop painted ROIs.
    const struct {
        void (*close)(RoiEditor&);
        bool asks;
    } commands[] = {{+[](RoiEditor& e) { findControl<QPushButton>(&e, 2)->click(); }, false},
                    {+[](RoiEditor& e) { QTest::keyClick(&e, Qt::Key_Escape); }, true},
                    {+[](RoiEditor& e) { e.close(); }, true}};
    for (const auto& command : commands) {
        open();
        control<QComboBox>(1164)->setCurrentIndex(4);
        stroke(5, 5, Qt::LeftButton);
        ASSERT_EQ(working().rows[14][14], 1.0f);
        dialogs.messages.clear();
        dialogs.messageAnswers = {MessageAnswer::No};
        command.close(*editor);
        EXPECT_EQ(dialogs.messages.size(), command.asks ? 1u : 0u);
        if (command.asks) {
            EXPECT_EQ(dialogs.messages[0].text,
                      "Die geänderten ROIs wurden nicht übernommen. Änderungen verwerfen?");
            EXPECT_TRUE(editor->isVisible());  // "Nein": the painting stays
            dialogs.messageAnswers = {MessageAnswer::Yes};
            command.close(*editor);
        }
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(sumOf(mask), 128.0f);
    }
    // Nothing changed: Escape closes without a question.
    open();
    dialogs.messages.clear();
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(RoiEditorTest, SaveClearLoadAndAMismatchedFileRefused) {
    open();
    control<QComboBox>(1164)->setCurrentIndex(1);
    stroke(3, 4, Qt::LeftButton);

    dialogs.fileAnswers = {QString::fromStdString(path("rois"))};
    control<QPushButton>(4)->click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].options.filter, "Lumikarten ROI-Dateien (*.lkr)|*.lkr||");
    EXPECT_EQ(readFileBytes(path("rois.lkr")).size(), 29u + kWidth * kHeight);
    EXPECT_TRUE(dialogs.messages.empty());  // no message on success

    // "Alle ROIs löschen": No keeps the mask, Yes clears it.
    control<QPushButton>(1163)->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Lumikarten");
    EXPECT_EQ(dialogs.messages[0].text, "Dies löscht alle ROI-Daten. Weiter?");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(sumOf(working()), 128.0f + 4.0f);
    dialogs.messageAnswers = {MessageAnswer::Yes};
    control<QPushButton>(1163)->click();
    EXPECT_EQ(sumOf(working()), 0.0f);
    EXPECT_TRUE(showsPicture(*configuration.group(1)->measurement.at(0)->image));

    dialogs.fileAnswers = {QString::fromStdString(path("rois.lkr"))};
    control<QPushButton>(5)->click();
    EXPECT_EQ(working().rows[5][4], 1.0f);
    EXPECT_EQ(sumOf(working()), 128.0f + 4.0f);
    EXPECT_TRUE(onScreen() == fullyDrawn());

    // A file of another size is refused and changes nothing.
    RoiMask other;
    createRoiMask(other, kWidth + 1, kHeight, "anders");
    ASSERT_EQ(saveRoiFile(other, path("anders.lkr")), RoiFileError::None);
    dialogs.messages.clear();
    dialogs.fileAnswers = {QString::fromStdString(path("anders.lkr"))};
    control<QPushButton>(5)->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Lumikarten!");
    EXPECT_EQ(dialogs.messages[0].text, "Dimensionen stimmen nicht überein.");
    EXPECT_EQ(sumOf(working()), 128.0f + 4.0f);

    if (const char* dir = std::getenv("LUMIKARTEN_SHOT_DIR"))
        editor->grab().save(QString(dir) + "/roi-editor.png");
}

TEST_F(RoiEditorTest, BackgroundsAndTheViewerOnBackgroundAndMask) {
    open();
    QComboBox* backgrounds = control<QComboBox>(1112);
    backgrounds->setCurrentIndex(2);  // "Äquivalenzdosen"
    EXPECT_TRUE(showsPicture(*evaluation.equivalentDose));

    // A map that was not calculated: an empty box, on which nothing is painted.
    backgrounds->setCurrentIndex(3);
    const QImage shown = fullyDrawn();
    const QPoint centre = RoiEditor::kImageBox.center();
    EXPECT_EQ(shown.pixel(centre), shown.pixel(RoiEditor::kImageBox.right() - 5, centre.y()));
    QWidget* canvas = editor->canvas();
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 100), canvas->mapToGlobal(QPointF(500, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    EXPECT_EQ(sumOf(working()), 128.0f);

    // "Hintergundbild anpassen": the viewer on the background; what it writes
    // back is drawn when it closes.
    backgrounds->setCurrentIndex(1);  // "OSL (Nat.Signal)"
    ImageMatrix& natural = *configuration.group(0)->measurement.at(0)->image;
    opener.prompt = [&](QDialog& dialog) {
        auto& viewer = dynamic_cast<ViewerWindow&>(dialog);
        EXPECT_EQ(viewer.state().displayCopy().name, "natürlich");
        findControl<QPushButton>(&viewer, 1204)->click();  // mirrored
        dialogs.messageAnswers = {MessageAnswer::Yes};
        findControl<QPushButton>(&viewer, 2)->click();  // "Übernehmen"
        return viewer.result();
    };
    control<QPushButton>(7)->click();
    EXPECT_EQ(natural.rows[0][0], float(kWidth - 1));
    EXPECT_TRUE(showsPicture(natural));

    // "ROIs als WinX exportieren": the viewer on the working mask.
    QString shownName;
    opener.prompt = [&](QDialog& dialog) {
        shownName =
            QString::fromStdString(dynamic_cast<ViewerWindow&>(dialog).state().displayCopy().name);
        return 0;
    };
    control<QPushButton>(6)->click();
    EXPECT_EQ(shownName, "Kopie der ROIs zum Editieren");
}

}  // namespace
