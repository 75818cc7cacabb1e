/*
 * Runs the evaluation dialog of a growth evaluation. It shows six map panels with a map list over
 * each, a histogram plot with its moment and Gauss-fit texts, ROI switches, trace-back bounds and
 * filter fields. Each edited control writes its value into the EvaluationSession and then calls
 * showHistogram. showHistogram draws the plot into an offscreen image and ends in showPanels,
 * which renders a panel again only when that panel's stamp has changed. A transparent Canvas
 * paints the stored pictures. While code itself writes to controls, a FillingGuard sets filling_,
 * and the change handlers return at once so that these writes are not sent back into the session.
 */
#include "lumikarten/eval/evaluation_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <span>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/filling_guard.h"
#include "common/number_text.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "common/wait_window.h"
#include "lumikarten/eval/evaluation_panels.h"
#include "lumikarten/eval/histogram_plot.h"
#include "lumikarten/eval/pixel_info_panel.h"
#include "lumikarten/eval/t_test_window.h"
#include "lumikarten/opener/window_opener.h"

namespace {

const QString kCaption = QStringLiteral("Lumikarten - Auswertung");
// Asked in done() when the session reports that closing would lose the ROIs.
const QString kRoisLostQuestion = QStringLiteral(
    "Die ROIs wurden seit dem letzten Speichern geändert und gehen beim Schließen verloren.\n"
    "Fenster trotzdem schließen?");

constexpr int kCloseButton = 1;
// One list id per panel, in panel order. If kPanelCount grows, the missing entries are
// zero-initialised; if it shrinks, the extra initialisers fail to compile.
constexpr int kPanelListIds[EvaluationSession::kPanelCount] = {1168, 1169, 1170,
                                                               1171, 1172, 1173};
// Registered through addText, so setStaticText can reach the summary line under the plot by this
// id.
constexpr int kSummaryText = 1176;

// The plot's picture covers this part of the window: the bars above the
// origin, the axis labels below it.
const QRect kPlotArea(0, kHistogramOrigin.y() - EvaluationSession::kPlotHeight - 10, 545, 240);

// Up and down arrows without an edit field. The upper arrow steps by -1, the
// lower one by +1.
class SpinButtons : public QWidget {
public:
    // The zero margins and spacing, together with the expanding size policy, let the two arrows
    // split the height given later by setGeometry. The object names "up" and "down" let each arrow
    // be found by name.
    SpinButtons(int id, QWidget* parent, std::function<void(int)> stepped) : QWidget(parent) {
        withControlId(this, id);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Taking -1 first puts the up arrow on top of the layout.
        for (const int step : {-1, +1}) {
            auto* arrow = new QToolButton(this);
            arrow->setObjectName(step < 0 ? QStringLiteral("up") : QStringLiteral("down"));
            arrow->setArrowType(step < 0 ? Qt::UpArrow : Qt::DownArrow);
            arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            // The lambda copies stepped and step, so each arrow keeps its own step after the loop
            // has ended.
            connect(arrow, &QToolButton::clicked, this, [stepped, step] { stepped(step); });
            layout->addWidget(arrow);
        }
    }
};

// QString::fromStdString reads the bytes as UTF-8, so the session's texts keep their umlauts.
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The progress window without cancel button around the filter and the Gauss
// fit: opened and painted before the computation, closed after it, but only
// for work that took longer than 300 ms the last time (NoticePacer); the
// busy cursor shows for all of it.
class EvaluationWindow::WaitNotice : public BusyNotice {
public:
    explicit WaitNotice(QWidget* owner) : owner_(owner) {}
    // The clock and the busy cursor start before the pacer is asked, so both cover the work
    // whether or not a window appears. The title is kept so end() can report the time under the
    // same name. Each begin pushes one override cursor and must be matched by exactly one end,
    // which pops it.
    void begin(const std::string& title) override {
        title_ = title;
        clock_.start();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (!pacer_.shows(title)) return;
        window_ = std::make_unique<WaitWindow>(fromUtf8(title), QString(), true, owner_);
        window_->openWindow();
        // Painted at once, because the computation that follows blocks the event loop and the
        // window would otherwise stay blank.
        window_->paintNow();
    }
    void end() override {
        // The nanoseconds become seconds for the pacer; for example 450000000 ns × 1e-9 = 0.45 s,
        // which the pacer uses to decide for the next begin with this title.
        pacer_.ran(title_, static_cast<double>(clock_.nsecsElapsed()) * 1e-9);
        QGuiApplication::restoreOverrideCursor();
        // window_ is null when the pacer chose not to show anything.
        if (window_) window_->closeWindow();
        window_.reset();
    }

private:
    QWidget* owner_;
    NoticePacer pacer_;
    std::string title_;
    QElapsedTimer clock_;
    // Exists only between begin and end, and only when the pacer chose to show it.
    std::unique_ptr<WaitWindow> window_;
};

// The pictures of the client area: the six panels and the histogram plot,
// above the group frames and below the controls. Clicks pass through it to
// the window.
class EvaluationWindow::Canvas : public QWidget {
public:
    // A child of the window, so it is deleted with it and the window_ reference cannot dangle.
    explicit Canvas(EvaluationWindow& window) : QWidget(&window), window_(window) {
        setObjectName(QStringLiteral("canvas"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Renders nothing itself: it only copies the pictures that showPanels and showHistogram
    // prepared, each at its place in the window.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int k = 0; k < EvaluationSession::kPanelCount; ++k)
            painter.drawImage(panelRect(k).topLeft(), window_.panelPictures_[std::size_t(k)]);
        painter.drawImage(kPlotArea.topLeft(), window_.plotPicture_);
    }

private:
    EvaluationWindow& window_;
};

EvaluationWindow::EvaluationWindow(Configuration& configuration, GrowthEvaluation& evaluation,
                                   WindowOpener& opener, QWidget* parent)
    : QDialog(parent),
      configuration_(configuration),
      evaluation_(evaluation),
      opener_(opener),
      dialogs_(opener.dialogs()),
      notice_(std::make_unique<WaitNotice>(this)) {
    setWindowTitle(kCaption);
    // The session gets a raw pointer to notice_, which the window owns; notice_ is created in the
    // initialiser list, so it already exists here.
    session_ = std::make_unique<EvaluationSession>(configuration_, evaluation_, notice_.get());
    buildControls();
    // Called after buildControls, so every control built there already exists when the children
    // are adopted.
    ScreenFit::adoptChildren(*this);  // a scrolling client area on small screens
    fillControls();
    // The first showHistogram also renders all panels through showPanels, so the window opens with
    // every picture filled in.
    showHistogram();
}

// Defined here rather than in the header because the unique_ptr members need WaitNotice and Canvas
// to be complete types where they are destroyed.
EvaluationWindow::~EvaluationWindow() = default;

const QImage& EvaluationWindow::panelPicture(int panel) const {
    // panel must lie in 0..kPanelCount-1; the index is not checked here.
    return panelPictures_[static_cast<std::size_t>(panel)];
}

// ---- building the controls ---------------------------------------------------------

QGroupBox* EvaluationWindow::addGroup(const QString& caption, int x, int y, int w, int h) {
    // Transparent for the mouse, so presses on a frame's area reach the window's mouse handlers.
    auto* box = new QGroupBox(caption, this);
    box->setGeometry(x, y, w, h);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

QLabel* EvaluationWindow::addLabel(const QString& caption, int x, int y, int w) {
    auto* l = new QLabel(caption, this);
    l->setGeometry(x, y, w, 18);
    return l;
}

QLineEdit* EvaluationWindow::addEdit(int id, int x, int y, int w) {
    // withControlId attaches the numeric id to the control; every edit is 22 px high.
    auto* e = withControlId(new QLineEdit(this), id);
    e->setGeometry(x, y, w, 22);
    return e;
}

QCheckBox* EvaluationWindow::addCheck(int id, const QString& caption, int x, int y, int w) {
    auto* box = withControlId(new QCheckBox(caption, this), id);
    box->setGeometry(x, y, w, 20);
    return box;
}

QPushButton* EvaluationWindow::addButton(int id, const QString& caption, int x, int y, int w) {
    auto* b = withControlId(new QPushButton(caption, this), id);
    b->setGeometry(x, y, w, 25);
    // In a QDialog a push button is auto-default by default, and Enter would press it; switching
    // this off keeps Enter inside the field.
    b->setAutoDefault(false);
    return b;
}

QLabel* EvaluationWindow::addText(int id, int x, int y, int w) {
    // Plain text, so values from the session are never read as rich text.
    auto* l = withControlId(new QLabel(this), id);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(x, y, w, 16);
    // Keyed by id for setStaticText. Registering an id a second time replaces the earlier label.
    plotTexts_[id] = l;
    return l;
}

void EvaluationWindow::buildControls() {
    const DialogUnits units;
    // The size is given in dialog units and fixed, so the pixel positions used below never need to
    // move.
    setFixedSize(units.size(827, 591));

    // Frames first, so that the pictures and the controls lie above them.
    addGroup(QStringLiteral("Histogramm"), 5, 598, 540, 334);
    addGroup(QStringLiteral("Verteilungsmomente und Gauss-Fit"), 552, 598, 350, 196);
    addGroup(QStringLiteral("Regions of interest (ROIs)"), 552, 798, 350, 158);
    addGroup(QStringLiteral("Rückverfolgung"), 910, 598, 325, 104);
    addGroup(QStringLiteral("Filter"), 910, 706, 325, 160);

    // Qt stacks siblings in the order they are created: after the frames and before the controls,
    // the canvas lies between them.
    canvas_ = new Canvas(*this);
    // Set only once, because the window's size is fixed.
    canvas_->setGeometry(rect());

    // The panels' drop-down lists, above each panel.
    for (int k = 0; k < EvaluationSession::kPanelCount; ++k) {
        auto* list = withControlId(new QComboBox(this), kPanelListIds[k]);
        const QRect panel = panelRect(k);
        // Placed 28 px above the panel and 24 px high; for a panel whose top is at y = 40, the
        // list spans y = 12..36 and leaves a 4 px gap.
        list->setGeometry(panel.x(), panel.y() - 28, 320, 24);
        list->setMaxVisibleItems(20);
        panelLists_[std::size_t(k)] = list;
        // A new map only changes the panel pictures, so only showPanels runs; the histogram is not
        // redrawn.
        connect(list, &QComboBox::currentIndexChanged, this, [this] {
            if (!filling_) showPanels();
        });
    }

    buildHistogramGroup();
    buildMomentsGroup();
    buildRoiGroup();
    buildTraceBackGroup();
    buildFilterGroup();
    buildButtons();
}

// "Histogramm": range, source, export, start values from the data, scale.
void EvaluationWindow::buildHistogramGroup() {
    addLabel(QStringLiteral("Anfang:"), 15, 618, 44);
    // The edit's width is the header's default, since no width is passed.
    rangeStartEdit_ = addEdit(1138, 60, 616);
    addLabel(QStringLiteral("Ende:"), 132, 618, 34);
    rangeEndEdit_ = addEdit(1139, 166, 616);
    // Id 0 is shared with the start-values button, so both are told apart by object name instead.
    QPushButton* adjustRangeButton =
        addButton(0, QStringLiteral("Bereich anpassen"), 236, 615, 140);
    adjustRangeButton->setObjectName(QStringLiteral("adjustRange"));
    QPushButton* exportAscii =
        addButton(1143, QStringLiteral("Exportieren (ASCII)"), 385, 615, 150);
    addLabel(QStringLiteral("Quelle:"), 15, 648, 44);
    sourceList_ = withControlId(new QComboBox(this), 1195);
    sourceList_->setGeometry(60, 646, 320, 24);
    sourceList_->setMaxVisibleItems(20);
    QPushButton* startValuesButton =
        addButton(0, QStringLiteral("Startwerte aus Daten"), 385, 645, 150);
    startValuesButton->setObjectName(QStringLiteral("startValuesFromData"));
    // How many values lie outside the range, and from where to where they go.
    coverageText_ = new QLabel(this);
    coverageText_->setObjectName(QStringLiteral("rangeCoverage"));
    coverageText_->setTextFormat(Qt::PlainText);
    coverageText_->setGeometry(15, 674, 525, 16);
    // Each arrow click steps the plot's scale: -1 for the up arrow, +1 for the down arrow.
    auto* scaleSpin = new SpinButtons(1190, this, [this](int step) { onScaleStep(step); });
    scaleSpin->setGeometry(8, 932, 18, 26);
    addText(kSummaryText, 32, 937, 860);

    // The range bounds go to the session on every keystroke, unlike the trace-back bounds, and
    // each keystroke triggers a full redraw.
    connect(rangeStartEdit_, &QLineEdit::textChanged, this,
            [this] { onRangeEdited(true, rangeStartEdit_); });
    connect(rangeEndEdit_, &QLineEdit::textChanged, this,
            [this] { onRangeEdited(false, rangeEndEdit_); });
    connect(adjustRangeButton, &QPushButton::clicked, this, [this] { onAdjustRange(); });
    connect(startValuesButton, &QPushButton::clicked, this, [this] { onStartValuesFromData(); });
    // The index is -1 when the list is emptied; onSourceChosen ignores that case.
    connect(sourceList_, &QComboBox::currentIndexChanged, this,
            [this](int index) { onSourceChosen(index); });
    connect(exportAscii, &QPushButton::clicked, this, [this] { exportDistribution(); });
}

// "Verteilungsmomente und Gauss-Fit": the moments, the fit's lines and note,
// its start values and series.
void EvaluationWindow::buildMomentsGroup() {
    // Moment lines get ids 1177..1184 in 15 px rows; for example k = 3 gives id 1180 at y = 661.
    // The five fit lines next to them get ids 1185..1189.
    for (int k = 0; k < 8; ++k) addText(1177 + k, 562, 616 + 15 * k, 195);
    for (int k = 0; k < 5; ++k) addText(1185 + k, 762, 616 + 15 * k, 135);
    // Why the Gauss fit failed, under its lines.
    fitNote_ = new QLabel(this);
    fitNote_->setObjectName(QStringLiteral("fitNote"));
    fitNote_->setTextFormat(Qt::PlainText);
    // Wrapped and top-aligned, so a long failure note fills the 46 px box below the fit lines.
    fitNote_->setWordWrap(true);
    fitNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fitNote_->setGeometry(762, 692, 138, 46);
    addLabel(QStringLiteral("Startwerte:"), 562, 744, 62);
    addLabel(QStringLiteral("A="), 626, 744, 16);
    startAEdit_ = addEdit(1151, 642, 742, 56);
    addLabel(QStringLiteral("xc="), 704, 744, 20);
    startXcEdit_ = addEdit(1152, 724, 742, 56);
    addLabel(QStringLiteral("sw="), 786, 744, 22);
    startSEdit_ = addEdit(1153, 808, 742, 56);
    addLabel(QStringLiteral("Für:"), 562, 770, 28);
    seriesList_ = withControlId(new QComboBox(this), 1165);
    seriesList_->setGeometry(592, 768, 116, 24);
    auto* marker = withControlId(new QFrame(this), 1175);
    marker->setGeometry(714, 772, 16, 16);
    marker->setAutoFillBackground(true);
    marker->setStyleSheet(QStringLiteral("background-color: black;"));
    showFitBox_ = addCheck(1192, QStringLiteral("In Histogramm anzeigen"), 738, 770, 160);

    connect(startAEdit_, &QLineEdit::textChanged, this,
            [this] { onGaussStartEdited(GaussStart::A, startAEdit_); });
    connect(startXcEdit_, &QLineEdit::textChanged, this,
            [this] { onGaussStartEdited(GaussStart::Xc, startXcEdit_); });
    connect(startSEdit_, &QLineEdit::textChanged, this,
            [this] { onGaussStartEdited(GaussStart::S, startSEdit_); });
    connect(seriesList_, &QComboBox::currentIndexChanged, this,
            [this](int index) { onSeriesChosen(index); });
    connect(showFitBox_, &QCheckBox::toggled, this,
            [this](bool on) { onSwitchClicked(HistogramSwitch::ShowFit, on); });
}

// "Regions of interest (ROIs)": the histogram's switches, the editor, the
// t-test and the order of the ROIs.
void EvaluationWindow::buildRoiGroup() {
    showRoisBox_ = addCheck(1156, QStringLiteral("Im Histogramm überlagern"), 562, 816, 190);
    stackedBox_ = addCheck(1159, QStringLiteral("Gestapelte Darstellung"), 562, 838, 190);
    showTotalBox_ = addCheck(1161, QStringLiteral("Gesamt-Histogramm ausblenden"), 562, 860, 190);
    QCheckBox* roiOverlay = addCheck(1158, QStringLiteral("In Bildern überlagern"), 562, 882, 190);
    // Shown but disabled, with no handler connected.
    roiOverlay->setEnabled(false);
    QPushButton* editRoisButton = addButton(1160, QStringLiteral("Editieren..."), 562, 918, 90);
    QPushButton* tTestButton = addButton(1218, QStringLiteral("t-Test"), 660, 918, 80);
    addLabel(QStringLiteral("Reihenfolge:"), 766, 812, 90);
    orderList_ = withControlId(new QListWidget(this), 1193);
    orderList_->setGeometry(766, 830, 92, 122);
    // Single selection, because onOrderStep moves exactly one row.
    orderList_->setSelectionMode(QAbstractItemView::SingleSelection);
    orderList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The up arrow moves the selected ROI one place earlier, the down arrow one place later.
    auto* orderSpin = new SpinButtons(1194, this, [this](int step) { onOrderStep(step); });
    orderSpin->setGeometry(862, 830, 18, 40);

    connect(showTotalBox_, &QCheckBox::toggled, this,
            [this](bool on) { onSwitchClicked(HistogramSwitch::ShowTotal, on); });
    connect(showRoisBox_, &QCheckBox::toggled, this,
            [this](bool on) { onSwitchClicked(HistogramSwitch::ShowRois, on); });
    connect(stackedBox_, &QCheckBox::toggled, this,
            [this](bool on) { onSwitchClicked(HistogramSwitch::Stacked, on); });
    connect(editRoisButton, &QPushButton::clicked, this, [this] { editRois(); });
    connect(tTestButton, &QPushButton::clicked, this, [this] { runTTest(); });
}

// "Rückverfolgung": the traced range, its overlay and export.
void EvaluationWindow::buildTraceBackGroup() {
    addLabel(QStringLiteral("Anfang:"), 920, 618, 44);
    traceStartEdit_ = addEdit(1140, 964, 616, 70);
    addLabel(QStringLiteral("Ende:"), 1046, 618, 34);
    traceEndEdit_ = addEdit(1141, 1080, 616, 70);
    overlayBox_ = addCheck(1157, QStringLiteral("In Bildern überlagern"), 920, 646, 180);
    QPushButton* exportWinX = addButton(1144, QStringLiteral("Exportieren (WinX)"), 920, 670, 140);

    // A bound is checked when its edit is finished (Enter, leaving the
    // field): typed keystroke by keystroke, "100" over "200" would be refused
    // at its first digit.
    connect(traceStartEdit_, &QLineEdit::editingFinished, this,
            [this] { onTraceBoundEdited(true, traceStartEdit_); });
    connect(traceEndEdit_, &QLineEdit::editingFinished, this,
            [this] { onTraceBoundEdited(false, traceEndEdit_); });
    // The overlay affects only the panels, so only showPanels runs.
    connect(overlayBox_, &QCheckBox::toggled, this, [this] { onOverlayClicked(); });
    connect(exportWinX, &QPushButton::clicked, this, [this] { exportTraceBack(); });
}

// "Filter": correlation, intensity and error; the upper bounds are not offered.
void EvaluationWindow::buildFilterGroup() {
    addLabel(QStringLiteral("Korrelationsfilter:"), 920, 726, 112);
    addLabel(QStringLiteral("r² min."), 1040, 726, 64);
    correlationEdit_ = addEdit(1127, 1106, 724, 70);
    addLabel(QStringLiteral("Intensitätsfilter:"), 920, 756, 112);
    addLabel(QStringLiteral("größer als"), 1040, 756, 64);
    intensityEdit_ = addEdit(1128, 1106, 754, 70);
    addLabel(QStringLiteral("kleiner als"), 1040, 782, 64);
    // The upper intensity bound is shown but disabled, and no pointer to it is kept.
    addEdit(1129, 1106, 780, 70)->setEnabled(false);
    addLabel(QStringLiteral("Fehlerfilter:"), 920, 812, 112);
    addLabel(QStringLiteral("kleiner als"), 1040, 812, 64);
    errorEdit_ = addEdit(1130, 1106, 810, 70);
    addLabel(QStringLiteral("größer als"), 1040, 838, 64);
    // Likewise for the upper error bound.
    addEdit(1131, 1106, 836, 70)->setEnabled(false);

    connect(correlationEdit_, &QLineEdit::textChanged, this,
            [this] { onFilterEdited(FilterSetting::MinimumCorrelation, correlationEdit_); });
    connect(intensityEdit_, &QLineEdit::textChanged, this,
            [this] { onFilterEdited(FilterSetting::IntensityFactor, intensityEdit_); });
    connect(errorEdit_, &QLineEdit::textChanged, this,
            [this] { onFilterEdited(FilterSetting::RelativeErrorLimit, errorEdit_); });
}

// "Schließen", and the windows of the age models and of the grains.
void EvaluationWindow::buildButtons() {
    // Not the default button: Enter in a field applies the field and never
    // closes the window.
    QPushButton* close = addButton(kCloseButton, QStringLiteral("Schließen"), 1135, 926, 100);
    // accept() goes through the overridden done(), which may keep the window open.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // The age models on the filtered pixel doses.
    auto* doseModels = new QPushButton(QStringLiteral("Dosismodelle..."), this);
    // Has no control id; it is found by its object name.
    doseModels->setObjectName(QStringLiteral("doseModels"));
    doseModels->setGeometry(995, 926, 125, 25);
    doseModels->setAutoDefault(false);
    connect(doseModels, &QPushButton::clicked, this, [this] { openDoseModels(); });

    // One dose per grain: the window "Kornweise Auswertung".
    auto* grains = new QPushButton(QStringLiteral("Körner..."), this);
    grains->setObjectName(QStringLiteral("grains"));
    grains->setGeometry(910, 926, 80, 25);
    grains->setAutoDefault(false);
    connect(grains, &QPushButton::clicked, this, [this] { openGrains(); });
}

// The fields show the session's values as typed: the shortest decimal text
// ("0.95", "0", "5"), not formatSignificant's trailing point ("5.").
QString EvaluationWindow::startText(float value) {
    // Six significant digits, then one trailing point removed; for example 12.0 gives "12." and
    // then "12", while 0.95 stays "0.95". The empty check guards back().
    std::string text = formatSignificant(value, 6);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return fromUtf8(text);
}

void EvaluationWindow::fillControls() {
    {
        // All writes happen under the guard, so the textChanged, toggled and index signals they
        // emit change nothing in the session.
        const FillingGuard filling(filling_);
        const ResultFilterSettings& filter = session_->filter();
        correlationEdit_->setText(startText(filter.minimumCorrelation));
        intensityEdit_->setText(startText(filter.intensityFactor));
        errorEdit_->setText(startText(filter.relativeErrorLimit));
        const Histogram& h = session_->histogram();
        rangeStartEdit_->setText(startText(h.rangeStart));
        rangeEndEdit_->setText(startText(h.rangeEnd));
        startAEdit_->setText(startText(h.startA));
        startXcEdit_->setText(startText(h.startXc));
        startSEdit_->setText(startText(h.startS));
        traceStartEdit_->setText(startText(h.traceStart));
        traceEndEdit_->setText(startText(h.traceEnd));
        // The overlay always starts unchecked, whatever the session holds.
        overlayBox_->setChecked(false);

        // The switches are stored as numbers; any nonzero value counts as on.
        showTotalBox_->setChecked(h.showTotal != 0);
        showRoisBox_->setChecked(h.showRois != 0);
        stackedBox_->setChecked(h.stacked != 0);
        showFitBox_->setChecked(h.showFit != 0);

        // Items are appended, not replaced, so a second call would list every entry twice.
        for (const std::string& entry : EvaluationSession::seriesEntries())
            seriesList_->addItem(fromUtf8(entry));
        seriesList_->setCurrentIndex(session_->series());

        QStringList names;
        for (const EvaluationMap& map : session_->maps()) names << fromUtf8(map.name);
        // The same map names fill the source list and all six panel lists, so a list index is also
        // an index into session_->maps().
        sourceList_->addItems(names);
        sourceList_->setCurrentIndex(session_->sourceIndex());
        for (int k = 0; k < EvaluationSession::kPanelCount; ++k) {
            QComboBox* list = panelLists_[std::size_t(k)];
            list->addItems(names);
            list->setCurrentIndex(EvaluationSession::kInitialPanelMaps[std::size_t(k)]);
        }
    }
    // Runs after the block has closed and takes its own guard; -1 leaves no row selected.
    showOrderList(-1);
}

float EvaluationWindow::fieldNumber(const QLineEdit* edit) const {
    // The typed text goes through parseTypedNumber and is narrowed from double to float.
    return static_cast<float>(parseTypedNumber(edit->text().toStdString()));
}

// ---------------------------------------------------------------------------
// user changed a control -> session

void EvaluationWindow::onFilterEdited(FilterSetting setting, QLineEdit* edit) {
    // Every handler below has the same shape: it ignores writes made by code, stores the value and
    // redraws everything.
    if (filling_) return;
    session_->setFilterSetting(setting, fieldNumber(edit));
    showHistogram();
}

void EvaluationWindow::onRangeEdited(bool start, QLineEdit* edit) {
    if (filling_) return;
    if (start)
        session_->setRangeStart(fieldNumber(edit));
    else
        session_->setRangeEnd(fieldNumber(edit));
    showHistogram();
}

void EvaluationWindow::onGaussStartEdited(GaussStart start, QLineEdit* edit) {
    if (filling_) return;
    session_->setGaussStart(start, fieldNumber(edit));
    showHistogram();
}

void EvaluationWindow::onTraceBoundEdited(bool start, QLineEdit* edit) {
    if (filling_) return;
    const float value = fieldNumber(edit);
    // The setters return false for a bound the session refuses to take.
    const bool taken = start ? session_->setTraceStart(value) : session_->setTraceEnd(value);
    if (!taken) {
        // The refused bound: the field shows the one that holds.
        const Histogram& h = session_->histogram();
        {
            const FillingGuard filling(filling_);
            // Written under the guard, and the histogram is not redrawn, because the session is
            // unchanged.
            edit->setText(fromUtf8(Histogram::traceBoundText(start ? h.traceStart : h.traceEnd)));
        }
        return;
    }
    showHistogram();
}

void EvaluationWindow::onAdjustRange() {
    // A false result means nothing changed, so the fields and pictures stay as they are.
    if (!session_->adjustRange()) return;
    const Histogram& h = session_->histogram();
    {
        const FillingGuard filling(filling_);
        // These are formatSignificant's own texts, so they can keep the trailing point that
        // startText removes.
        rangeStartEdit_->setText(fromUtf8(formatSignificant(h.rangeStart, 6)));
        rangeEndEdit_->setText(fromUtf8(formatSignificant(h.rangeEnd, 6)));
    }
    // The Gauss start fields are rewritten from the session as well.
    showStartValues();
    showHistogram();
}

void EvaluationWindow::onStartValuesFromData() {
    if (!session_->takeStartValuesFromData()) return;
    showStartValues();
    showHistogram();
}

void EvaluationWindow::showStartValues() {
    const Histogram& h = session_->histogram();
    // The guard keeps the three textChanged handlers from sending these values back to the
    // session.
    const FillingGuard filling(filling_);
    startAEdit_->setText(fromUtf8(formatSignificant(h.startA, 6)));
    startXcEdit_->setText(fromUtf8(formatSignificant(h.startXc, 6)));
    startSEdit_->setText(fromUtf8(formatSignificant(h.startS, 6)));
}

void EvaluationWindow::done(int result) {
    // accept(), reject() and QDialog's close box all end here. Answering no returns without
    // calling QDialog::done, so the window stays open.
    if (session_->closingLosesRois() &&
        !dialogs_.askYesNo(this, QStringLiteral("Lumikarten"), kRoisLostQuestion))
        return;
    QDialog::done(result);
}

void EvaluationWindow::onSeriesChosen(int series) {
    // -1 means the list has no current entry.
    if (filling_ || series < 0) return;
    session_->setSeries(series);
    showHistogram();
}

void EvaluationWindow::onSourceChosen(int mapIndex) {
    if (filling_ || mapIndex < 0) return;  // no choice: the source stays
    session_->setSource(mapIndex);
    showHistogram();
}

void EvaluationWindow::onSwitchClicked(HistogramSwitch which, bool on) {
    if (filling_) return;
    session_->setSwitch(which, on);
    showHistogram();
}

void EvaluationWindow::onOverlayClicked() {
    if (filling_) return;
    showPanels();
}

void EvaluationWindow::onScaleStep(int step) {
    // There is no filling_ check here, because only arrow clicks call this.
    session_->stepScale(step);
    showHistogram();
}

void EvaluationWindow::onOrderStep(int step) {
    const int selected = orderList_->currentRow();
    // A list can have a current row while nothing is selected, so both are checked before moving.
    if (selected < 0 || orderList_->selectedItems().isEmpty()) return;
    // The row returned by moveOrderEntry is selected again in the rebuilt list, so further clicks
    // keep moving the same entry.
    showOrderList(session_->moveOrderEntry(selected, step));
    showHistogram();
}

void EvaluationWindow::exportDistribution() {
    FileDialogOptions options;
    options.fileName = fromUtf8(session_->exportFileName());
    options.filter = QStringLiteral("Textdatei (Tabs getrennt) (*.txt)|*.txt||");
    options.defaultExtension = QStringLiteral("lkp");
    options.askOverwrite = true;
    const QString path = askSaveFileName(dialogs_, this, options);
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty()) return;
    // A failed write is reported with a message; the session state is left as it is.
    if (!session_->exportDistribution(path.toStdString())) {
        dialogs_.inform(this, QStringLiteral("Lumikarten"),
                        QStringLiteral("Probleme beim Erstellen/Öffnen der Datei"));
    }
}

void EvaluationWindow::exportTraceBack() {
    // The viewer gets the trace-back image itself.
    opener_.openViewer(session_->traceBackImage(), this);
    // A viewer may change images, so raising imageEdits_ changes every panel stamp and the overlay
    // stamp, and showPanels renders them all again.
    ++imageEdits_;
    showPanels();
}

void EvaluationWindow::editRois() {
    // The editor gets both the current mask and the mask as stored in the file.
    opener_.openRoiEditor(session_->roiMask(), session_->roiMaskInFile(), configuration_,
                          evaluation_, this);
    // ROI counts, trace-back and statistics follow the mask, changed or not.
    session_->refresh();
    showHistogram();
}

void EvaluationWindow::openDoseModels() {
    // Opens only when both the filtered doses and their errors exist; otherwise the click does
    // nothing.
    if (!evaluation_.equivalentDoseFiltered || !evaluation_.absoluteErrorFiltered) return;
    opener_.openPixelDoseModels(*evaluation_.equivalentDoseFiltered,
                                *evaluation_.absoluteErrorFiltered, this);
}

void EvaluationWindow::openGrains() {
    opener_.openGrains(configuration_, evaluation_, this);
}

void EvaluationWindow::runTTest() {
    // Built on the stack from the current histogram and shown modally through the opener, so it
    // closes before this method returns.
    TTestWindow window(session_->histogram(), dialogs_, this);
    opener_.showModal(window);
}

void EvaluationWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Any earlier pixel panel is closed before a new one opens, so at most one stays open at a
        // time.
        closePixelPanel();
        // Growth data on the y axis, or the normalisation values when exactly
        // the left button and Shift are held.
        const bool normalisation =
            event->buttons() == Qt::LeftButton && event->modifiers() == Qt::ShiftModifier;
        // A press outside the panels closes the old pixel panel and opens none, because
        // openPixelPanel finds no pixel there.
        openPixelPanel(event->position().toPoint(), normalisation);
    } else if (event->button() == Qt::RightButton) {
        closePixelPanel();
    }
    // Accepted, so the press does not go on to the parent widget.
    event->accept();
}

void EvaluationWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const int panel = panelAt(event->position().toPoint());
    if (panel < 0) return;
    // The first click of the double click opened the pixel panel: it goes
    // with the viewer that the double click asks for.
    closePixelPanel();
    const int entry = panelLists_[std::size_t(panel)]->currentIndex();
    const auto& maps = session_->maps();
    // A list with no current entry, an index past the maps or an entry without a map opens
    // nothing.
    if (entry < 0 || std::size_t(entry) >= maps.size() || maps[std::size_t(entry)].map == nullptr)
        return;
    opener_.openViewer(*maps[std::size_t(entry)].map, this);
    // As in exportTraceBack, the viewer may have changed the map, so all stamps are made to
    // differ.
    ++imageEdits_;
    showPanels();
}

