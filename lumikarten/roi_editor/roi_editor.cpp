#include "lumikarten/roi_editor/roi_editor.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/grains/grain_picture.h"
#include "lumikarten/image/colour_scale.h"
#include "lumikarten/image/rendering.h"
#include "lumikarten/opener/window_opener.h"

namespace {

const QString kCaption = QStringLiteral("ROIs definieren");
const QString kProgramCaption = QStringLiteral("Lumikarten");
const QString kClearQuestion = QStringLiteral("Dies löscht alle ROI-Daten. Weiter?");
const QString kRoiFilter = QStringLiteral("Lumikarten ROI-Dateien (*.lkr)|*.lkr||");
const QString kDiscardQuestion =
    QStringLiteral("Die geänderten ROIs wurden nicht übernommen. Änderungen verwerfen?");

// The size of the working mask: that of the evaluation's maps.
std::int32_t mapWidth(const GrowthEvaluation& evaluation, const RoiMask& mask) {
    return evaluation.equivalentDose ? evaluation.equivalentDose->width : mask.width;
}
std::int32_t mapHeight(const GrowthEvaluation& evaluation, const RoiMask& mask) {
    return evaluation.equivalentDose ? evaluation.equivalentDose->height : mask.height;
}

}  // namespace

// The box with the background and the mask on top; takes the mouse strokes.
// Transparent around the picture, so that the frame "Bild" behind it shows.
class RoiEditor::Canvas : public QWidget {
public:
    explicit Canvas(RoiEditor& editor) : QWidget(&editor), editor_(editor) {
        setGeometry(kImageBox);
        setMouseTracking(true);  // the position texts follow the mouse
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (editor_.picture_.isNull()) return;
        QPainter painter(this);
        // Scaled as drawWithOverlays scales; the clip keeps the work to the
        // part that changed.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(editor_.pictureTarget().translated(-pos()), editor_.picture_);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        editor_.mouseMoved(event->position().toPoint() + pos(), event->buttons(),
                           event->modifiers());
    }

private:
    RoiEditor& editor_;
};

RoiEditor::RoiEditor(RoiMask& mask, Configuration& configuration, GrowthEvaluation& evaluation,
                     WindowOpener& opener, QWidget* parent, bool* maskInFile)
    : QDialog(parent),
      state_(mask, mapWidth(evaluation, mask), mapHeight(evaluation, mask),
             maskInFile == nullptr || *maskInFile),
      mask_(mask),
      maskInFile_(maskInFile),
      backgrounds_(roiBackgrounds(configuration, evaluation)),
      opener_(opener),
      dialogs_(opener.dialogs()) {
    setWindowTitle(kCaption);
    buildControls();
    ScreenFit::adoptChildren(*this);  // a scrolling client area on small screens
    backgroundChosen(0);
    showPosition({-1, -1});
}

RoiEditor::~RoiEditor() = default;

QWidget* RoiEditor::canvas() const {
    return canvas_;
}

