/*
 * Shows an image in a dialog and keeps its controls and a ViewerState in step, in two directions.
 * Handlers of user input pass the new values to the state and then call refreshed, limitsChanged
 * or showTexts, which rewrite the texts and render the display copy again. An ImageArea child
 * paints the rendered bitmap and the selection marks. It forwards mouse input in window
 * coordinates to mousePressed, mouseMoved and mouseReleased, which repaint only the regions of the
 * marks that changed. In the compact form, a left release on a pixel builds a picture from
 * detailSource_, which a Drawing child paints. The controls must exist before showInitialState
 * fills them, and renderDisplayCopy sets the scale_ that pixelAt and pixelCentre use.
 */
#include "lumikarten/viewer/viewer_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QStringList>
#include <functional>
#include <vector>

#include "common/control_id.h"
#include "common/filling_guard.h"
#include "common/number_text.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/image/rendering.h"
#include "lumikarten/opener/window_opener.h"
#include "lumikarten/pixel_detail/pixel_detail_plot.h"
#include "lumikarten/viewer/image_exports.h"

namespace {

const QString kCaption = QStringLiteral("Lumikarten Viewer");
const QString kQuestionCaption = QStringLiteral("Lumikarten");
const QString kWriteBackQuestion = QStringLiteral("Vorhandenes Bild wirklich überschreiben?");
const QString kExportFailed = QStringLiteral("Probleme beim Speichern!");
const QColor kMarkColour(255, 0, 255);
const QColor kDetailBackground(212, 208, 200);

// The area that shows the image reaches this far beyond the image box, so
// that the arms of a point's cross near the box edge stay visible.
constexpr int kAreaMargin = 8;

// Converts the state's UTF-8 strings for the labels and edit fields.
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The cross of a point: four arms from 4 to 10 pixels around the centre.
void drawCross(QPainter& painter, QPoint c) {
    // With a 2-pixel pen, every painted pixel lies within 11 pixels of the centre, which is inside
    // the square that crossRegion reports.
    painter.setPen(QPen(kMarkColour, 2));
    painter.drawLine(c.x(), c.y() - 10, c.x(), c.y() - 4);
    painter.drawLine(c.x(), c.y() + 10, c.x(), c.y() + 4);
    painter.drawLine(c.x() - 10, c.y(), c.x() - 4, c.y());
    painter.drawLine(c.x() + 10, c.y(), c.x() + 4, c.y());
}

// The one-pixel frame through the centres of two corner pixels.
void drawFrame(QPainter& painter, QPoint a, QPoint b) {
    painter.setPen(QPen(kMarkColour, 1));
    // Five points, the last repeating the first, so the polyline closes the frame.
    const QPoint corners[] = {a, {b.x(), a.y()}, b, {a.x(), b.y()}, a};
    painter.drawPolyline(corners, 5);
}

// What changes on the screen when a cross appears or goes.
QRegion crossRegion(QPoint centre) {
    // The 25×25 square spans centre−12 to centre+12 on both axes, so it covers the 10-pixel arms
    // and the width of the pen.
    return QRect(centre - QPoint(12, 12), QSize(25, 25));
}

// What changes on the screen when a frame appears or goes: its four edges.
QRegion frameRegion(QPoint a, QPoint b) {
    // Example: for a=(100,50) and b=(40,20), normalized gives left 40 to right 100 and top 20 to
    // bottom 50, and adjusted gives 39 to 101 and 19 to 51. The top strip then covers rows 19 to
    // 21, the frame line with one pixel on each side. Normalizing keeps a frame dragged up or to
    // the left from getting a negative width.
    const QRect box = QRect(a, b).normalized().adjusted(-1, -1, 1, 1);
    QRegion region;
    region += QRect(box.left(), box.top(), box.width(), 3);
    region += QRect(box.left(), box.bottom() - 2, box.width(), 3);
    region += QRect(box.left(), box.top(), 3, box.height());
    region += QRect(box.right() - 2, box.top(), 3, box.height());
    return region;
}

}  // namespace

// A small drawing at its place in the window (the indicator, the pixel
// detail); a child of its own, so that it lies above the group frames.
class ViewerWindow::Drawing : public QWidget {
public:
    // The callback captures the window, and the widget is a Qt child of that window, so it is
    // deleted with it and never calls into a dead window.
    Drawing(std::function<void(QPainter&)> draw, QRect place, QWidget* parent)
        : QWidget(parent), draw_(std::move(draw)) {
        setGeometry(place);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        draw_(painter);
    }

private:
    std::function<void(QPainter&)> draw_;
};