void EvaluationWindow::openPixelPanel(QPoint point, bool normalisationValues) {
    const ImageMatrix* dose = evaluation_.equivalentDose.get();
    // The pixel is located on the equivalent-dose matrix, so without that matrix no panel can
    // open.
    if (dose == nullptr) return;
    const std::optional<QPoint> pixel = panelPixelAt(point, *dose);
    if (!pixel) return;
    std::optional<PixelCurve> curve = session_->pixelCurve(pixel->x(), pixel->y());
    // The session can have no curve for a pixel; then no panel opens.
    if (!curve) return;
    // On the client area, so that it scrolls with the maps it lies over.
    pixelPanel_ = new PixelInfoPanel(std::move(*curve), normalisationValues ? 1 : 0,
                                     ScreenFit::of(*this)->client());
    pixelPanel_->setObjectName(QStringLiteral("pixelPanel"));
    // Placed at the top-left of the client area.
    pixelPanel_->move(0, 0);
    pixelPanel_->show();
    pixelPanel_->raise();
}

void EvaluationWindow::closePixelPanel() {
    if (pixelPanel_ == nullptr) return;
    // Later, not now: the panel may be the widget whose click is being handled.
    pixelPanel_->hide();
    pixelPanel_->deleteLater();
    // Cleared at once, so a second call does nothing and openPixelPanel can set a new panel.
    pixelPanel_ = nullptr;
}

