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
#include <algorithm>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/number_text.h"
#include "common/screen_fit.h"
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
// The controls remembered across runs.
constexpr int kRememberedEdits[] = {1003, 1004, 1031, 1032, 1037, 1038, 1040, 1041, 1047};
constexpr int kRememberedSliders[] = {kMuSlider, kRatioSlider, kIntervalSlider, kDepthSlider};

std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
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

DepthModelWindow::DepthModelWindow(UserDialogs& dialogs, SettingsStore* memory, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), memory_(memory), gridScanPrompt_(promptGridScan) {
    setWindowTitle(kCaption);
    setWindowIcon(programIcon());
    aboutPrompt_ = [](QWidget* owner) {
        AboutBox box(owner);
        box.exec();
    };
    buildControls();
    setInitialState();
    if (recallRememberedControls()) {
        // The sliders stand where they were left: their values say more than
        // the template texts.
        for (SliderControl* control :
             {&muSlider_, &ratioSlider_, &intervalSlider_, &depthSlider_}) {
            control->textWritten = true;
        }
        // A step remembered as it was typed is named in the time plot; a
        // message before the window is even shown would only puzzle.
        if (const std::string step = text(summationStepEdit_); !summationStepFault(step).empty()) {
            warnedSummationStep_ = step;
        }
    }
    readInputs();
    recompute();
}

DepthModelWindow::~DepthModelWindow() = default;

