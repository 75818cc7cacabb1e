#include "lumikarten/config/image_assignment_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/application_setup.h"
#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/filling_guard.h"
#include "common/number_text.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/config/dose_group_edit.h"
#include "lumikarten/config/tile_rendering.h"
#include "lumikarten/image/image_file.h"
#include "lumikarten/opener/window_opener.h"

namespace {

QString number(double value, int digits) {
    return QString::fromStdString(formatSignificant(value, digits));
}

}  // namespace

std::unique_ptr<ImageAssignmentDialog> ImageAssignmentDialog::open(const QString& path,
                                                                   Configuration& configuration,
                                                                   WindowOpener& opener,
                                                                   QWidget* parent) {
    std::string reason;
    auto file = summariseImageFile(QFile::encodeName(path).toStdString(), &reason);
    if (!file) {
        // The reader's reason below the message, so that a refused camera
        // file says why (a missing file needs none).
        QString text = QString::fromUtf8(kFileProblemText);
        if (!reason.empty()) text += QStringLiteral("\n\n") + QString::fromStdString(reason);
        opener.dialogs().inform(parent, QString::fromUtf8(kAssignmentCaption), text);
        return nullptr;
    }
    return std::unique_ptr<ImageAssignmentDialog>(
        new ImageAssignmentDialog(std::move(*file), configuration, opener, parent));
}

ImageAssignmentDialog::ImageAssignmentDialog(SpeFileSummary file, Configuration& configuration,
                                             WindowOpener& opener, QWidget* parent)
    : QDialog(parent),
      file_(std::move(file)),
      configuration_(configuration),
      opener_(opener),
      dialogs_(opener.dialogs()),
      request_(openingRequest(file_)) {
    setWindowTitle(QStringLiteral("Bild zuordnen"));
    // The 8-point dialog font of this layout, also under a parent with a larger one.
    setFont(dialogFont());
    buildControls();
    ScreenFit::adoptChildren(*this);  // a scrolling client area on small screens
    fillControls();
}

ImageAssignmentDialog::~ImageAssignmentDialog() = default;

void ImageAssignmentDialog::buildControls() {
    const DialogUnits units;  // 8-point dialog font
    setFixedSize(units.size(452, 151));

    auto* fileFrame = new QGroupBox(QStringLiteral("Datei-Informationen"), this);
    units.place(fileFrame, 7, 7, 158, 114);

    auto label = [&](int id, const QString& text, int x, int y, int width) {
        auto* l = new QLabel(text, this);
        if (id != 0) withControlId(l, id);
        units.place(l, x, y, width, 10);
        return l;
    };
    auto edit = [&](int id, int x, int y) {
        auto* e = withControlId(new QLineEdit(this), id);
        units.place(e, x, y, 70, 12);
        return e;
    };
    auto button = [&](int id, const QString& text, int x, int y, int width, int height) {
        auto* b = withControlId(new QPushButton(text, this), id);
        b->setAutoDefault(false);
        units.place(b, x, y, width, height);
        return b;
    };

    label(1004, QStringLiteral("Dosisgruppe:"), 187, 22, 60);
    groupBox_ = withControlId(new QComboBox(this), 1018);
    groupBox_->setEditable(false);
    units.place(groupBox_, 249, 21, 116, 13);

    label(1106, QStringLiteral("Zeit-Offset [s]:"), 185, 86, 64);
    // Shown only: the offsets always come from the exposures in the timeline.
    measurementOffsetEdit_ = edit(1014, 250, 86);
    normalisationOffsetEdit_ = edit(1015, 326, 86);
    measurementOffsetEdit_->setReadOnly(true);
    normalisationOffsetEdit_->setReadOnly(true);
    label(1007, QStringLiteral("Belichtung [s]:"), 185, 101, 64);
    exposureEdit_ = edit(1016, 250, 101);
    label(1013, QStringLiteral("Ausleserauschen:"), 185, 126, 64);
    readoutNoiseEdit_ = edit(1021, 250, 124);

    QPushButton* estimateButton = button(1135, QStringLiteral("Abschätzen"), 325, 120, 52, 16);
    okButton_ = button(1, QStringLiteral("OK"), 395, 5, 50, 14);
    okButton_->setDefault(true);
    QPushButton* normalisationButton = button(3, QStringLiteral("Normierung"), 396, 30, 50, 14);
    QPushButton* cancelButton = button(2, QStringLiteral("Abbrechen"), 396, 56, 50, 14);

    connect(groupBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_) groupChosen(index);
    });
    connect(okButton_, &QPushButton::clicked, this,
            [this] { assign(AssignmentTarget::Measurement); });
    connect(normalisationButton, &QPushButton::clicked, this,
            [this] { assign(AssignmentTarget::Normalisation); });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(estimateButton, &QPushButton::clicked, this, [this] { estimateReadoutNoise(); });
}

void ImageAssignmentDialog::fillControls() {
    {
        const FillingGuard filling(filling_);
        for (std::int32_t i = 0; i < configuration_.doseGroupCount; ++i)
            groupBox_->addItem(
                QString::fromStdString(numberedGroupText(i + 1, configuration_.group(i)->name)));
        groupBox_->setCurrentIndex(request_.group);
    }
    showGroup();
    // A file without exposure time (a TIFF stack) leaves the field to the user.
    exposureEdit_->setText(QString::fromStdString(request_.exposureText));
    readoutNoiseEdit_->setText(QString::fromStdString(request_.readoutNoiseText));
}

void ImageAssignmentDialog::showGroup() {
    measurementOffsetEdit_->setText(QString::fromStdString(
        timeOffsetText(configuration_, request_.group, AssignmentTarget::Measurement)));
    normalisationOffsetEdit_->setText(QString::fromStdString(
        timeOffsetText(configuration_, request_.group, AssignmentTarget::Normalisation)));
    okButton_->setEnabled(configuration_.group(request_.group) != nullptr);
}

// ---- user changed a control -> dialog state / configuration -----------------

void ImageAssignmentDialog::groupChosen(int index) {
    if (configuration_.group(index) == nullptr) return;
    request_.group = index;
    showGroup();
}

void ImageAssignmentDialog::assign(AssignmentTarget target) {
    // The target is the button's own: a refused "Normierung" does not turn a
    // later "OK" into a normalisation assignment.
    request_.exposureText = exposureEdit_->text().toStdString();
    request_.readoutNoiseText = readoutNoiseEdit_->text().toStdString();
    request_.target = target;
    const AssignmentOutcome outcome = assignFrames(configuration_, file_, request_);
    if (outcome.error != AssignmentError::None) {
        showMessage(assignmentErrorText(outcome.error));
        return;
    }
    Timeline* timeline = targetTimeline(configuration_, request_.group, target);
    for (std::int32_t slot = outcome.firstSlot; slot < outcome.firstSlot + outcome.imageCount;
         ++slot)
        buildTile(*timeline->at(slot), slot + 1);
    accept();
}

void ImageAssignmentDialog::estimateReadoutNoise() {
    ImageMatrix frame("AR-Bild");
    const ImageFileOpening opening = openImageFile(file_.path);
    if (!opening.file ||
        opening.file->readFrame(file_.frameCount - 1, frame, "AR-Bild") != ImageFileError::None) {
        showMessage(kFileProblemText);
        return;
    }
    if (const std::optional<double> mean = opener_.estimateReadoutNoise(frame, this))
        readoutNoiseEdit_->setText(number(*mean, 4));
}

void ImageAssignmentDialog::showMessage(const char* text) {
    dialogs_.inform(this, QString::fromUtf8(kAssignmentCaption), QString::fromUtf8(text));
}