// The image box with the marks of the selection; forwards the mouse input in
// window coordinates.
class ViewerWindow::ImageArea : public QWidget {
public:
    explicit ImageArea(ViewerWindow& window) : QWidget(&window), window_(window) {
        setGeometry(
            window.imageBox().adjusted(-kAreaMargin, -kAreaMargin, kAreaMargin, kAreaMargin));
        // Qt does not clear the background of an opaque widget first, so paintEvent fills the
        // exposed rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Redraws a region given in window coordinates.
    void updateInWindow(const QRegion& region) { update(region.translated(-pos())); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().window());
        const ImageMatrix& image = window_.state_.displayCopy();
        const float scale = window_.scale_;
        // Without a rendered bitmap, only the background and the marks are painted.
        if (!window_.bitmap_.isNull()) {
            // The rendered display copy, scaled as drawInBox scales it; the
            // painter's clip keeps the work to the part that changed.
            const QRect target = imageRectInBox(image, window_.imageBox(), scale);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target.translated(-pos()), window_.bitmap_);
        }
        // drawMarks works in window coordinates through pixelCentre, so the painter is shifted by
        // the area's position.
        painter.translate(-pos());
        window_.drawMarks(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Event positions are local to the area; adding pos() gives the window coordinates that
        // pixelAt expects.
        window_.mousePressed(event->position().toPoint() + pos(), event->button(), event->buttons(),
                             event->modifiers());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        window_.mouseMoved(event->position().toPoint() + pos(), event->buttons());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        window_.mouseReleased(event->position().toPoint() + pos(), event->button());
    }

private:
    ViewerWindow& window_;
};

ViewerWindow::ViewerWindow(ImageMatrix& source, ViewerForm form, WindowOpener& opener,
                           const Configuration* configuration, QWidget* parent)
    : QDialog(parent), state_(source), form_(form), opener_(opener), dialogs_(opener.dialogs()) {
    setWindowTitle(kCaption);
    // The lambda keeps only the configuration pointer, so the configuration must outlive the
    // window unless setPixelDetailSource replaces this source.
    if (configuration != nullptr)
        detailSource_ = [configuration](int column, int row) {
            return ::pixelDetail(*configuration, PixelDetailMode::GrowthRaw, std::nullopt, -1,
                                 column, row);
        };
    setModal(form == ViewerForm::Full);
    // Order matters: showInitialState fills controls that buildControls creates, and ScreenFit
    // handles the children once they all exist.
    buildControls();
    ScreenFit::adoptChildren(*this);  // a scrolling client area on small screens
    showInitialState();
}

ViewerWindow::~ViewerWindow() = default;