void RoiEditor::buildControls() {
    const DialogUnits units;
    setFixedSize(units.size(801, 262));

    auto label = [&](const QString& caption, int x, int y, int w) {
        auto* l = new QLabel(caption, this);
        units.place(l, x, y, w, 8);
        return l;
    };
    auto comboBox = [&](int id, int x, int y, int w) {
        auto* box = withControlId(new QComboBox(this), id);
        units.place(box, x, y, w, 12);
        return box;
    };
    auto button = [&](int id, const QString& caption, int x, int y, int w, int h) {
        auto* b = withControlId(new QPushButton(caption, this), id);
        units.place(b, x, y, w, h);
        b->setAutoDefault(false);
        return b;
    };

    // The frame's line runs below its title here, not through it: the frame
    // starts a title's height higher, so that the line lies above the box.
    auto* frame = new QGroupBox(QStringLiteral("Bild"), this);
    frame->setGeometry(units.rect(7, 35, 787, 220).adjusted(0, -13, 0, 0));
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);

    label(QStringLiteral("ROI Nr."), 22, 8, 42);
    roiNumberBox_ = comboBox(1159, 65, 5, 55);
    for (int n = 1; n <= kRoiCount; ++n) roiNumberBox_->addItem(QString::number(n));
    label(QStringLiteral("Pinselgröße"), 22, 22, 42);
    brushBox_ = comboBox(1164, 65, 20, 55);
    for (const int size : kBrushSizes) brushBox_->addItem(QStringLiteral("%1x%1").arg(size));
    label(QStringLiteral("Hintergrundbild"), 134, 8, 55);
    // Wide enough for its longest entry ("Korrelation zu WTK-Modell"); the
    // position texts beside it moved right to make room.
    backgroundBox_ = comboBox(1112, 190, 5, 122);
    for (const RoiBackground& background : backgrounds_)
        backgroundBox_->addItem(QString::fromUtf8(background.label));
    QPushButton* adjust = button(7, QStringLiteral("Hintergundbild anpassen"), 134, 20, 95, 13);

    label(QStringLiteral("Position:"), 322, 8, 34);
    label(QStringLiteral("X -"), 358, 8, 13);
    label(QStringLiteral("Y -"), 358, 18, 13);
    columnText_ = withControlId(label(QStringLiteral("..."), 372, 8, 40), 1221);
    rowText_ = withControlId(label(QStringLiteral("..."), 372, 18, 40), 1222);

    QPushButton* load = button(5, QStringLiteral("ROIs laden"), 520, 4, 60, 14);
    QPushButton* save = button(4, QStringLiteral("ROIs speichern"), 520, 20, 60, 14);
    QPushButton* clear = button(1163, QStringLiteral("Alle ROIs löschen"), 582, 4, 88, 14);
    QPushButton* exportButton =
        button(6, QStringLiteral("ROIs als WinX exportieren"), 582, 20, 88, 14);
    QPushButton* accept = button(1, QStringLiteral("Übernehmen"), 745, 5, 50, 14);
    accept->setDefault(true);
    QPushButton* discard = button(2, QStringLiteral("Verwerfen"), 745, 20, 50, 14);

    connect(roiNumberBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { state_.roiNumber = index + 1; });
    connect(brushBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) state_.brushSize = kBrushSizes[std::size_t(index)];
    });
    connect(backgroundBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { backgroundChosen(index); });
    connect(adjust, &QPushButton::clicked, this, [this] { adjustBackground(); });
    connect(load, &QPushButton::clicked, this, [this] { loadMask(); });
    connect(save, &QPushButton::clicked, this, [this] { saveMask(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearMask(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportMask(); });
    connect(accept, &QPushButton::clicked, this, [this] { this->accept(); });
    connect(discard, &QPushButton::clicked, this, [this] {
        // "Verwerfen" says what it does: no question.
        discarding_ = true;
        reject();
        discarding_ = false;
    });

    canvas_ = new Canvas(*this);
}

QPoint RoiEditor::pointOnPixel(int column, int row) const {
    const RoiMask& mask = state_.workingMask();
    auto mapped = [&](int x, int y) {
        return RoiEditorState::pixelAt(x, y, kImageBox.x(), kImageBox.y(), kImageBox.width(),
                                       kImageBox.height(), mask.width, mask.height, scale_);
    };
    if (scale_ <= 0.0f) return {};
    const QRect target = pictureTarget();
    int x = target.left() + static_cast<int>(static_cast<float>(column) * scale_);
    int y = target.top() + static_cast<int>(static_cast<float>(row) * scale_);
    for (int step = 0; step < 8 && mapped(x, y).column < column; ++step) ++x;
    for (int step = 0; step < 8 && mapped(x, y).row < row; ++step) ++y;
    return {x, y};
}

QRect RoiEditor::pictureTarget() const {
    if (background_ == nullptr) return {};
    return imageRectInBox(*background_, kImageBox, scale_);
}

// ---- user changed a control -> state -----------------------------------------

void RoiEditor::backgroundChosen(int index) {
    if (index < 0 || index >= kRoiBackgroundCount) return;
    background_ = backgrounds_[std::size_t(index)].image;
    backgroundIsLabels_ = backgrounds_[std::size_t(index)].labels;
    rebuildPicture();
}

void RoiEditor::adjustBackground() {
    if (background_ == nullptr) return;
    opener_.openViewer(*background_, this);
    rebuildPicture();
}

void RoiEditor::exportMask() {
    opener_.openViewer(state_.workingMask(), this);
    rebuildPicture();  // the viewer may have written into the working mask
}

void RoiEditor::clearMask() {
    if (dialogs_.showMessage(this, kProgramCaption, kClearQuestion, MessageButtons::YesNo,
                             MessageIcon::Information) == MessageAnswer::No)
        return;
    state_.clear();
    rebuildPicture();
}

void RoiEditor::saveMask() {
    FileDialogOptions options;
    options.filter = kRoiFilter;
    options.defaultExtension = QStringLiteral("lkr");
    const QString path = askSaveFileName(dialogs_, this, options);
    if (path.isEmpty()) return;
    const RoiFileError error = state_.save(QFile::encodeName(path).toStdString());
    if (error != RoiFileError::None)
        dialogs_.inform(this, QString::fromUtf8(roiFileErrorCaption(error)),
                        QString::fromUtf8(roiFileErrorText(error)));
}

void RoiEditor::loadMask() {
    FileDialogOptions options;
    options.filter = kRoiFilter;
    options.defaultExtension = QStringLiteral("lkr");
    const QString path = dialogs_.chooseOpenFile(this, options);
    if (path.isEmpty()) return;
    const RoiFileError error = state_.load(QFile::encodeName(path).toStdString());
    if (error != RoiFileError::None) {
        dialogs_.inform(this, QString::fromUtf8(roiFileErrorCaption(error)),
                        QString::fromUtf8(roiFileErrorText(error)));
        return;
    }
    rebuildPicture();
}

void RoiEditor::mouseMoved(QPoint inWindow, Qt::MouseButtons buttons,
                           Qt::KeyboardModifiers modifiers) {
    const RoiMask& mask = state_.workingMask();
    const MaskPixel pixel = RoiEditorState::pixelAt(
        inWindow.x(), inWindow.y(), kImageBox.x(), kImageBox.y(), kImageBox.width(),
        kImageBox.height(), mask.width, mask.height, scale_);
    if (scale_ > 0.0f) showPosition(pixel);
    // Exactly one button, without Shift or Ctrl.
    if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) != 0 || scale_ <= 0.0f) return;
    if (buttons == Qt::LeftButton)
        state_.paint(pixel);
    else if (buttons == Qt::RightButton)
        state_.erase(pixel);
    else
        return;
    updatePixels(pixel, state_.brushSize);
}

