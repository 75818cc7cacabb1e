#include "schichtdosis/depth_model_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/number_text.h"
#include "common/user_dialogs.h"
#include "schichtdosis/about_box.h"
#include "schichtdosis/depth_plots.h"
#include "schichtdosis/export_text.h"
#include "schichtdosis/profile_export.h"
#include "schichtdosis/scan_progress_window.h"

namespace {

const QString kCaption = QStringLiteral("Schichtdosis");
const char* const kExportFilter = "Text-Dateien (*.txt)|*.txt||";

// The slider ids and their scales (the depth slider takes the layer's edges).
constexpr int kMuSlider = 1001;
constexpr int kRatioSlider = 1006;
constexpr int kIntervalSlider = 1015;
constexpr int kDepthSlider = 1017;
constexpr int kDepthSliderStart = 100;  // the middle of the layer

std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

QString number(double value, int digits) {
    return QString::fromStdString(formatSignificant(value, digits));
}

FileDialogOptions exportDialogOptions() {
    FileDialogOptions options;
    options.filter = QString::fromUtf8(kExportFilter);
    options.defaultExtension = QStringLiteral("txt");
    options.askOverwrite = true;
    return options;
}

// Shows one of the window's off-screen pictures at its place in the client
// area. A child of its own, so that it lies above the group frame around it
// (the frame's tinted inside would otherwise cover the picture).
class PlotPicture : public QWidget {
public:
    PlotPicture(const QImage& picture, QPoint origin, QSize size, QWidget* parent)
        : QWidget(parent), picture_(picture) {
        setGeometry(QRect(origin, size));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), picture_);
    }

private:
    const QImage& picture_;
};

}  // namespace

DepthModelWindow::DepthModelWindow(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), gridScanPrompt_(promptGridScan) {
    setWindowTitle(kCaption);
    setWindowIcon(programIcon());
    aboutPrompt_ = [](QWidget* owner) {
        AboutBox box(owner);
        box.exec();
    };
    buildControls();
    setInitialState();
    readInputs();
    recompute();
}

DepthModelWindow::~DepthModelWindow() = default;