void DepthModelWindow::buildControls() {
    const DialogUnits units;
    clientArea_ = new QWidget;
    clientArea_->setObjectName(QStringLiteral("clientArea"));
    clientArea_->setFixedSize(kClientSize);
    QWidget* const area = clientArea_;

    auto label = [&](const QString& caption, int x, int y, int w, int h = 8,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(caption, area);
        l->setAlignment(alignment);
        units.place(l, x, y, w, h);
        return l;
    };
    auto edit = [&](int id, int x, int y, int w = 50) {
        auto* e = withControlId(new QLineEdit(area), id);
        units.place(e, x, y, w, 12);
        e->installEventFilter(this);
        return e;
    };
    auto checkBox = [&](int id, const QString& caption, int x, int y, int w) {
        auto* box = withControlId(new QCheckBox(caption, area), id);
        units.place(box, x, y, w, 10);
        return box;
    };
    auto slider = [&](SliderControl& control, int id, SliderScale scale, int x, int y) {
        control.slider = withControlId(new QSlider(Qt::Horizontal, area), id);
        control.slider->setRange(0, kSliderPositions);
        control.slider->setPageStep(20);
        control.slider->setTickInterval(20);
        control.slider->setTickPosition(QSlider::TicksBelow);
        control.scale = scale;
        units.place(control.slider, x, y, 150, 15);
        // Every new position counts, however it was reached (dragging,
        // keys, wheel, a click in the groove); a release without a move
        // still writes the value texts.
        connect(control.slider, &QSlider::valueChanged, this, [this, id] { onSliderChanged(id); });
        connect(control.slider, &QSlider::sliderReleased, this,
                [this, id] { onSliderChanged(id); });
    };
    auto valueText = [&](int id, const QString& templateText, int x, int y, int w = 48) {
        auto* l = withControlId(new QLabel(templateText, area), id);
        units.place(l, x, y, w, 8);
        if (!templateText.isEmpty()) valueTemplates_.emplace_back(l, templateText);
        return l;
    };

    // Frames around the plots, in pixels like the plots themselves.
    auto* depthFrame = new QGroupBox(QStringLiteral("Tiefenverlauf"), area);
    depthFrame->setGeometry(10, 3, 520, 520);
    auto* timeFrame = new QGroupBox(QStringLiteral("OSL-Signal"), area);
    timeFrame->setGeometry(10, 525, 520, 276);
    for (QWidget* frame : {static_cast<QWidget*>(depthFrame), static_cast<QWidget*>(timeFrame)}) {
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    depthView_ = new PlotPicture(depthPicture_, kDepthPlotOrigin,
                                 QSize(kDepthPlotWidth, kDepthPlotHeight), area);
    depthView_->setObjectName(QStringLiteral("depthPlot"));
    timeView_ = new PlotPicture(timePicture_, kTimePlotOrigin,
                                QSize(kTimePlotWidth, kTimePlotHeight), area);
    timeView_->setObjectName(QStringLiteral("timePlot"));

    // "Parameter Tiefenverlauf"
    constexpr int left = 372;   // left column
    constexpr int right = 607;  // right column
    auto* depthGroup = new QGroupBox(QStringLiteral("Parameter Tiefenverlauf"), area);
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
    resultNoteText_ = label(QString(), left, 305, 420);
    resultNoteText_->setObjectName(QStringLiteral("resultNote"));

    // "Parameter OSL-Signal"
    auto* timeGroup = new QGroupBox(QStringLiteral("Parameter OSL-Signal"), area);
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
        withControlId(new QRadioButton(QStringLiteral("Einfach exponentiell"), area), 1044);
    units.place(single, right, 385, 120, 10);
    single->setChecked(true);
    auto* twofold =
        withControlId(new QRadioButton(QStringLiteral("Zweifach exponentiell"), area), 1045);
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
        auto* b = withControlId(new QPushButton(caption, area), id);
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
    resetAction_ = new QAction(QStringLiteral("Startwerte wiederherstellen"), this);
    addAction(resetAction_);
    connect(resetAction_, &QAction::triggered, this, [this] { resetToInitialState(); });

    // On a screen smaller than the client area the page scrolls, and the
    // sliders take the wheel only when they have the focus.
    new ScreenFit(*this, clientArea_);
}

void DepthModelWindow::setInitialState() {
    fillingControls_ = true;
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
    fillingControls_ = false;
}

RememberedControls DepthModelWindow::controlsToRemember() const {
    RememberedControls controls;
    for (const int id : kRememberedEdits) {
        controls.texts.emplace_back(id, text(findControl<QLineEdit>(clientArea_, id)));
    }
    for (const int id : kRememberedSliders) {
        controls.positions.emplace_back(id, findControl<QSlider>(clientArea_, id)->value());
    }
    for (const QCheckBox* box : clientArea_->findChildren<QCheckBox*>()) {
        controls.checks.emplace_back(box->objectName().toInt(), box->isChecked());
    }
    return controls;
}

bool DepthModelWindow::recallRememberedControls() {
    if (memory_ == nullptr) return false;
    std::vector<int> checkIds;
    for (const QCheckBox* box : clientArea_->findChildren<QCheckBox*>()) {
        checkIds.push_back(box->objectName().toInt());
    }
    const RememberedControls recalled =
        ::recallControls(*memory_, {std::begin(kRememberedEdits), std::end(kRememberedEdits)},
                         {std::begin(kRememberedSliders), std::end(kRememberedSliders)}, checkIds);
    if (recalled.texts.empty() && recalled.positions.empty() && recalled.checks.empty()) {
        return false;
    }
    fillingControls_ = true;
    for (const auto& [id, typed] : recalled.texts) {
        findControl<QLineEdit>(clientArea_, id)->setText(QString::fromStdString(typed));
    }
    for (const auto& [id, position] : recalled.positions) {
        findControl<QSlider>(clientArea_, id)->setValue(position);
    }
    for (const auto& [id, checked] : recalled.checks) {
        findControl<QCheckBox>(clientArea_, id)->setChecked(checked);
    }
    depthMaximumEdit_->setEnabled(!automaticDepthBox_->isChecked());
    timeMaximumEdit_->setEnabled(!automaticTimeBox_->isChecked());
    fillingControls_ = false;
    return true;
}

void DepthModelWindow::resetToInitialState() {
    setInitialState();
    for (SliderControl* control : {&muSlider_, &ratioSlider_, &intervalSlider_, &depthSlider_}) {
        control->textWritten = false;
    }
    for (const auto& [label, templateText] : valueTemplates_) label->setText(templateText);
    warnedSummationStep_.reset();
    readInputs();
    recompute();
    update();
}

void DepthModelWindow::done(int result) {
    if (memory_ != nullptr) rememberControls(*memory_, controlsToRemember());
    QDialog::done(result);
}

SliderScale DepthModelWindow::depthSliderScale() const {
    return {typedFloat(text(upperEdgeEdit_)), typedFloat(text(lowerEdgeEdit_)), false};
}

DepthModelWindow::SliderControl& DepthModelWindow::sliderControl(int sliderId) {
    switch (sliderId) {
        case kMuSlider:
            return muSlider_;
        case kRatioSlider:
            return ratioSlider_;
        case kIntervalSlider:
            return intervalSlider_;
    }
    return depthSlider_;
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
    p.upperEdge = typedFloat(text(upperEdgeEdit_));
    p.lowerEdge = typedFloat(text(lowerEdgeEdit_));
    depthPlotMaximum_ = typedFloat(text(depthMaximumEdit_));
    p.integralScaling = typedFloat(text(integralScalingEdit_));
    timePlotMaximum_ = typedFloat(text(timeMaximumEdit_));
    p.timeAxisMaximum = typedFloat(text(timeAxisEdit_));
    p.rate1 = typedFloat(text(rate1Edit_));
    // Rate 2 belongs to the double-exponential model, which is not offered.
    // A step that is no whole number sums nothing (and is named, see draw()).
    p.summationStep = typedInteger(text(summationStepEdit_)).value_or(0);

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

bool DepthModelWindow::refuseSummationStep(bool always) {
    const std::string typed = text(summationStepEdit_);
    const std::string fault = summationStepFault(typed);
    if (fault.empty()) warnedSummationStep_.reset();
    if (!parameters_.summedCurvesRequested || fault.empty()) return false;
    if (always || warnedSummationStep_ != typed) {
        warnedSummationStep_ = typed;
        dialogs_.inform(this, kCaption, QString::fromStdString(fault));
    }
    return true;
}

WindowFaults DepthModelWindow::currentFaults() const {
    const WindowFieldTexts texts{text(upperEdgeEdit_),    text(lowerEdgeEdit_),
                                 text(depthMaximumEdit_), text(integralScalingEdit_),
                                 text(timeMaximumEdit_),  text(timeAxisEdit_),
                                 text(rate1Edit_),        text(summationStepEdit_)};
    return windowFaults(texts, depthPlotMaximum_, timePlotMaximum_, depthCurvesShown_,
                        timeCurvesShown_);
}

void DepthModelWindow::recompute() {
    if (busy_) return;
    busy_ = true;
    // An unusable step sums no depth: the summed curves stay 0 until it is mended.
    refuseSummationStep(false);
    model_.compute(parameters_);
    draw();
    busy_ = false;
}

void DepthModelWindow::draw() {
    // The automatic maximum in parentheses; nothing while the field's value counts.
    auto automaticText = [](float maximum) {
        return QStringLiteral("(") + QString::fromStdString(resultText(maximum, 4)) +
               QStringLiteral(")");
    };
    // Curves that would be meaningless are neither drawn nor counted in the
    // automatic maxima; which they are does not depend on the maxima.
    WindowFaults faults = currentFaults();
    DepthCurveSelection drawnDepth = depthCurvesShown_;
    for (std::size_t c = 0; c < kDepthCurveCount; ++c) drawnDepth[c] &= !faults.depthLeftOut[c];
    TimeCurveSelection drawnTime = timeCurvesShown_;
    for (std::size_t c = 0; c < kTimeCurveCount; ++c) drawnTime[c] &= !faults.timeLeftOut[c];

    if (automaticDepthMaximum_) {
        depthPlotMaximum_ = automaticDepthMaximum(model_, drawnDepth, depthPlotMaximum_);
        depthMaximumText_->setText(automaticText(depthPlotMaximum_));
    } else {
        depthMaximumText_->clear();
    }
    if (automaticTimeMaximum_) {
        timePlotMaximum_ = automaticTimeMaximum(model_, drawnTime, timePlotMaximum_);
        timeMaximumText_->setText(automaticText(timePlotMaximum_));
    } else {
        timeMaximumText_->clear();
    }
    faults = currentFaults();  // with the maxima now in use

    auto blank = [](int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(plotBackground());
        return picture;
    };
    depthPlotNote_ = QString::fromStdString(faults.depthPlot);
    depthCurvesNote_ = QString::fromStdString(faults.depthCurves);
    if (depthPlotNote_.isEmpty()) {
        depthPicture_ = drawDepthPlot(model_, drawnDepth, depthPlotMaximum_, parameters_.upperEdge,
                                      parameters_.lowerEdge);
        if (!depthCurvesNote_.isEmpty()) drawPlotFootnote(depthPicture_, depthCurvesNote_);
    } else {
        depthPicture_ = blank(kDepthPlotWidth, kDepthPlotHeight);
        drawPlotNote(depthPicture_, depthPlotNote_);
    }
    timePlotNote_ = QString::fromStdString(faults.timePlot);
    timeCurvesNote_ = QString::fromStdString(faults.timeCurves);
    if (timePlotNote_.isEmpty()) {
        timePicture_ =
            drawTimePlot(model_, drawnTime, timePlotMaximum_, parameters_.timeAxisMaximum);
        if (!timeCurvesNote_.isEmpty()) drawPlotFootnote(timePicture_, timeCurvesNote_);
    } else {
        timePicture_ = blank(kTimePlotWidth, kTimePlotHeight);
        drawPlotNote(timePicture_, timePlotNote_);
    }

    // Totals of an impossible layer or of no read-out mean nothing.
    resultNote_ = QString::fromStdString(faults.results);
    resultNoteText_->setText(resultNote_);
    if (resultNote_.isEmpty()) {
        labTotalText_->setText(
            QString::fromStdString(resultText(model_.totalEffectiveLabDose(), 6)));
        naturalTotalText_->setText(
            QString::fromStdString(resultText(model_.totalEffectiveNaturalDoseRate(), 6)));
        ratioText_->setText(QString::fromStdString(resultText(model_.totalRatio(), 6)));
    } else {
        for (QLabel* total : {labTotalText_, naturalTotalText_, ratioText_}) {
            total->setText(QStringLiteral("nicht bestimmbar"));
        }
    }
    writeSliderTexts();
    depthView_->update();
    timeView_->update();
}

// The value texts of the sliders moved so far show the values the model was
// computed with; the depth's value also follows the edges of the layer.
void DepthModelWindow::writeSliderTexts() {
    auto set = [this](int id, double shown) {
        if (auto* l = findControl<QLabel>(clientArea_, id)) {
            l->setText(QString::fromStdString(readableNumber(shown, 4)));
        }
    };
    const DepthModelParameters& p = parameters_;
    if (muSlider_.textWritten) {
        set(1002, p.extinctionCoefficient);
        set(1052, halfValueDepth(p.extinctionCoefficient));
        // The label says per cent per millimetre; the model's transmission is a fraction.
        set(1053, 100.0 * transmissionPerMillimetre(p.extinctionCoefficient));
    }
    if (ratioSlider_.textWritten) set(1007, p.externalDoseRateRatio);
    if (intervalSlider_.textWritten) set(1016, p.evaluationInterval);
    if (depthSlider_.textWritten) set(1039, p.selectedDepth);
}

void DepthModelWindow::onSliderChanged(int sliderId) {
    if (fillingControls_) return;
    sliderControl(sliderId).textWritten = true;
    readInputs();
    recompute();
}

void DepthModelWindow::onCurveClicked() {
    readInputs();
    recompute();
    update();
}

void DepthModelWindow::onAutomaticDepthClicked() {
    depthMaximumEdit_->setEnabled(!automaticDepthBox_->isChecked());
    readInputs();
    recompute();
    update();
}

void DepthModelWindow::onAutomaticTimeClicked() {
    timeMaximumEdit_->setEnabled(!automaticTimeBox_->isChecked());
    readInputs();
    recompute();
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
    // A cell that would be no number is refused with its cause, never written
    // as "nan"; the field at fault as the window names it comes first.
    std::string problem = currentFaults().results;
    problem = problem.empty() ? profileExportProblem(model_) : kProfileNotExported + problem;
    if (!problem.empty()) {
        dialogs_.inform(this, kCaption, QString::fromStdString(problem));
        return;
    }
    const QString path = askSaveFileName(dialogs_, this, exportDialogOptions());
    if (path.isEmpty()) return;
    if (!writeProfileExport(path.toStdString(), model_, profileHeaderOf(model_))) {
        dialogs_.inform(this, kCaption, QString::fromUtf8(kSaveProblemMessage));
    }
}

void DepthModelWindow::scanParameters() {
    readInputs();
    if (refuseSummationStep(true)) return;
    if (const std::string fault = currentFaults().results; !fault.empty()) {
        dialogs_.inform(this, kCaption,
                        QStringLiteral("Das Werte-Raster wird nicht berechnet: ") +
                            QString::fromStdString(fault));
        return;
    }

    const GridScanSettings grid = gridScanPrompt_(this, dialogs_);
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
    std::string undefined;
    const bool written =
        runParameterScan(model_, parameters_, grid.muAxis, grid.timeAxis, callbacks, &undefined) &&
        writer.commit();
    // The window shows the state of its own inputs again, so that an export
    // after the scan writes what the plots show.
    model_.compute(parameters_);
    if (!written) {
        progress.close();
        dialogs_.inform(this, kCaption,
                        undefined.empty() ? QString::fromUtf8(kSaveProblemMessage)
                                          : QString::fromStdString(undefined));
        return;
    }
    dialogs_.inform(this, kCaption, QStringLiteral("Berechnung beendet"), MessageIcon::Information);
    progress.close();
}

void DepthModelWindow::showAbout() {
    if (aboutPrompt_) aboutPrompt_(this);
}