// ---------------------------------------------------------------------------
// session changed -> controls and pictures

void EvaluationWindow::showHistogram() {
    // Allocated only when the size differs, which is true on the first call because the image
    // starts null.
    if (plotPicture_.size() != kPlotArea.size()) {
        plotPicture_ = QImage(kPlotArea.size(), QImage::Format_ARGB32_Premultiplied);
    }
    plotPicture_.fill(Qt::transparent);
    QPainter painter(&plotPicture_);
    // drawHistogram works in window coordinates; the shift maps the origin to y = kPlotHeight + 10
    // in the picture, since kPlotArea's top is origin.y - kPlotHeight - 10.
    painter.translate(-kPlotArea.topLeft());
    const Histogram& h = session_->histogram();
    drawHistogram(painter, h, kHistogramOrigin.x(), kHistogramOrigin.y(), this, true, true, true);
    // The painter is ended before the canvas is asked to repaint from the image.
    painter.end();
    coverageText_->setText(fromUtf8(h.rangeCoverageText()));
    fitNote_->setText(fromUtf8(h.fitFailureNote()));
    // Only the plot's rectangle is repainted.
    canvas_->update(kPlotArea);
    // Filter, source or ROI changes can also change the panel maps, so every histogram redraw also
    // checks the panels.
    showPanels();
}