void DepthModelWindow::buildControls() {
    const DialogUnits units;
    setFixedSize(1200, 810);

    auto label = [&](const QString& caption, int x, int y, int w, int h = 8,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(caption, this);
        l->setAlignment(alignment);
        units.place(l, x, y, w, h);
        return l;
    };
    auto edit = [&](int id, int x, int y, int w = 50) {
        auto* e = withControlId(new QLineEdit(this), id);
        units.place(e, x, y, w, 12);
        e->installEventFilter(this);
        return e;
    };
    auto checkBox = [&](int id, const QString& caption, int x, int y, int w) {
        auto* box = withControlId(new QCheckBox(caption, this), id);
        units.place(box, x, y, w, 10);
        return box;
    };
    auto slider = [&](SliderControl& control, int id, SliderScale scale, int x, int y) {
        control.slider = withControlId(new QSlider(Qt::Horizontal, this), id);
        control.slider->setRange(0, kSliderPositions);
        control.slider->setPageStep(20);
        control.slider->setTickInterval(20);
        control.slider->setTickPosition(QSlider::TicksBelow);
        control.scale = scale;
        units.place(control.slider, x, y, 150, 15);
        connect(control.slider, &QSlider::sliderReleased, this,
                [this, id] { onSliderReleased(id); });
    };
    auto valueText = [&](int id, const QString& templateText, int x, int y, int w = 48) {
        auto* l = withControlId(new QLabel(templateText, this), id);
        units.place(l, x, y, w, 8);
        return l;
    };

    // Frames around the plots, in pixels like the plots themselves.
    auto* depthFrame = new QGroupBox(QStringLiteral("Tiefenverlauf"), this);
    depthFrame->setGeometry(10, 3, 520, 520);
    auto* timeFrame = new QGroupBox(QStringLiteral("OSL-Signal"), this);
    timeFrame->setGeometry(10, 525, 520, 276);
    for (QWidget* frame : {static_cast<QWidget*>(depthFrame), static_cast<QWidget*>(timeFrame)}) {
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    depthView_ = new PlotPicture(depthPicture_, kDepthPlotOrigin,
                                 QSize(kDepthPlotWidth, kDepthPlotHeight), this);
    depthView_->setObjectName(QStringLiteral("depthPlot"));
    timeView_ = new PlotPicture(timePicture_, kTimePlotOrigin,
                                QSize(kTimePlotWidth, kTimePlotHeight), this);
    timeView_->setObjectName(QStringLiteral("timePlot"));

    // "Parameter Tiefenverlauf"
    constexpr int left = 372;   // left column
    constexpr int right = 607;  // right column
    auto* depthGroup = new QGroupBox(QStringLiteral("Parameter Tiefenverlauf"), this);
    units.place(depthGroup, 364, 2, 431, 319);
    depthGroup->lower();

    label(QStringLiteral("Transparenz (Exitinktionskoeffizient [1/mm])"), left, 14, 233);
    slider(muSlider_, kMuSlider, {-2.0, 3.0, true}, left, 24);
    valueText(1002, QStringLiteral("Transparenzwert"), left + 154, 27, 70);
    label(QStringLiteral("Klar"), left + 2, 40, 30);
    label(QStringLiteral("Opak"), left + 118, 40, 30, 8, Qt::AlignRight | Qt::AlignVCenter);
    label(QStringLiteral("Halbwertstiefe [mm]:"), left, 51, 95);
    valueText(1052, QStringLiteral("HWT"), left + 97, 51, 70);
    label(QStringLiteral("Transmission [%/mm]:"), left, 61, 95);
    valueText(1053, QStringLiteral("Transm."), left + 97, 61, 70);

    label(QStringLiteral("Externe Dosisleistung [relativ zu interner Dosisleistung]"), left, 77,
          233);
    slider(ratioSlider_, kRatioSlider, {0.0, 2.0, false}, left, 87);
    valueText(1007, QStringLiteral("DL-Wert"), left + 154, 90, 70);
    label(QStringLiteral("0 %"), left + 2, 103, 30);
    label(QStringLiteral("100 %"), left + 60, 103, 30, 8, Qt::AlignHCenter | Qt::AlignVCenter);
    label(QStringLiteral("200 %"), left + 118, 103, 30, 8, Qt::AlignRight | Qt::AlignVCenter);

    label(QStringLiteral("Auswerteintervall [s]"), left, 119, 233);
    slider(intervalSlider_, kIntervalSlider, {0.0, 5.0, true}, left, 129);
    valueText(1016, QStringLiteral("Dauer"), left + 154, 132, 70);
    label(QStringLiteral("Kurz"), left + 2, 145, 30);
    label(QStringLiteral("Lang"), left + 118, 145, 30, 8, Qt::AlignRight | Qt::AlignVCenter);

    transparencyBox_ =
        checkBox(1046, QStringLiteral("Transparenz-Korr. für OSL-Beitrag"), left, 161, 200);

    label(QStringLiteral("Oberkante [mm]:"), left, 180, 95);
    upperEdgeEdit_ = edit(1003, left + 97, 178);
    label(QStringLiteral("Unterkante [mm]:"), left, 196, 95);
    lowerEdgeEdit_ = edit(1004, left + 97, 194);
    label(QStringLiteral("Skalierung Integrale:"), left, 212, 95);
    integralScalingEdit_ = edit(1032, left + 97, 210);
    label(QStringLiteral("Maximum Plotachse:"), left, 228, 95);
    depthMaximumEdit_ = edit(1031, left + 97, 226);
    automaticDepthBox_ = checkBox(1048, QStringLiteral("Automatisch"), left + 97, 242, 64);
    depthMaximumText_ = valueText(1049, QString(), left + 163, 243, 66);

    label(QStringLiteral("Anzeigen:"), right, 14, 80);
    for (std::size_t c = 0; c < kDepthCurveCount; ++c) {
        const DepthCurveStyle& curve = kDepthCurves[c];
        // The three "Verhältnis" boxes stand indented under the pair they divide.
        const bool ratio = QByteArray(curve.label) == "Verhältnis";
        depthCurveBoxes_[c] =
            checkBox(curve.controlId, QString::fromUtf8(curve.label), right + (ratio ? 10 : 0),
                     25 + static_cast<int>(c) * 11, ratio ? 180 : 190);
        connect(depthCurveBoxes_[c], &QCheckBox::clicked, this, [this] { onCurveClicked(); });
    }

    label(QStringLiteral("Effektives Integral der künstlichen Beta-Dosis:"), left, 266, 228);
    labTotalText_ = valueText(1012, QString(), left + 232, 266, 100);
    label(QStringLiteral("Effektives Integral der natürlichen Beta-Dosisleistung:"), left, 279,
          228);
    naturalTotalText_ = valueText(1018, QString(), left + 232, 279, 100);
    label(QStringLiteral("Verhältnis:"), left, 292, 228);
    ratioText_ = valueText(1019, QString(), left + 232, 292, 100);

    // "Parameter OSL-Signal"
    auto* timeGroup = new QGroupBox(QStringLiteral("Parameter OSL-Signal"), this);
    units.place(timeGroup, 364, 324, 431, 148);
    timeGroup->lower();

    label(QStringLiteral("Tiefe [mm]"), left, 336, 233);
    slider(depthSlider_, kDepthSlider, {0.0, 2.0, false}, left, 346);
    valueText(1039, QStringLiteral("Tiefenwert"), left + 154, 349, 70);
    label(QStringLiteral("Oben"), left + 2, 362, 30);
    label(QStringLiteral("Unten"), left + 118, 362, 30, 8, Qt::AlignRight | Qt::AlignVCenter);
    label(QStringLiteral("Max. Zeitachse:"), left, 380, 95);
    timeAxisEdit_ = edit(1038, left + 97, 378);
    label(QStringLiteral("Max. Intensität:"), left, 396, 95);
    timeMaximumEdit_ = edit(1037, left + 97, 394);
    automaticTimeBox_ = checkBox(1050, QStringLiteral("Automatisch"), left + 97, 410, 64);
    timeMaximumText_ = valueText(1051, QString(), left + 163, 411, 66);

    for (std::size_t c = 0; c < kTimeCurveCount; ++c) {
        const TimeCurveStyle& curve = kTimeCurves[c];
        timeCurveBoxes_[c] = checkBox(curve.controlId, QString::fromUtf8(curve.label), right,
                                      336 + static_cast<int>(c) * 11, 190);
        connect(timeCurveBoxes_[c], &QCheckBox::clicked, this, [this] { onCurveClicked(); });
    }
    auto* single =
        withControlId(new QRadioButton(QStringLiteral("Einfach exponentiell"), this), 1044);
    units.place(single, right, 385, 120, 10);
    single->setChecked(true);
    auto* twofold =
        withControlId(new QRadioButton(QStringLiteral("Zweifach exponentiell"), this), 1045);
    units.place(twofold, right, 396, 120, 10);
    twofold->setEnabled(false);
    label(QStringLiteral("Rate1 [%/s]"), right, 413, 60);
    rate1Edit_ = edit(1040, right + 62, 411);
    auto* rate2Label = label(QStringLiteral("Rate 2 [%/s]"), right, 429, 60);
    rate2Label->setEnabled(false);
    rate2Edit_ = edit(1041, right + 62, 427);
    rate2Edit_->setEnabled(false);

    label(QStringLiteral("Jede"), left, 451, 20);
    summationStepEdit_ = edit(1047, left + 21, 449, 24);
    label(QStringLiteral(". Ausleuchtkruve zur Summenbildung verwenden"), left + 47, 451, 240);

    connect(transparencyBox_, &QCheckBox::clicked, this, [this] { onCurveClicked(); });
    connect(automaticDepthBox_, &QCheckBox::clicked, this, [this] { onAutomaticDepthClicked(); });
    connect(automaticTimeBox_, &QCheckBox::clicked, this, [this] { onAutomaticTimeClicked(); });

    // Buttons
    auto button = [&](int id, const QString& caption, int x) {
        auto* b = withControlId(new QPushButton(caption, this), id);
        units.place(b, x, 478, 66, 14);
        return b;
    };
    QPushButton* recalculate = button(1000, QStringLiteral("Neu berechnen"), 372);
    recalculate->setDefault(true);
    QPushButton* exportButton = button(1008, QStringLiteral("Exportieren"), 444);
    QPushButton* scanButton = button(1009, QStringLiteral("t-Scan"), 516);
    QPushButton* quit = button(1, QStringLiteral("Beenden"), 729);
    // Clicking moves the focus away from an edit, whose focus loss recomputes;
    // Return in an edit presses this default button without moving the focus,
    // so it recomputes as well.
    connect(recalculate, &QPushButton::clicked, this, [this] {
        readInputs();
        recompute();
    });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportProfile(); });
    connect(scanButton, &QPushButton::clicked, this, [this] { scanParameters(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);

    // Where the system menu would hold it: the context menu, and F1.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    aboutAction_ = new QAction(QStringLiteral("Inf&o über Schichtdosis..."), this);
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(aboutAction_);
    connect(aboutAction_, &QAction::triggered, this, [this] { showAbout(); });
}

void DepthModelWindow::setInitialState() {
    upperEdgeEdit_->setText(QStringLiteral("0.000"));
    lowerEdgeEdit_->setText(QStringLiteral("2.000"));
    depthMaximumEdit_->setText(QStringLiteral("1.5"));
    integralScalingEdit_->setText(QStringLiteral("0.005"));
    timeMaximumEdit_->setText(QStringLiteral("0.1"));
    timeAxisEdit_->setText(QStringLiteral("600.0"));
    rate1Edit_->setText(QStringLiteral("0.05"));
    rate2Edit_->setText(QStringLiteral("0.01"));
    summationStepEdit_->setText(QStringLiteral("10"));

    muSlider_.slider->setValue(sliderPosition(muSlider_.scale, 10.0f));
    ratioSlider_.slider->setValue(sliderPosition(ratioSlider_.scale, 0.0f));
    intervalSlider_.slider->setValue(sliderPosition(intervalSlider_.scale, 100.0f));
    depthSlider_.slider->setValue(kDepthSliderStart);

    automaticDepthBox_->setChecked(true);
    automaticTimeBox_->setChecked(true);
    depthMaximumEdit_->setEnabled(false);
    timeMaximumEdit_->setEnabled(false);
    transparencyBox_->setChecked(false);
    for (QCheckBox* box : depthCurveBoxes_) box->setChecked(false);
    for (QCheckBox* box : timeCurveBoxes_) box->setChecked(false);
}

SliderScale DepthModelWindow::depthSliderScale() const {
    return {parseNumber(text(upperEdgeEdit_)), parseNumber(text(lowerEdgeEdit_)), false};
}

float DepthModelWindow::sliderReading(int sliderId) const {
    switch (sliderId) {
        case kMuSlider:
            return sliderValue(muSlider_.scale, muSlider_.slider->value());
        case kRatioSlider:
            return sliderValue(ratioSlider_.scale, ratioSlider_.slider->value());
        case kIntervalSlider:
            return sliderValue(intervalSlider_.scale, intervalSlider_.slider->value());
        case kDepthSlider:
            return sliderValue(depthSliderScale(), depthSlider_.slider->value());
    }
    return 0.0f;
}

void DepthModelWindow::readInputs() {
    DepthModelParameters& p = parameters_;
    p.upperEdge = static_cast<float>(parseNumber(text(upperEdgeEdit_)));
    p.lowerEdge = static_cast<float>(parseNumber(text(lowerEdgeEdit_)));
    depthPlotMaximum_ = static_cast<float>(parseNumber(text(depthMaximumEdit_)));
    p.integralScaling = static_cast<float>(parseNumber(text(integralScalingEdit_)));
    timePlotMaximum_ = static_cast<float>(parseNumber(text(timeMaximumEdit_)));
    p.timeAxisMaximum = static_cast<float>(parseNumber(text(timeAxisEdit_)));
    p.rate1 = static_cast<float>(parseNumber(text(rate1Edit_)));
    // Rate 2 belongs to the double-exponential model, which is not offered.
    p.summationStep = parseInteger(text(summationStepEdit_));

    automaticDepthMaximum_ = automaticDepthBox_->isChecked();
    automaticTimeMaximum_ = automaticTimeBox_->isChecked();
    p.transparencyCorrection = transparencyBox_->isChecked();
    for (std::size_t c = 0; c < kDepthCurveCount; ++c) {
        depthCurvesShown_[c] = depthCurveBoxes_[c]->isChecked();
    }
    for (std::size_t c = 0; c < kTimeCurveCount; ++c) {
        timeCurvesShown_[c] = timeCurveBoxes_[c]->isChecked();
    }
    p.singleCurveRequested = timeCurvesShown_[kSingleTimeCurve];
    p.summedCurvesRequested = false;
    for (std::size_t c = 0; c < kTimeCurveCount; ++c) {
        if (c != kSingleTimeCurve && timeCurvesShown_[c]) p.summedCurvesRequested = true;
    }

    p.extinctionCoefficient = sliderReading(kMuSlider);
    p.externalDoseRateRatio = sliderReading(kRatioSlider);
    p.evaluationInterval = sliderReading(kIntervalSlider);
    p.selectedDepth = sliderReading(kDepthSlider);
}

bool DepthModelWindow::refuseSummationStep() {
    if (!parameters_.summedCurvesRequested || parameters_.summationStep >= 1) return false;
    dialogs_.inform(this, kCaption, QString::fromUtf8(kSummationStepMessage));
    return true;
}

void DepthModelWindow::recompute() {
    if (busy_) return;
    busy_ = true;
    // A step below 1 sums no depth: the summed curves stay 0 until it is mended.
    refuseSummationStep();
    model_.compute(parameters_);
    draw();
    busy_ = false;
}

void DepthModelWindow::draw() {
    if (automaticDepthMaximum_) {
        depthPlotMaximum_ = automaticDepthMaximum(model_, depthCurvesShown_, depthPlotMaximum_);
        depthMaximumText_->setText(QStringLiteral("(") + number(depthPlotMaximum_, 4) +
                                   QStringLiteral(")"));
    }
    if (automaticTimeMaximum_) {
        timePlotMaximum_ = automaticTimeMaximum(model_, timeCurvesShown_, timePlotMaximum_);
        timeMaximumText_->setText(QStringLiteral("(") + number(timePlotMaximum_, 4) +
                                  QStringLiteral(")"));
    }
    depthPicture_ = drawDepthPlot(model_, depthCurvesShown_, depthPlotMaximum_,
                                  parameters_.upperEdge, parameters_.lowerEdge);
    timePicture_ =
        drawTimePlot(model_, timeCurvesShown_, timePlotMaximum_, parameters_.timeAxisMaximum);

    labTotalText_->setText(number(model_.totalEffectiveLabDose(), 6));
    naturalTotalText_->setText(number(model_.totalEffectiveNaturalDoseRate(), 6));
    ratioText_->setText(number(model_.totalRatio(), 6));
    depthView_->update();
    timeView_->update();
}

void DepthModelWindow::writeSliderText(int sliderId) {
    const float value = sliderReading(sliderId);
    auto set = [this](int id, double shown) {
        if (auto* l = findControl<QLabel>(this, id)) l->setText(number(shown, 4));
    };
    switch (sliderId) {
        case kMuSlider:
            set(1002, value);
            set(1052, halfValueDepth(value));
            set(1053, transmissionPerMillimetre(value));
            break;
        case kRatioSlider:
            set(1007, value);
            break;
        case kIntervalSlider:
            set(1016, value);
            break;
        case kDepthSlider:
            set(1039, value);
            break;
    }
}

void DepthModelWindow::onSliderReleased(int sliderId) {
    writeSliderText(sliderId);
    readInputs();
    recompute();
}

void DepthModelWindow::onCurveClicked() {
    readInputs();
    recompute();
    update();
}

void DepthModelWindow::onAutomaticDepthClicked() {
    readInputs();
    depthMaximumEdit_->setEnabled(!automaticDepthBox_->isChecked());
    draw();
    update();
}

void DepthModelWindow::onAutomaticTimeClicked() {
    readInputs();
    timeMaximumEdit_->setEnabled(!automaticTimeBox_->isChecked());
    draw();
    update();
}

bool DepthModelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(watched) != nullptr) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A context menu or another window taking the focus is no end of typing.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !busy_) {
            readInputs();
            recompute();
            update();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DepthModelWindow::exportProfile() {
    const QString path = askSaveFileName(dialogs_, this, exportDialogOptions());
    if (path.isEmpty()) return;
    if (!writeProfileExport(path.toStdString(), model_, profileHeaderOf(model_))) {
        dialogs_.inform(this, kCaption, QString::fromUtf8(kSaveProblemMessage));
    }
}

void DepthModelWindow::scanParameters() {
    readInputs();
    if (refuseSummationStep()) return;

    const GridScanSettings grid = gridScanPrompt_(this);
    const struct {
        const char* frame;
        const GridAxis& axis;
    } axes[] = {{"Transparenz (Ex. [1/mm])", grid.muAxis}, {"Auswertezeit [s]", grid.timeAxis}};
    for (const auto& [frame, axis] : axes) {
        const GridAxisError error = checkGridAxis(axis);
        if (error != GridAxisError::None) {
            dialogs_.inform(this, kCaption,
                            QString::fromUtf8(frame) + QStringLiteral(": ") +
                                QString::fromStdString(gridAxisErrorText(error)));
            return;
        }
    }

    const QString path = askSaveFileName(dialogs_, this, exportDialogOptions());
    if (path.isEmpty()) return;
    ExportFileWriter writer;
    if (!writer.open(path.toStdString())) {
        dialogs_.inform(this, kCaption, QString::fromUtf8(kSaveProblemMessage));
        return;
    }

    ScanProgressWindow progress(this);
    progress.show();
    progress.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ScanCallbacks callbacks;
    callbacks.writeLine = [&writer](std::string_view line) { return writer.writeLine(line); };
    callbacks.progress = [&progress](int line, const std::string& lineText) {
        progress.setLine(line, QString::fromStdString(lineText));
        // Keep the window alive on screen once per pass of the outer loop.
        if (line == 2) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const bool written =
        runParameterScan(model_, parameters_, grid.muAxis, grid.timeAxis, callbacks) &&
        writer.commit();
    // The window shows the state of its own inputs again, so that an export
    // after the scan writes what the plots show.
    model_.compute(parameters_);
    if (!written) {
        progress.close();
        dialogs_.inform(this, kCaption, QString::fromUtf8(kSaveProblemMessage));
        return;
    }
    dialogs_.inform(this, kCaption, QStringLiteral("Berechnung beendet"), MessageIcon::Information);
    progress.close();
}

void DepthModelWindow::showAbout() {
    if (aboutPrompt_) aboutPrompt_(this);
}