void RoiEditor::accept() {
    state_.writeBack(mask_);
    if (maskInFile_ != nullptr) *maskInFile_ = state_.maskInFile();
    QDialog::accept();
}

void RoiEditor::reject() {
    if (state_.changedSinceOpening() && !discarding_ &&
        !dialogs_.askYesNo(this, kProgramCaption, kDiscardQuestion))
        return;
    QDialog::reject();
}

// ---- state changed -> picture -------------------------------------------------

void RoiEditor::rebuildPicture() {
    if (background_ == nullptr || !background_->hasPixels()) {
        // No image behind this entry: an empty box, nothing to paint on.
        base_ = QImage();
        picture_ = QImage();
        scale_ = 0.0f;
    } else {
        base_ = backgroundIsLabels_
                    ? grainLabelPicture(*background_)
                    : renderToBitmap(*background_, RenderMode::Greyscale);
        picture_ = base_;
        scale_ = background_->fitScale(static_cast<float>(kImageBox.width()),
                                       static_cast<float>(kImageBox.height()));
        const RoiMask& mask = state_.workingMask();
        updatePixels({0, 0}, std::max(mask.width, mask.height));
    }
    canvas_->update();
}

// Recolours the square of mask pixels from `from` with edge `size` and
// redraws its place on the screen. The mask is drawn only over a background
// of its own size, as drawWithOverlays draws overlays.
void RoiEditor::updatePixels(MaskPixel from, int size) {
    const RoiMask& mask = state_.workingMask();
    if (picture_.isNull() || mask.width != picture_.width() || mask.height != picture_.height())
        return;
    const int x0 = std::max(from.column, 0);
    const int y0 = std::max(from.row, 0);
    const int x1 = std::min(from.column + size, mask.width);
    const int y1 = std::min(from.row + size, mask.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        const float* values = mask.rows[y];
        const auto* base = reinterpret_cast<const QRgb*>(base_.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
        for (int x = x0; x < x1; ++x) {
            const Rgb colour = valueToColour(values[x], mask.displayMinimum, mask.displayMaximum,
                                             RenderMode::Overlay, mask.falseColour());
            // Black is the overlay's transparent colour.
            line[x] = colour == Rgb{} ? base[x] : qRgb(colour.red, colour.green, colour.blue);
        }
    }
    const QRect target = pictureTarget();
    const QRect changed(target.left() + static_cast<int>(static_cast<float>(x0) * scale_),
                        target.top() + static_cast<int>(static_cast<float>(y0) * scale_),
                        static_cast<int>(static_cast<float>(x1 - x0) * scale_) + 1,
                        static_cast<int>(static_cast<float>(y1 - y0) * scale_) + 1);
    canvas_->update(changed.adjusted(-2, -2, 2, 2).translated(-canvas_->pos()));
}

void RoiEditor::showPosition(MaskPixel pixel) {
    // Counted from 1, as every window shows pixel positions; "..." off the mask.
    const RoiMask& mask = state_.workingMask();
    const bool onMask = pixel.column >= 0 && pixel.row >= 0 && pixel.column < mask.width &&
                        pixel.row < mask.height;
    columnText_->setText(onMask ? QString::number(pixel.column + 1) : QStringLiteral("..."));
    rowText_->setText(onMask ? QString::number(pixel.row + 1) : QStringLiteral("..."));
}