void EvaluationWindow::showOrderList(int selected) {
    const FillingGuard filling(filling_);
    // Rebuilt from scratch under the guard, so the new rows come only from the session's order.
    orderList_->clear();
    for (const std::string& line : session_->orderLines()) orderList_->addItem(fromUtf8(line));
    if (selected >= 0) orderList_->setCurrentRow(selected);
}

void EvaluationWindow::setStaticText(int controlId, const std::string& text) {
    const auto found = plotTexts_.find(controlId);
    // Ids that were not registered with addText are ignored.
    if (found != plotTexts_.end()) found->second->setText(fromUtf8(text));
}

EvaluationWindow::PanelStamp EvaluationWindow::panelStamp(int panel) const {
    PanelStamp stamp;
    // The stamp stays with a null map when the list has no current entry.
    const int entry = panelLists_[std::size_t(panel)]->currentIndex();
    const auto& maps = session_->maps();
    if (entry >= 0 && std::size_t(entry) < maps.size()) stamp.map = maps[std::size_t(entry)].map;
    // Only maps the filter writes carry the filter's run count, so a new filter run renders only
    // those panels again.
    if (writtenByFilter(entry)) stamp.filterRuns = session_->filterRuns();
    // imageEdits_ is shared by all panels, so each viewer opening invalidates them all.
    stamp.imageEdits = imageEdits_;
    return stamp;
}

