#include "lumikarten/calc/growth_curve_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "lumikarten/calc/calculation_settings.h"
#include "lumikarten/calc/plateau_calculation.h"

namespace {

const QString kCheckCaption = QStringLiteral("Lumikarten");
const QString kDoneCaption = QStringLiteral("Lumikarten!");
const QString kDoneText = QStringLiteral("Berechnung der Wachstumskurven beendet.");
const QString kOutOfMemoryText =
    QStringLiteral("Für die Berechnung der Wachstumskurven reicht der Speicher nicht aus.");

const QString kNoFitText = QString::fromStdString(noFitSucceededText(
    "für keinen Bildpunkt ließ sich die Wachstumskurve mit diesem Modell anpassen. Die "
    "Auswertung wurde nicht angelegt."));

constexpr int kMassProtocol = 1;

// The entry of a combo box with edit field that its text stands for; −1 when
// the user typed a text that is no entry.
int chosenEntry(const QComboBox* list) {
    return list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

}  // namespace

GrowthCurveDialog::GrowthCurveDialog(const Configuration& configuration,
                                     GrowthEvaluation& evaluation, std::int32_t timeSlot,
                                     UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      configuration_(configuration),
      evaluation_(evaluation),
      timeSlot_(timeSlot),
      dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Wachstumskurven berechnen"));
    buildControls();
    ScreenFit::adoptChildren(*this);  // a scrolling client area on small screens
    fillFrameList();
}

GrowthCurveDialog::~GrowthCurveDialog() = default;

void GrowthCurveDialog::buildControls() {
    const DialogUnits units;
    setFixedSize(units.size(382, 128));
    auto checkBox = [&](int id, const QString& caption, int x, int y, int width, bool ticked) {
        auto* box = withControlId(new QCheckBox(caption, this), id);
        units.place(box, x, y, width, 10);
        box->setChecked(ticked);
        return box;
    };

    // Left: model, zero-point correction, protocol and its options.
    auto* modelFrame = new QGroupBox(QStringLiteral("Modell für Anpassung"), this);
    units.place(modelFrame, 7, 7, 150, 66);
    models_ = new QButtonGroup(this);
    const struct {
        int id;
        const char* caption;
    } modelChoices[] = {{1123, "Linear"},
                        {1124, "Exponentiell (Sättigung)"},
                        {1136, "Superlinear (Polynom 2. Ordnung)"}};
    for (int model = 0; model < 3; ++model) {
        auto* radio = withControlId(
            new QRadioButton(QString::fromUtf8(modelChoices[model].caption), this),
            modelChoices[model].id);
        units.place(radio, 14, 19 + 12 * model, 138, 10);
        models_->addButton(radio, model);
    }
    models_->button(0)->setChecked(true);
    zeroPointBox_ = checkBox(1225, QStringLiteral("Nullpunktkorrektur"), 14, 57, 138, false);

    auto* protocolLabel = new QLabel(QStringLiteral("Protokoll:"), this);
    units.place(protocolLabel, 7, 82, 40, 8);
    protocolList_ = withControlId(new QComboBox(this), 1223);
    protocolList_->setEditable(true);
    protocolList_->setInsertPolicy(QComboBox::NoInsert);
    units.place(protocolList_, 50, 80, 107, 13);
    protocolList_->insertItem(0, QStringLiteral("Standard-SAR-Protokoll"));
    protocolList_->insertItem(1, QStringLiteral("MASS-Protokoll"));
    protocolList_->setCurrentIndex(kMassProtocol);

    normaliseBox_ = checkBox(1228, QStringLiteral("Normierung"), 7, 98, 100, false);
    lateLightBox_ = checkBox(1227, QStringLiteral("LateLiteKorrektur - Frame:"), 7, 112, 100, false);
    frameList_ = withControlId(new QComboBox(this), 1224);
    frameList_->setEditable(true);
    frameList_->setInsertPolicy(QComboBox::NoInsert);
    units.place(frameList_, 110, 111, 47, 13);

    // Right: error terms, resolution, buttons.
    auto* errorFrame = new QGroupBox(QStringLiteral("Berücksichtigte Fehler"), this);
    units.place(errorFrame, 165, 7, 210, 66);
    growthCountingBox_ = checkBox(
        1121, QStringLiteral("Zählfehler für Werte der Wachstumskurve"), 172, 19, 198, true);
    growthReadoutBox_ = checkBox(
        1122, QStringLiteral("Ausleserauschen für Werte der Wachstumskurve"), 172, 31, 198, true);
    naturalCountingBox_ = checkBox(
        1125, QStringLiteral("Zählfehler für natürliches Lumineszenzsignal"), 172, 43, 198, true);
    naturalReadoutBox_ =
        checkBox(1126, QStringLiteral("Ausleserauschen für natürliches Lumineszenzsignal"), 172,
                 55, 198, true);

    auto* resolutionLabel = new QLabel(QStringLiteral("Auflösung:"), this);
    units.place(resolutionLabel, 165, 82, 40, 8);
    resolutionLabel->setEnabled(false);
    auto* resolution = withControlId(new QComboBox(this), 1111);
    units.place(resolution, 208, 80, 80, 13);
    resolution->setEnabled(false);

    calculateButton_ = withControlId(new QPushButton(QStringLiteral("Berechnen"), this), 3);
    units.place(calculateButton_, 269, 108, 50, 14);
    calculateButton_->setDefault(true);
    cancelButton_ = withControlId(new QPushButton(QStringLiteral("Abbrechen"), this), 2);
    units.place(cancelButton_, 325, 108, 50, 14);
    cancelButton_->setAutoDefault(false);

    connect(calculateButton_, &QPushButton::clicked, this, [this] { startCalculation(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
}

void GrowthCurveDialog::fillFrameList() {
    const std::int32_t smallest = smallestMeasurementCount(configuration_);
    frameNumbers_ = lateLightFrameNumbers(smallest);
    for (std::size_t entry = 0; entry < frameNumbers_.size(); ++entry)
        frameList_->insertItem(int(entry), QString::number(frameNumbers_[entry]));
    frameList_->setCurrentIndex(int(frameNumbers_.size()) - 1);
    frameList_->setEnabled(lateLightFrameListEnabled(smallest));
}

// ---- user -> calculation ---------------------------------------------------------

GrowthJob GrowthCurveDialog::readJob() const {
    GrowthJob job = growthJobFor(configuration_, evaluation_);
    job.timeSlot = timeSlot_;
    job.lateLightFrame =
        lateLightFramePosition(lateLightBox_->isChecked(), chosenEntry(frameList_), frameNumbers_);
    job.protocol = chosenEntry(protocolList_);
    job.model = static_cast<CurveModel>(models_->checkedId());
    job.zeroPointCorrection = zeroPointBox_->isChecked() ? 1 : 0;
    job.normalise = normaliseBox_->isChecked() ? 1 : 0;
    job.growthErrorFlags = static_cast<std::uint8_t>(
        (growthCountingBox_->isChecked() ? kCountingErrorBit : 0) |
        (growthReadoutBox_->isChecked() ? kReadoutNoiseBit : 0));
    job.naturalErrorFlags = static_cast<std::uint8_t>(
        (naturalCountingBox_->isChecked() ? kCountingErrorBit : 0) |
        (naturalReadoutBox_->isChecked() ? kReadoutNoiseBit : 0));
    return job;
}

void GrowthCurveDialog::startCalculation() {
    if (run_.active()) return;
    GrowthJob job = readJob();
    // Without a protocol the calculation would do nothing and still report
    // success; refuse it like any other job that cannot run.
    if (!isGrowthProtocol(job.protocol)) {
        dialogs_.inform(this, kCheckCaption, QString::fromUtf8(kNoProtocolText));
        return;
    }
    // A ticked correction with a typed frame that is no entry of the list
    // would silently run without the correction; refuse it likewise.
    if (lateLightBox_->isChecked() && job.protocol == kMassProtocol && chosenEntry(frameList_) < 0) {
        dialogs_.inform(this, kCheckCaption,
                        frameNumbers_.empty()
                            ? QStringLiteral("Für die LateLite-Korrektur gibt es kein Bild zur "
                                             "Auswahl.")
                            : QStringLiteral("„%1“ ist kein Bild für die LateLite-Korrektur. "
                                             "Wählen Sie eines der Bilder %2 … %3.")
                                  .arg(frameList_->currentText())
                                  .arg(frameNumbers_.front())
                                  .arg(frameNumbers_.back()));
        return;
    }
    if (const CalculationCheck check = checkGrowthJob(job); !check.ok()) {
        dialogs_.inform(this, kCheckCaption, QString::fromStdString(check.message));
        return;
    }
    run_.prepare(QString::fromUtf8(kGrowthTitle));
    job.progress = run_.progress();
    if (adjustJob_) adjustJob_(job);
    showRunning(true);
    run_.start(this, [job] { return runGrowth(job) == GrowthEnd::Finished; });
}

void GrowthCurveDialog::reject() {
    if (run_.active()) return;  // the worker still writes into the evaluation
    QDialog::reject();
}

// ---- calculation -> dialog -------------------------------------------------------

void GrowthCurveDialog::showRunning(bool running) {
    calculateButton_->setEnabled(!running);
    cancelButton_->setEnabled(!running);
}

void GrowthCurveDialog::calculationEnded(CalculationRun::End end) {
    switch (end) {
        case CalculationRun::End::Finished:
            if (!anyGrowthFitSucceeded(evaluation_)) {
                evaluation_.clear();
                dialogs_.inform(this, kDoneCaption, kNoFitText);
                break;
            }
            accept();
            dialogs_.inform(parentWidget(), kDoneCaption, kDoneText, MessageIcon::Information);
            return;
        case CalculationRun::End::Failed:
            // Maps made before the worker ran out are no evaluation.
            evaluation_.clear();
            dialogs_.inform(this, kDoneCaption, kOutOfMemoryText);
            break;
        case CalculationRun::End::Stopped:
            break;
    }
    showRunning(false);
}
