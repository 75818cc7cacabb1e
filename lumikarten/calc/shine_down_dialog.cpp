#include "lumikarten/calc/shine_down_dialog.h"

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

namespace {

const QString kCheckCaption = QStringLiteral("Lumikarten");
const QString kDoneCaption = QStringLiteral("Lumikarten!");
const QString kDoneText = QStringLiteral("Berechnung der Ausleuchtkurven beendet.");
const QString kOutOfMemoryText =
    QStringLiteral("Für die Berechnung der Ausleuchtkurven reicht der Speicher nicht aus.");

// The model radio buttons in the order of their index.
struct ModelChoice {
    int id;
    const char* caption;
    bool offered;
    CurveModel model;
};
constexpr ModelChoice kModelChoices[] = {
    {1197, "Einfach Exponentiell", true, CurveModel::SingleExponential},
    {1198, "Doppelt Exponentiell", true, CurveModel::DoubleExponential},
    {1199, "Dreifach Exponentiell", false, CurveModel::Linear},  // no such model
    {1201, "Gestreckt Exponentiell", true, CurveModel::StretchedExponential},
};
constexpr int kInitialModel = 1;  // "Doppelt Exponentiell"

}  // namespace

ShineDownDialog::ShineDownDialog(Configuration& configuration, std::int32_t doseGroupIndex,
                                 UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      configuration_(configuration),
      doseGroupIndex_(doseGroupIndex),
      dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Ausleuchtkurven berechnen"));
    buildControls();
    ScreenFit::adoptChildren(*this);  // a scrolling client area on small screens
}

ShineDownDialog::~ShineDownDialog() = default;

void ShineDownDialog::buildControls() {
    const DialogUnits units;
    setFixedSize(units.size(270, 100));

    auto* modelFrame = new QGroupBox(QStringLiteral("Modell für Anpassung"), this);
    units.place(modelFrame, 7, 7, 110, 86);
    models_ = new QButtonGroup(this);
    for (int index = 0; index < 4; ++index) {
        const ModelChoice& choice = kModelChoices[index];
        auto* radio =
            withControlId(new QRadioButton(QString::fromUtf8(choice.caption), this), choice.id);
        units.place(radio, 14, 20 + 12 * index, 98, 10);
        radio->setEnabled(choice.offered);
        models_->addButton(radio, index);
    }
    models_->button(kInitialModel)->setChecked(true);
    auto* automatic =
        withControlId(new QCheckBox(QStringLiteral("Automatische Auswahl"), this), 1202);
    units.place(automatic, 14, 72, 98, 10);
    automatic->setEnabled(false);

    auto* errorFrame = new QGroupBox(QStringLiteral("Berücksichtigte Fehler"), this);
    units.place(errorFrame, 124, 7, 84, 46);
    countingErrorBox_ = withControlId(new QCheckBox(QStringLiteral("Zählfehler"), this), 1121);
    units.place(countingErrorBox_, 131, 20, 72, 10);
    countingErrorBox_->setChecked(true);
    readoutNoiseBox_ = withControlId(new QCheckBox(QStringLiteral("Ausleserauschen"), this), 1122);
    units.place(readoutNoiseBox_, 131, 33, 72, 10);
    readoutNoiseBox_->setChecked(true);

    auto* resolutionLabel = new QLabel(QStringLiteral("Auflösung:"), this);
    units.place(resolutionLabel, 124, 62, 84, 8);
    resolutionLabel->setEnabled(false);
    auto* resolution = withControlId(new QComboBox(this), 1111);
    units.place(resolution, 124, 72, 84, 13);
    resolution->setEnabled(false);

    calculateButton_ = withControlId(new QPushButton(QStringLiteral("Berechnen"), this), 1200);
    units.place(calculateButton_, 214, 7, 50, 14);
    calculateButton_->setDefault(true);
    auto* cancel = withControlId(new QPushButton(QStringLiteral("Abbrechen"), this), 2);
    units.place(cancel, 214, 24, 50, 14);
    cancel->setAutoDefault(false);

    connect(calculateButton_, &QPushButton::clicked, this, [this] { startCalculation(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// ---- user -> calculation ---------------------------------------------------------

ShineDownJob ShineDownDialog::readJob() const {
    ShineDownJob job;
    job.configuration = &configuration_;
    job.doseGroupIndex = doseGroupIndex_;
    const int index = models_->checkedId();
    // Only offered models can be checked; anything else is refused by the check.
    job.model = index >= 0 && index < 4 && kModelChoices[index].offered
                    ? kModelChoices[index].model
                    : CurveModel::Linear;
    job.withCountingError = countingErrorBox_->isChecked() ? 1 : 0;
    job.withReadoutNoise = readoutNoiseBox_->isChecked() ? 1 : 0;
    return job;
}

void ShineDownDialog::startCalculation() {
    if (run_.active()) return;
    ShineDownJob job = readJob();
    if (const CalculationCheck check = checkShineDownJob(job); !check.ok()) {
        dialogs_.inform(this, kCheckCaption, QString::fromStdString(check.message));
        return;
    }
    run_.prepare(QString::fromUtf8(kShineDownTitle));
    job.progress = run_.progress();
    if (adjustJob_) adjustJob_(job);
    calculateButton_->setEnabled(false);
    closeRequested_ = false;
    run_.start(this, [job] { return runShineDown(job) == ShineDownEnd::Finished; });
}

void ShineDownDialog::reject() {
    if (run_.active()) {
        // Close once the worker has seen the cancel and ended.
        closeRequested_ = true;
        run_.requestCancel();
        return;
    }
    QDialog::reject();
}

// ---- calculation -> dialog -------------------------------------------------------

void ShineDownDialog::calculationEnded(CalculationRun::End end) {
    switch (end) {
        case CalculationRun::End::Finished:
            accept();
            dialogs_.inform(parentWidget(), kDoneCaption, kDoneText, MessageIcon::Information);
            return;
        case CalculationRun::End::Failed:
            // Whatever the worker created before it ran out is not a result.
            configuration_.shineDown.release();
            dialogs_.inform(this, kDoneCaption, kOutOfMemoryText);
            break;
        case CalculationRun::End::Stopped:
            break;
    }
    calculateButton_->setEnabled(true);
    if (closeRequested_) {
        closeRequested_ = false;
        QDialog::reject();
    }
}