// Brings every panel picture up to date and repaints the panels whose
// picture changed. A map is rendered again only when it is another map, the
// filter rewrote it or a viewer may have changed it; the trace-back overlay
// is rendered once for all panels, when the trace-back was marked again; a
// panel's picture is the map with the overlay on top.
void EvaluationWindow::showPanels() {
    // When the overlay is hidden, the last overlay and its stamp are kept, so checking the box
    // again without any change reuses them.
    const bool overlayShown = overlayBox_->isChecked();
    const ImageMatrix& traceBack = session_->traceBackImage();
    if (overlayShown) {
        const OverlayStamp stamp{session_->traceBackRuns(), imageEdits_};
        if (!overlayDrawn_ || !(stamp == overlayStamp_)) {
            overlay_ = renderForBox(traceBack, kPanelWidth, kPanelHeight, RenderMode::Overlay);
            overlayStamp_ = stamp;
            overlayDrawn_ = true;
            // A new overlay version changes the picture stamp of every panel that shows it.
            ++overlayVersion_;
        }
    }
    for (int k = 0; k < EvaluationSession::kPanelCount; ++k) {
        const std::size_t i = std::size_t(k);
        const PanelStamp stamp = panelStamp(k);
        // A panel is rendered on its first pass or when its stamp differs.
        if (!baseDrawn_[i] || !(stamp == baseStamps_[i])) {
            // An entry with no map gets an empty picture, and the panel stays transparent.
            panelBases_[i] = stamp.map != nullptr ? renderForBox(*stamp.map, kPanelWidth,
                                                                 kPanelHeight, RenderMode::Greyscale)
                                                  : BoxPicture{};
            baseStamps_[i] = stamp;
            baseDrawn_[i] = true;
            ++baseVersions_[i];
        }
        // Overlays of another size than the map are not drawn.
        const bool withOverlay = overlayShown && stamp.map != nullptr &&
                                 stamp.map->width == traceBack.width &&
                                 stamp.map->height == traceBack.height && !overlay_.image.isNull();
        // A panel's picture depends on its base version and, only when the overlay is drawn, on
        // the overlay version; switching the overlay on or off changes the pair.
        const PictureStamp picture{baseVersions_[i], withOverlay ? overlayVersion_ : 0};
        if (pictureDrawn_[i] && picture == pictureStamps_[i]) continue;
        QImage& target = panelPictures_[i];
        // Allocated once at panel size and reused for every redraw.
        if (target.isNull())
            target = QImage(kPanelWidth, kPanelHeight, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        // Without a base image the overlay is not drawn either, even if withOverlay is true.
        if (!panelBases_[i].image.isNull()) {
            QPainter painter(&target);
            painter.drawImage(panelBases_[i].offset, panelBases_[i].image);
            if (withOverlay) painter.drawImage(overlay_.offset, overlay_.image);
        }
        pictureStamps_[i] = picture;
        pictureDrawn_[i] = true;
        // Only this panel's rectangle is repainted.
        canvas_->update(panelRect(k));
    }
}