QGroupBox* ViewerWindow::addGroup(const QString& title, QRect place) {
    auto* box = new QGroupBox(title, this);
    box->setGeometry(place);
    // Group frames overlap the controls and the image area. Letting mouse events pass through
    // keeps a frame from taking clicks inside its rectangle.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

QLabel* ViewerWindow::addLabel(const QString& caption, QRect place) {
    auto* l = new QLabel(caption, this);
    l->setGeometry(place);
    return l;
}

QPushButton* ViewerWindow::addButton(int id, const QString& caption, QRect place) {
    auto* b = withControlId(new QPushButton(caption, this), id);
    b->setGeometry(place);
    b->setAutoDefault(false);  // Return in an edit field does not close the window
    return b;
}

QLineEdit* ViewerWindow::addEdit(int id, QRect place) {
    auto* e = withControlId(new QLineEdit(this), id);
    e->setGeometry(place);
    return e;
}

QRadioButton* ViewerWindow::addRadio(int id, const QString& caption, QRect place) {
    auto* r = withControlId(new QRadioButton(caption, this), id);
    r->setGeometry(place);
    return r;
}

void ViewerWindow::buildControls() {
    const bool compact = form_ == ViewerForm::Compact;
    // The compact form is 40 pixels taller, because its "Schließen" button sits at y 624, below
    // the pixel detail.
    setFixedSize(1140, compact ? 660 : 620);
    // The controls of the full form only (fullOnly_): in the compact form
    // they exist but are hidden.
    addGroup(QStringLiteral("Bild"), compact ? QRect(10, 8, 560, 365) : QRect(10, 8, 1120, 365));
    buildInformationGroups();
    buildOperationGroups();
    buildConversionGroup();
    buildExportAndClose();
    if (compact) {
        // buildPixelDetail hides everything in fullOnly_, so it must run after every other build
        // step that fills that list.
        buildPixelDetail();
    } else {
        // The orientation mark, in the frame of the operations that turn it.
        indicatorView_ = new Drawing(
            [this](QPainter& painter) {
                drawInBox(state_.indicator(), painter, 0, 0, kIndicatorBox.width(),
                          kIndicatorBox.height());
            },
            kIndicatorBox, this);
    }
    // Created after the group frames, so the area stacks above the "Bild" frame and gets the mouse
    // input on the image.
    imageArea_ = new ImageArea(*this);
    // The list is used only while building. In the full form nothing in it is hidden.
    fullOnly_.clear();
}

// "Bild-Information" and "Auswahl-Information".
void ViewerWindow::buildInformationGroups() {
    addGroup(QStringLiteral("Bild-Information"), {10, 380, 250, 105});
    sizeText_ = withControlId(addLabel(QString(), {20, 398, 230, 18}), 1173);
    addLabel(QStringLiteral("Manuelles Maximum:"), {20, 422, 115, 18});
    manualMaximumEdit_ = addEdit(1108, {140, 420, 110, 22});
    // The handler fires on every keystroke. Code that sets the text itself does so under the
    // filling guard, so its own writes are not parsed back.
    connect(manualMaximumEdit_, &QLineEdit::textChanged, this,
            [this](const QString& typed) { manualLimitEdited(true, typed); });
    addLabel(QStringLiteral("Manuelles Minimum:"), {20, 452, 115, 18});
    manualMinimumEdit_ = addEdit(1109, {140, 450, 110, 22});
    connect(manualMinimumEdit_, &QLineEdit::textChanged, this,
            [this](const QString& typed) { manualLimitEdited(false, typed); });

    addGroup(QStringLiteral("Auswahl-Information"), {270, 380, 370, 105});
    for (int i = 0; i < 6; ++i) {
        const int column = i / 3;
        const int line = i % 3;
        selectionTexts_[std::size_t(i)] = withControlId(
            addLabel(QString(), {280 + 160 * column, 400 + 25 * line, 150 + 45 * column, 18}),
            1174 + i);
    }
}

// "Bildoperationen" and "Bildmanipulation".
void ViewerWindow::buildOperationGroups() {
    fullOnly_.push_back(addGroup(QStringLiteral("Bildoperationen"), {650, 380, 240, 200}));
    const struct {
        int id;
        const char* caption;
        ViewerOperation operation;
    } operations[] = {
        {1204, "In X spiegeln", ViewerOperation::MirrorX},
        {1205, "In Y spiegeln", ViewerOperation::MirrorY},
        {1206, "90° (UZS)", ViewerOperation::RotateClockwise90},
        {1207, "180° (UZS)", ViewerOperation::Rotate180},
        {1208, "90° (GUZS)", ViewerOperation::RotateCounterClockwise90},
        {1218, "Aufsicht", ViewerOperation::TopView},
    };
    // Two buttons per row. Example: i=5 (TopView) lands at x 775, y 462.
    for (int i = 0; i < 6; ++i) {
        const auto& o = operations[i];
        QPushButton* b = addButton(o.id, QString::fromUtf8(o.caption),
                                   {660 + 115 * (i % 2), 402 + 30 * (i / 2), 110, 24});
        const ViewerOperation operation = o.operation;
        connect(b, &QPushButton::clicked, this, [this, operation] { operationClicked(operation); });
        fullOnly_.push_back(b);
        // Remembered so that refreshed can disable it once the state reports top view used.
        if (operation == ViewerOperation::TopView) topViewButton_ = b;
    }

    fullOnly_.push_back(addGroup(QStringLiteral("Bildmanipulation"), {900, 380, 230, 110}));
    // The button group makes the three filter radios exclusive. The chosen filter is read only
    // when "Tiefpass" is clicked.
    auto* filterGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        filterButtons_[std::size_t(i)] =
            addRadio(1123 + i, QStringLiteral("Filter %1").arg(i + 1), {910, 398 + 22 * i, 75, 20});
        filterGroup->addButton(filterButtons_[std::size_t(i)]);
        connect(filterButtons_[std::size_t(i)], &QRadioButton::clicked, this,
                [this] { filterChosen(); });
        fullOnly_.push_back(filterButtons_[std::size_t(i)]);
    }
    QPushButton* lowPassButton = addButton(1209, QStringLiteral("Tiefpass"), {910, 462, 75, 22});
    connect(lowPassButton, &QPushButton::clicked, this, [this] { lowPassClicked(); });
    kernelText_ = withControlId(addLabel(QString(), {992, 398, 134, 60}), 1210);
    kernelText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fullOnly_.insert(fullOnly_.end(), {lowPassButton, kernelText_});
}

// "Umrechnung" and "Kosmische Strahlung".
void ViewerWindow::buildConversionGroup() {
    fullOnly_.push_back(addGroup(QStringLiteral("Umrechnung"), {10, 495, 380, 115}));
    // The checkbox and the radios emit clicked only on user input, so setChecked in
    // showInitialState starts no conversion.
    conversionBox_ = withControlId(
        new QCheckBox(QStringLiteral("Umrechnungsfaktor berücksichtigen"), this), 1211);
    conversionBox_->setGeometry(20, 513, 300, 20);
    connect(conversionBox_, &QCheckBox::clicked, this, [this] { conversionChanged(); });
    fullOnly_.push_back(conversionBox_);
    auto* conversionGroup = new QButtonGroup(this);
    const char* conversionCaptions[] = {"Varuzedore 1 (60 mGy/s)", "Varuzedore 2 (15 mGy/s)",
                                        "Faktor eingeben:"};
    for (int i = 0; i < 3; ++i) {
        conversionButtons_[std::size_t(i)] =
            addRadio(1212 + i, QString::fromUtf8(conversionCaptions[i]),
                     {34, 536 + 22 * i, i == 2 ? 110 : 250, 20});
        conversionGroup->addButton(conversionButtons_[std::size_t(i)]);
        connect(conversionButtons_[std::size_t(i)], &QRadioButton::clicked, this,
                [this] { conversionChanged(); });
        fullOnly_.push_back(conversionButtons_[std::size_t(i)]);
    }
    factorEdit_ = addEdit(1215, {150, 579, 80, 22});
    connect(factorEdit_, &QLineEdit::textChanged, this, [this] { typedFactorChanged(); });
    fullOnly_.push_back(factorEdit_);

    fullOnly_.push_back(addGroup(QStringLiteral("Kosmische Strahlung"), {400, 495, 240, 85}));
    fullOnly_.push_back(addLabel(QStringLiteral("Ausgewählten Bereich"), {410, 515, 220, 18}));
    QPushButton* adjust = addButton(1217, QStringLiteral("Angleichen"), {410, 542, 105, 24});
    QPushButton* remove = addButton(1216, QStringLiteral("Entfernen"), {525, 542, 105, 24});
    connect(adjust, &QPushButton::clicked, this, [this] { adjustClicked(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeClicked(); });
    fullOnly_.insert(fullOnly_.end(), {adjust, remove});
}

// "Export", "Schließen" and "Übernehmen".
void ViewerWindow::buildExportAndClose() {
    const bool compact = form_ == ViewerForm::Compact;
    // The WinX and ASCII buttons are placed relative to the group, so they follow it in both
    // forms.
    const QRect exportPlace = compact ? QRect(10, 492, 250, 60) : QRect(900, 495, 230, 60);
    addGroup(QStringLiteral("Export"), exportPlace);
    QPushButton* winX = addButton(1116, QStringLiteral("WinX-Export"),
                                  {exportPlace.x() + 10, exportPlace.y() + 25, 105, 24});
    QPushButton* ascii = addButton(1203, QStringLiteral("ASCII-Export"),
                                   {exportPlace.x() + 120, exportPlace.y() + 25, 105, 24});
    connect(winX, &QPushButton::clicked, this, [this] { exportImage(true); });
    connect(ascii, &QPushButton::clicked, this, [this] { exportImage(false); });

    const QRect closePlace = compact ? QRect(1020, 624, 110, 26) : QRect(900, 584, 110, 26);
    QPushButton* close = addButton(1, QStringLiteral("Schließen"), closePlace);
    // Calls the base accept directly and so bypasses the overridden reject: "Schließen" never asks
    // and never writes back.
    connect(close, &QPushButton::clicked, this, [this] { QDialog::accept(); });
    QPushButton* writeBack = addButton(2, QStringLiteral("Übernehmen"), {1020, 584, 110, 26});
    // Goes through the overridden reject, which asks before writing back.
    connect(writeBack, &QPushButton::clicked, this, [this] { reject(); });
    fullOnly_.push_back(writeBack);
}

// The compact form's pixel detail: its plot, its lines and the plateau maps.
void ViewerWindow::buildPixelDetail() {
    addGroup(QStringLiteral("Plotinformationen"), {650, 380, 480, 236});
    detailText_ = addLabel(QString(), {660, 402, 460, 18});
    detailText_->setObjectName(QStringLiteral("plotInformation"));
    detailLines_ = addLabel(QString(), {660, 424, 460, 154});
    detailLines_->setObjectName(QStringLiteral("plotLines"));
    detailLines_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detailLines_->setWordWrap(true);
    plateauMapsButton_ = new QPushButton(QStringLiteral("Plateau-Karten anzeigen..."), this);
    plateauMapsButton_->setObjectName(QStringLiteral("plateauMaps"));
    plateauMapsButton_->setGeometry(660, 582, 210, 26);
    // Shown only when a displayed detail is in Plateau mode and carries plateau data.
    plateauMapsButton_->hide();
    connect(plateauMapsButton_, &QPushButton::clicked, this,
            [this] { opener_.openPlateauMaps(this); });
    addGroup(QStringLiteral("Plot"), {580, 8, 550, 365});
    detailView_ = new Drawing(
        [this](QPainter& painter) {
            // Before the first click detail_ is null and nothing is painted.
            if (!detail_.isNull()) painter.drawImage(QPoint(0, 0), detail_);
        },
        kDetailBox, this);
    // The full-form controls are hidden, not deleted, so chosenKernel, chosenConversion and the
    // handlers can still read them in the compact form.
    for (QWidget* widget : fullOnly_) widget->hide();
}

void ViewerWindow::showInitialState() {
    const ConversionSettings& conversion = state_.conversion();
    {
        // Guards the textChanged of factorEdit_, which would otherwise call conversionChanged
        // while the state is only being shown.
        const FillingGuard filling(filling_);
        filterButtons_[std::size_t(ViewerState::kOpeningKernel)]->setChecked(true);
        conversionBox_->setChecked(conversion.on);
        // Indexes the radios by the enum value, while chosenConversion maps 0, 1 and 2 back to
        // Varuzedore1, Varuzedore2 and TypedFactor. The enum must keep that order for the round
        // trip to hold.
        conversionButtons_[std::size_t(conversion.choice)]->setChecked(true);
        factorEdit_->setText(text(conversion.typedFactor));
    }
    for (QRadioButton* choice : conversionButtons_) choice->setEnabled(conversion.on);
    factorEdit_->setEnabled(conversion.on);
    // The opening shows the limits with kOpeningLimitDigits; later refreshes use kLimitDigits.
    showManualLimits(ViewerState::kOpeningLimitDigits);
    // Sets scale_ before any paint or mouse input needs it.
    renderDisplayCopy();
    showTexts();
}

QWidget* ViewerWindow::imageArea() const {
    return imageArea_;
}

QPoint ViewerWindow::pixelCentre(int x, int y) const {
    const ImageMatrix& image = state_.displayCopy();
    const float half = scale_ * 0.5f;
    const QRect box = imageBox();
    // Adds half a scaled pixel to the box coordinate that imageToBox gives, then truncates.
    // Example: a result of 100 with scale_ 3.0 gives 101.5, stored as 101.
    return {static_cast<int>(static_cast<float>(imageToBox(x, image.width, box.width(),
                                                           scale_, box.x())) +
                             half),
            static_cast<int>(static_cast<float>(imageToBox(y, image.height, box.height(),
                                                           scale_, box.y())) +
                             half)};
}

std::optional<PixelPosition> ViewerWindow::pixelAt(QPoint inWindow) const {
    // scale_ is 0 only when renderDisplayCopy found no pixels, so no point then lies over a pixel.
    if (scale_ <= 0.0f) return std::nullopt;
    const ImageMatrix& image = state_.displayCopy();
    const QRect box = imageBox();
    const int x = boxToImage(inWindow.x(), image.width, box.width(), scale_, box.x());
    const int y = boxToImage(inWindow.y(), image.height, box.height(), scale_, box.y());
    // Points in the margin, or beside a scaled image that does not fill the box, map outside the
    // image and give nothing.
    if (!state_.contains(x, y)) return std::nullopt;
    return PixelPosition{x, y};
}

LowPassKernel ViewerWindow::chosenKernel() const {
    // Radios 0, 1 and 2 stand for Filter1, Filter2 and Filter3. When neither of the last two is
    // checked, the result is Filter1.
    if (filterButtons_[1]->isChecked()) return LowPassKernel::Filter2;
    if (filterButtons_[2]->isChecked()) return LowPassKernel::Filter3;
    return LowPassKernel::Filter1;
}

ConversionChoice ViewerWindow::chosenConversion() const {
    if (conversionButtons_[1]->isChecked()) return ConversionChoice::Varuzedore2;
    if (conversionButtons_[2]->isChecked()) return ConversionChoice::TypedFactor;
    return ConversionChoice::Varuzedore1;
}

// ---- user changed a control -> state -----------------------------------------

void ViewerWindow::operationClicked(ViewerOperation operation) {
    // When apply reports no change, the redraw is skipped.
    if (!state_.apply(operation)) return;
    refreshed();
}

void ViewerWindow::lowPassClicked() {
    state_.smooth(chosenKernel());
    refreshed();
}

void ViewerWindow::filterChosen() {
    // The filter choice changes only the kernel text. Smoothing waits for "Tiefpass".
    showTexts();
}

void ViewerWindow::conversionChanged() {
    const bool on = conversionBox_->isChecked();
    for (QRadioButton* choice : conversionButtons_) choice->setEnabled(on);
    factorEdit_->setEnabled(on);
    // The typed text is passed whatever radio is chosen; which factor counts is up to the state.
    state_.setConversion(on, chosenConversion(), factorEdit_->text().toStdString());
    refreshed();
}

// The typed factor counts at once, as every typed number does.
void ViewerWindow::typedFactorChanged() {
    // Skipped while filling and when the typed factor is not in use. conversionChanged reads the
    // edit anyway when it becomes relevant.
    if (filling_ || !conversionBox_->isChecked() ||
        chosenConversion() != ConversionChoice::TypedFactor)
        return;
    conversionChanged();
}

void ViewerWindow::removeClicked() {
    if (state_.removeSelected()) refreshed();
}

void ViewerWindow::adjustClicked() {
    if (state_.adjustSelected()) refreshed();
}

void ViewerWindow::manualLimitEdited(bool maximum, const QString& typed) {
    if (filling_) return;
    const double value = parseTypedNumber(typed.toStdString());
    if (maximum)
        state_.setDisplayMaximum(value);
    else
        state_.setDisplayMinimum(value);
    // limitsChanged renders again without rewriting the edit fields, so the text being typed stays
    // as it is.
    limitsChanged();
}

void ViewerWindow::exportImage(bool winX) {
    FileDialogOptions options;
    options.filter = winX ? QStringLiteral("WinX-Datei (*.spe)|*.spe||")
                          : QStringLiteral("Text-Datei (*.txt)|*.txt||");
    options.defaultExtension = winX ? QStringLiteral("spe") : QStringLiteral("txt");
    const QString path = askSaveFileName(dialogs_, this, options);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    const std::string file = QFile::encodeName(path).toStdString();
    const ImageMatrix& image = state_.displayCopy();
    // Each exporter's result counts as success only when it is 0.
    const int result = winX ? exportWinX(image, file) : exportAscii(image, file);
    // A file that could not be written must not pass for saved.
    if (result != 0) dialogs_.inform(this, kQuestionCaption, kExportFailed);
}

void ViewerWindow::mousePressed(QPoint inWindow, Qt::MouseButton button, Qt::MouseButtons buttons,
                                Qt::KeyboardModifiers modifiers) {
    const std::optional<PixelPosition> pixel = pixelAt(inWindow);
    // True only when Shift is the sole modifier and no other mouse button is held. Example:
    // Shift+Ctrl, or a left press while the right button is down, does not qualify.
    const bool shiftOnly = modifiers == Qt::ShiftModifier && buttons == button;
    if (button == Qt::LeftButton) {
        if (!pixel) return;
        if (shiftOnly) {
            const float value = state_.takeDisplayMaximumFrom(pixel->x, pixel->y);
            {
                const FillingGuard filling(filling_);
                // Written under the guard so that manualLimitEdited does not parse the rounded
                // text back and replace the exact value taken from the pixel.
                manualMaximumEdit_->setText(
                    text(formatSignificant(value, ViewerState::kLimitDigits)));
            }
            limitsChanged();
            return;
        }
        // Taken before the selection changes, so that the old marks are erased along with the new
        // ones drawn.
        const QRegion before = marksRegion();
        state_.selectPoint(pixel->x, pixel->y);
        // A drag starts only here; the Shift branch returns before this, so a Shift-click never
        // starts a rectangle.
        dragging_ = true;
        dragEnd_.reset();
        showTexts();
        imageArea_->updateInWindow(before + marksRegion());
    } else if (button == Qt::RightButton) {
        if (pixel && shiftOnly) {
            const float value = state_.takeDisplayMinimumFrom(pixel->x, pixel->y);
            {
                const FillingGuard filling(filling_);
                manualMinimumEdit_->setText(
                    text(formatSignificant(value, ViewerState::kLimitDigits)));
            }
            limitsChanged();
        }
        // A right press never changes the selection. The window is repainted whether or not a
        // limit was taken.
        update();
    }
}

// While the left button is held after selecting a point, the frame of the
// rectangle the release would select follows the mouse.
void ViewerWindow::mouseMoved(QPoint inWindow, Qt::MouseButtons buttons) {
    // Ignored unless a plain left press started a drag, the button is still held and the state has
    // a point.
    if (!dragging_ || !(buttons & Qt::LeftButton) || !state_.point()) return;
    std::optional<PixelPosition> end = pixelAt(inWindow);
    // An end on the point itself shows no frame; a rectangle needs a second pixel.
    if (end == state_.point()) end.reset();
    // Moving within the same pixel changes nothing, so nothing is repainted.
    if (end == dragEnd_) return;
    const QRegion before = marksRegion();
    dragEnd_ = end;
    imageArea_->updateInWindow(before + marksRegion());
}

void ViewerWindow::mouseReleased(QPoint inWindow, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    const QRegion before = marksRegion();
    // Read before clearing, because finishRectangle must only follow a drag that mousePressed
    // started.
    const bool dragged = dragging_;
    dragging_ = false;
    dragEnd_.reset();
    const std::optional<PixelPosition> pixel = pixelAt(inWindow);
    // Only a drag that began with a plain press on a pixel selects a rectangle
    // (a Shift-click that set a display limit does not).
    if (pixel && dragged && state_.finishRectangle(pixel->x, pixel->y)) showTexts();
    imageArea_->updateInWindow(before + marksRegion());
    // In the compact form, every left release over a pixel shows its detail, including the release
    // of a Shift-click that set a limit.
    if (pixel && form_ == ViewerForm::Compact) showPixelDetail(*pixel);
}

void ViewerWindow::reject() {
    // The compact form has no "Übernehmen": Escape and the close box just close it.
    if (form_ == ViewerForm::Full &&
        dialogs_.askYesNo(this, kQuestionCaption, kWriteBackQuestion))
        state_.writeBack();
    QDialog::reject();
}

// ---- state changed -> controls ---------------------------------------------

// After an operation, smoothing, conversion change or cosmic-ray tool.
void ViewerWindow::refreshed() {
    showManualLimits(ViewerState::kLimitDigits);
    renderDisplayCopy();
    showTexts();
    // The top view button is enabled until the state reports top view used.
    if (topViewButton_ != nullptr) topViewButton_->setEnabled(!state_.topViewUsed());
    imageArea_->update();
    // indicatorView_ exists only in the full form.
    if (indicatorView_ != nullptr) indicatorView_->update();
}

QRegion ViewerWindow::marksRegion() const {
    QRegion region;
    // Must pick the same branch as drawMarks, so that the region covers exactly what is drawn: a
    // rectangle hides the point's cross and the drag frame.
    if (const std::optional<Selection>& r = state_.rectangle()) {
        region += frameRegion(pixelCentre(r->x1, r->y1), pixelCentre(r->x2, r->y2));
    } else if (const std::optional<PixelPosition>& p = state_.point()) {
        const QPoint centre = pixelCentre(p->x, p->y);
        region += crossRegion(centre);
        if (dragEnd_) region += frameRegion(centre, pixelCentre(dragEnd_->x, dragEnd_->y));
    }
    return region;
}

void ViewerWindow::drawMarks(QPainter& painter) const {
    // Keep in step with marksRegion. A mark drawn here but missing there would leave traces behind
    // when it moves.
    if (const std::optional<Selection>& r = state_.rectangle()) {
        drawFrame(painter, pixelCentre(r->x1, r->y1), pixelCentre(r->x2, r->y2));
    } else if (const std::optional<PixelPosition>& p = state_.point()) {
        const QPoint centre = pixelCentre(p->x, p->y);
        drawCross(painter, centre);
        if (dragEnd_) drawFrame(painter, centre, pixelCentre(dragEnd_->x, dragEnd_->y));
    }
}

// Only the limits changed, so the texts and the edit fields stay as they are.
void ViewerWindow::limitsChanged() {
    renderDisplayCopy();
    imageArea_->update();
}

void ViewerWindow::showManualLimits(int digits) {
    const ImageMatrix& image = state_.displayCopy();
    // Setting the edits would otherwise run manualLimitEdited and set the limits from the rounded
    // text.
    const FillingGuard filling(filling_);
    manualMaximumEdit_->setText(text(formatSignificant(image.displayMaximum, digits)));
    manualMinimumEdit_->setText(text(formatSignificant(image.displayMinimum, digits)));
}

void ViewerWindow::showTexts() {
    sizeText_->setText(text(state_.sizeText()));
    // The six lines go one to one into the six selection labels, in the order of their ids.
    const std::array<std::string, 6> lines = state_.selectionLines();
    for (std::size_t i = 0; i < lines.size(); ++i) selectionTexts_[i]->setText(text(lines[i]));
    kernelText_->setText(QString::fromUtf8(lowPassKernelText(chosenKernel())));
}

void ViewerWindow::renderDisplayCopy() {
    const ImageMatrix& image = state_.displayCopy();
    bitmap_ = renderToBitmap(image, RenderMode::Greyscale);
    // An empty display copy gives scale 0, which makes pixelAt return nothing for every point.
    scale_ = image.hasPixels() ? image.fitScale(static_cast<float>(imageBox().width()),
                                                static_cast<float>(imageBox().height()))
                               : 0.0f;
}

void ViewerWindow::showPixelDetail(PixelPosition pixel) {
    // Without a source, for example a null configuration and no setPixelDetailSource, clicks show
    // no detail.
    if (!detailSource_) return;
    detailPixel_ = pixel;
    shownDetail_ = detailSource_(pixel.x, pixel.y);
    // A fresh 520×330 picture with the background colour, drawn once here and only copied to the
    // screen by detailView_.
    detail_ = QImage(kDetailBox.size(), QImage::Format_RGB32);
    detail_.fill(kDetailBackground);
    QPainter painter(&detail_);
    drawPixelDetail(painter, *shownDetail_, QRect(QPoint(0, 0), kDetailBox.size()));
    // Ends painting before the picture is shown or returned by pixelDetail.
    painter.end();
    detailText_->setText(text(shownDetail_->title));
    QStringList lines;
    for (const std::string& line : shownDetail_->lines) lines << text(line);
    detailLines_->setText(lines.join(QLatin1Char('\n')));
    plateauMapsButton_->setVisible(shownDetail_->mode == PixelDetailMode::Plateau &&
                                   shownDetail_->plateau);
    detailView_->update();
}

void ViewerWindow::redrawPixelDetail() {
    // Repeats showPixelDetail for the remembered pixel, so a new source takes effect without
    // another click.
    if (detailPixel_ && form_ == ViewerForm::Compact) showPixelDetail(*detailPixel_);
}

std::optional<SelectionStatistics> showFullViewer(ImageMatrix& image, WindowOpener& opener,
                                                  QWidget* parent) {
    // The viewer lives on the stack, so its statistics are read after showModal returns and before
    // the viewer is destroyed. A null configuration means no pixel detail.
    ViewerWindow viewer(image, ViewerForm::Full, opener, nullptr, parent);
    opener.showModal(viewer);
    return viewer.state().rectangleStatistics();
}
