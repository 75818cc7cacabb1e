#include "lumikarten/app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/user_dialogs.h"
#include "common/version.h"
#include "lumikarten/app/about_box.h"
#include "lumikarten/config_view/configuration_summary_window.h"
#include "lumikarten/help/help_window.h"
#include "lumikarten/shine_down_view/shine_down_window.h"
#include "lumikarten/calc/calculation_commands.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/config/dose_group_editor.h"
#include "lumikarten/config/image_assignment_dialog.h"
#include "lumikarten/eval/evaluation_window.h"
#include "lumikarten/roi/roi_editor.h"
#include "lumikarten/viewer/readout_noise_estimate.h"
#include "lumikarten/viewer/viewer_window.h"

namespace {

const QString kCaption = QStringLiteral("Lumikarten!");
const QString kFileCaptionPrefix =
    QStringLiteral("Lumikarten v%1 build %2 - ").arg(kVersion, kLumikartenBuild);
const QString kConfigurationFilter = QStringLiteral("Lumikarten Daten-Dateien (*.lkd)|*.lkd||");
// Camera files of both kinds first, then each kind alone.
const QString kSpeFilter = QStringLiteral(
    "Kameradateien (*.spe *.tif *.tiff)|*.spe;*.tif;*.tiff|WinX Data-Files (*.spe)|*.spe|"
    "TIFF-Dateien (*.tif *.tiff)|*.tif;*.tiff||");
const QString kDiscardQuestion = QStringLiteral(
    "Die Konfiguration wurde seit dem letzten Speichern oder Laden geändert. "
    "Die Änderungen gehen verloren. Fortfahren?");

// The classic layout of this window is made for the 10-point dialog font,
// whose base units are 8 × 16 pixels: the grid of tiles (fixed in pixels,
// x = 32 … 1152) then ends exactly at the scroll bars.
const DialogUnits kUnits(8, 16);

// Menu item ids.
enum : int {
    kNew = 32774,
    kLoad = 32772,
    kSave = 32773,
    kEditDoseGroups = 32777,
    kLoadImages = 32778,
    kExit = 32782,
    kShowConfiguration = 32804,
    kShowNormalisation = 32808,
    kDoubleClickGrowthRaw = 32811,
    kDoubleClickGrowthCalculated = 32814,
    kDoubleClickShineDownRaw = 32812,
    kDoubleClickShineDownCalculated = 32815,
    kDoubleClickPlateau = 32813,
    kTilesLarge = 32805,
    kTilesMedium = 32806,
    kTilesSmall = 32807,
    kCalculateShineDown = 32800,
    kCalculateGrowth = 32801,
    kCalculatePlateau = 32809,
    kEvaluateShineDown = 32802,
    kEvaluateGrowth = 32803,
    kHelp = 32783,
    kAbout = 32784,
};

// The folder of a chosen file: its path without the file name.
QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

QString imageCountText(int count) {
    if (count == 0) return QStringLiteral("Nicht vorhanden");
    return count == 1 ? QStringLiteral("1 Bild") : QStringLiteral("%1 Bilder").arg(count);
}

}  // namespace

// The client area: the window background and the grid of tiles, and the
// mouse input on it. The group box, the list and the scroll bars lie on top.
class MainWindow::GridArea : public QWidget {
public:
    explicit GridArea(MainWindow& window) : QWidget(&window), window_(window) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        drawConfiguration(painter, window_.configuration_, window_.view_);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) window_.pressed(event->position().toPoint());
    }
    // The second press of a double click is not a click of its own.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) window_.doubleClicked(event->position().toPoint());
    }

private:
    MainWindow& window_;
};

MainWindow::MainWindow(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      dialogs_(dialogs),
      imageFolder_(QDir::homePath()),
      loadFolder_(QDir::homePath()),
      saveFolder_(QDir::homePath()) {
    setWindowTitle(baseCaption());
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font = this->font();
    font.setPointSize(10);
    setFont(font);
    buildControls();
    buildMenus();
    markSaved();
    refresh();
}

MainWindow::~MainWindow() = default;

QString MainWindow::baseCaption() {
    return QStringLiteral("Lumikarten %1 (build %2)").arg(kVersion, kLumikartenBuild);
}

void MainWindow::buildControls() {
    client_ = new GridArea(*this);
    client_->setFixedSize(kUnits.size(584, 444));

    auto* info = new QGroupBox(QStringLiteral("Konfigurations-Informationen"), client_);
    kUnits.place(info, 0, 0, 188, 86);
    auto label = [this](const QString& text, int x, int y, int width) {
        auto* l = new QLabel(text, client_);
        kUnits.place(l, x, y, width, 9);
        return l;
    };
    label(QStringLiteral("Datei:"), 4, 13, 100);
    label(QStringLiteral("Anzahl Dosisgruppen:"), 4, 26, 108);
    label(QStringLiteral("Natürliche Lumineszenz-Daten:"), 4, 34, 112);
    label(QStringLiteral("Normierungsdaten:"), 4, 42, 108);
    fileText_ = withControlId(label(QStringLiteral("<Nicht gespeichert>"), 116, 13, 70), 1222);
    groupCountText_ = withControlId(label(QStringLiteral("0"), 117, 25, 69), 1223);
    naturalText_ = withControlId(label(QStringLiteral("Nicht vorhanden"), 117, 33, 69), 1224);
    normalisationText_ = withControlId(label(QStringLiteral("Nicht vorhanden"), 117, 41, 69), 1225);
    for (QLabel* text : {fileText_, groupCountText_, naturalText_, normalisationText_})
        text->raise();  // above the group box's frame

    evaluationList_ = withControlId(new QListWidget(client_), 1130);
    evaluationList_->setSelectionMode(QAbstractItemView::MultiSelection);
    kUnits.place(evaluationList_, 194, 4, 156, 82);

    verticalScrollBar_ = withControlId(new QScrollBar(Qt::Vertical, client_), 1040);
    kUnits.place(verticalScrollBar_, 576, 88, 8, 346);
    verticalScrollBar_->hide();
    scrollBar_ = withControlId(new QScrollBar(Qt::Horizontal, client_), 1042);
    kUnits.place(scrollBar_, 0, 436, 576, 8);
    scrollBar_->setSingleStep(1);
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) { scrolled(value); });

    menuBar_ = new QMenuBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar_);
    layout->addWidget(client_);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Where the system menu would hold it: the context menu, and F1.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    aboutAction_ = new QAction(QStringLiteral("Inf&o über Lumikarten..."), this);
    aboutAction_->setObjectName(controlName(16));
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(aboutAction_);
    connect(aboutAction_, &QAction::triggered, this, [this] { showAbout(); });
}

void MainWindow::buildMenus() {
    auto item = [this](QMenu* menu, const QString& text, int id, auto handler) {
        QAction* action = menu->addAction(text);
        action->setObjectName(controlName(id));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // Items without a function keep the state they start with, check mark included.
    auto fixed = [this](QMenu* menu, const QString& text, int id, bool enabled, bool checked) {
        QAction* action = menu->addAction(text);
        action->setObjectName(controlName(id));
        action->setEnabled(enabled);
        if (checked) {
            action->setCheckable(true);
            action->setChecked(true);
            connect(action, &QAction::toggled, action, [action] { action->setChecked(true); });
        }
        return action;
    };

    QMenu* configuration = menuBar_->addMenu(QStringLiteral("&Konfiguration"));
    item(configuration, QStringLiteral("&Neu"), kNew, [this] { newConfiguration(); });
    item(configuration, QStringLiteral("&Laden"), kLoad, [this] { load(); });
    item(configuration, QStringLiteral("&Speichern"), kSave, [this] { save(); });
    configuration->addSeparator();
    item(configuration, QStringLiteral("Dosisgruppen editieren..."), kEditDoseGroups,
         [this] { editDoseGroups(); });
    configuration->addSeparator();
    item(configuration, QStringLiteral("Bild(er) laden"), kLoadImages, [this] { loadImages(); });
    configuration->addSeparator();
    item(configuration, QStringLiteral("Beenden"), kExit, [this] { close(); });

    QMenu* view = menuBar_->addMenu(QStringLiteral("Ansicht"));
    view->setObjectName(QStringLiteral("Ansicht"));
    connect(fixed(view, QStringLiteral("Konfiguration anzeigen"), kShowConfiguration, true, true),
            &QAction::triggered, this, [this] {
                ConfigurationSummaryWindow window(configuration_, filePath_, this);
                prompt_(window);
            });
    item(view, QStringLiteral("Normierungsdaten anzeigen"), kShowNormalisation, [this] {
        toggleNormalisation();
    })->setCheckable(true);
    QMenu* doubleClick = view->addMenu(QStringLiteral("Doppelklick zeigt"));
    fixed(doubleClick, QStringLiteral("Rohdaten Wachstumskurve"), kDoubleClickGrowthRaw, true,
          true);
    fixed(doubleClick, QStringLiteral("Berechnung Wachstumskurve"), kDoubleClickGrowthCalculated,
          false, false);
    doubleClick->addSeparator();
    fixed(doubleClick, QStringLiteral("Rohdaten Ausleuchtkurven"), kDoubleClickShineDownRaw, true,
          false);
    fixed(doubleClick, QStringLiteral("Berechnung Ausleuchtkurven"),
          kDoubleClickShineDownCalculated, false, false);
    doubleClick->addSeparator();
    fixed(doubleClick, QStringLiteral("Plateau"), kDoubleClickPlateau, false, false);
    QMenu* tiles = view->addMenu(QStringLiteral("Größe Kacheln"));
    fixed(tiles, QStringLiteral("Groß"), kTilesLarge, false, false);
    fixed(tiles, QStringLiteral("Mittel"), kTilesMedium, true, true);
    fixed(tiles, QStringLiteral("Klein"), kTilesSmall, false, false);

    QMenu* calculations = menuBar_->addMenu(QStringLiteral("&Berechnungen"));
    item(calculations, QStringLiteral("Ausleuchtkurven berechnen"), kCalculateShineDown,
         [this] { calculateShineDownCurves(); });
    item(calculations, QStringLiteral("Wachstumskurven berechnen"), kCalculateGrowth,
         [this] { calculateGrowthCurves(); });
    calculations->addSeparator();
    item(calculations, QStringLiteral("Plateau berechnen"), kCalculatePlateau,
         [this] { calculatePlateau(); });

    QMenu* evaluation = menuBar_->addMenu(QStringLiteral("Auswertung"));
    evaluation->setObjectName(QStringLiteral("Auswertung"));
    connect(fixed(evaluation, QStringLiteral("Ausleuchtkurven auswerten"), kEvaluateShineDown,
                  false, false),
            &QAction::triggered, this, [this] {
                if (configuration_.shineDown.present == 0) return;
                ShineDownWindow window(configuration_, this);
                window.setScreenFormat(screenFormat_);
                window.setViewerOpener([this](ImageMatrix& map, QWidget* parent) {
                    showFullViewer(map, dialogs_, prompt_, parent, screenFormat_);
                });
                prompt_(window);
                refresh();
            });
    item(evaluation, QStringLiteral("Wachstumskurven auswerten"), kEvaluateGrowth,
         [this] { evaluateGrowthCurves(); });

    QMenu* help = menuBar_->addMenu(QStringLiteral("?"));
    item(help, QStringLiteral("Hilfe"), kHelp, [this] { showHelp(this); });
    help->addSeparator();
    item(help, QStringLiteral("Informationen zu..."), kAbout, [this] { showAbout(); });

    connect(view, &QMenu::aboutToShow, this, [this] { refreshMenu(); });
    connect(evaluation, &QMenu::aboutToShow, this, [this] { refreshMenu(); });
}

QAction* MainWindow::action(int id) const {
    return findChild<QAction*>(controlName(id));
}

bool MainWindow::hasUnsavedChanges() const {
    return !(ConfigurationOutline(configuration_) == savedOutline_);
}

// ---- commands ---------------------------------------------------------------

void MainWindow::newConfiguration() {
    if (dialogs_.showMessage(this, kCaption,
                             QStringLiteral("Alle Verknüpfungen werden gelöscht. Fortfahren?"),
                             MessageButtons::YesNo, MessageIcon::Warning) != MessageAnswer::Yes)
        return;
    configuration_.renew();
    clearSelection();
    view_.firstVisibleGroup = 0;
    filePath_.clear();
    setWindowTitle(baseCaption());
    markSaved();
    refresh();
}

void MainWindow::load() {
    FileDialogOptions options;
    options.folder = loadFolder_;
    options.filter = kConfigurationFilter;
    const QString path = dialogs_.chooseOpenFile(this, options);
    if (path.isEmpty()) return;
    loadFolder_ = folderOf(path);
    if (!askDiscardChanges()) return;
    loadFile(path);
}

bool MainWindow::loadFile(const QString& path) {
    const ConfigFileError error =
        loadConfiguration(QFile::encodeName(path).toStdString(), configuration_);
    if (error != ConfigFileError::None) {
        // The configuration and the title stay as they were.
        dialogs_.inform(this, kCaption, QString::fromUtf8(configFileErrorText(error)));
        return false;
    }
    setFileTitle(path);
    buildTiles(configuration_, screenFormat_);
    clearSelection();
    view_.firstVisibleGroup = 0;
    markSaved();
    refresh();
    return true;
}

void MainWindow::save() {
    FileDialogOptions options;
    options.folder = saveFolder_;
    options.filter = kConfigurationFilter;
    options.defaultExtension = QStringLiteral("lkd");
    const QString path = askSaveFileName(dialogs_, this, options);
    if (path.isEmpty()) return;
    saveFolder_ = folderOf(path);
    const ConfigFileError error =
        saveConfiguration(configuration_, QFile::encodeName(path).toStdString());
    if (error != ConfigFileError::None) {
        // A failed save names no file in the title: the data are not in it.
        dialogs_.inform(this, kCaption, QString::fromUtf8(configFileErrorText(error)));
        return;
    }
    setFileTitle(path);
    markSaved();
    refresh();
    dialogs_.inform(this, kCaption, QStringLiteral("Daten gespeichert"), MessageIcon::Information);
}

void MainWindow::editDoseGroups() {
    const DoseGroup* selected = configuration_.group(view_.selectedGroup);
    DoseGroupEditor editor(configuration_, dialogs_, this);
    prompt_(editor);
    // The selection follows its group when groups were added before it; it
    // is cleared when its group or one before it was deleted.
    if (selected != nullptr) {
        int now = -1;
        for (int g = 0; g < configuration_.doseGroupCount; ++g)
            if (configuration_.group(g) == selected) now = g;
        if (now < view_.selectedGroup)
            clearSelection();
        else
            view_.selectedGroup = now;
    }
    refresh();
}

void MainWindow::loadImages() {
    FileDialogOptions options;
    options.folder = imageFolder_;
    options.filter = kSpeFilter;
    const QString path = dialogs_.chooseOpenFile(this, options);
    if (path.isEmpty()) return;
    imageFolder_ = folderOf(path);
    if (const auto dialog =
            ImageAssignmentDialog::open(path, configuration_, dialogs_, screenFormat_, this)) {
        dialog->setReadoutNoiseEstimate([this](ImageMatrix& frame, QWidget* parent) {
            return readoutNoiseFromViewer(frame, dialogs_, prompt_, parent, screenFormat_);
        });
        prompt_(*dialog);
    }
    refresh();
}

void MainWindow::toggleNormalisation() {
    view_.showNormalisation = !view_.showNormalisation;
    refresh();
}

void MainWindow::calculateShineDownCurves() {
    calculateShineDown(this, configuration_, view_.selectedGroup, dialogs_, prompt_);
    refresh();
}

void MainWindow::calculateGrowthCurves() {
    const int slot = view_.selectedGroup == -1 ? -1 : view_.selectedSlot;
    calculateGrowth(this, configuration_, slot, dialogs_, prompt_);
    refresh();
}

void MainWindow::calculatePlateau() {
    const std::vector<int> lines = selectedEvaluationLines();
    ::calculatePlateau(this, configuration_, lines, dialogs_);
    refresh();
}

// One evaluation window after the other, for each selected line in list order.
void MainWindow::evaluateGrowthCurves() {
    for (const int line : selectedEvaluationLines()) {
        GrowthEvaluation* evaluation = configuration_.growthEvaluations[std::size_t(line)].get();
        if (evaluation == nullptr) continue;
        EvaluationWindow window(configuration_, *evaluation, dialogs_, this);
        window.setScreenFormat(screenFormat_);
        window.setModalPrompt(prompt_);
        window.setViewerOpener([this](ImageMatrix& map, QWidget* parent) {
            showFullViewer(map, dialogs_, prompt_, parent, screenFormat_);
        });
        window.setRoiEditorOpener([this](const RoiEditorRequest& request) {
            showRoiEditor(request.mask, request.configuration, request.evaluation, dialogs_,
                          prompt_, request.parent, screenFormat_, &request.maskInFile);
        });
        prompt_(window);
    }
    refresh();
}

void MainWindow::showAbout() {
    AboutBox box(this);
    prompt_(box);
}

// ---- mouse --------------------------------------------------------------------

void MainWindow::pressed(const QPoint& position) {
    const auto hit = tileAt(configuration_, view_, position.x(), position.y());
    if (hit) {
        if (view_.selectedGroup != -1 && hit->group == view_.selectedGroup &&
            hit->slot == view_.selectedSlot) {
            clearSelection();
        } else {
            view_.selectedGroup = hit->group;
            view_.selectedSlot = hit->slot;
        }
    }
    client_->update();
}

void MainWindow::doubleClicked(const QPoint& position) {
    const auto hit = tileAt(configuration_, view_, position.x(), position.y());
    if (!hit) return;
    const DoseGroup* group = configuration_.group(hit->group);
    const Timeline& timeline = hit->normalisation ? group->normalisation : group->measurement;
    if (TimelineImage* image = timeline.at(hit->slot); image != nullptr && image->image)
        openViewer(*image);
}

// The compact viewer works on the image itself; it replaces the one a double
// click opened before.
void MainWindow::openViewer(TimelineImage& image) {
    viewer_.reset();
    viewer_ = std::make_unique<ViewerWindow>(*image.image, ViewerForm::Compact, dialogs_,
                                             screenFormat_, &configuration_, this);
    viewedImage_ = image.serial;
    viewer_->show();
}

// After "Neu", a load or a deleted dose group the viewer's image may be gone:
// the viewer stays open on its copy but can no longer write back.
void MainWindow::releaseViewerIfItsImageWent() {
    if (!viewer_ || viewedImage_ == 0) return;
    for (int g = 0; g < configuration_.doseGroupCount; ++g)
        for (const Timeline* timeline :
             {&configuration_.group(g)->measurement, &configuration_.group(g)->normalisation})
            for (int slot = 0; slot < timeline->count; ++slot)
                if (timeline->at(slot)->serial == viewedImage_) return;
    viewer_->releaseSource();
    viewedImage_ = 0;
}

void MainWindow::scrolled(int value) {
    view_.firstVisibleGroup = value;
    client_->update();
}

// ---- state -> controls ------------------------------------------------------------

void MainWindow::refresh() {
    releaseViewerIfItsImageWent();
    fileText_->setText(filePath_.isEmpty() ? QStringLiteral("<Nicht gespeichert>")
                                           : QFileInfo(filePath_).fileName());
    fileText_->setToolTip(filePath_);
    groupCountText_->setText(QString::number(configuration_.doseGroupCount));
    const DoseGroup* natural = configuration_.group(0);
    naturalText_->setText(imageCountText(natural ? natural->measurement.count : 0));
    int normalisationImages = 0;
    for (int g = 0; g < configuration_.doseGroupCount; ++g)
        normalisationImages += configuration_.group(g)->normalisation.count;
    normalisationText_->setText(imageCountText(normalisationImages));
    rebuildEvaluationList();
    updateScrollBar();
    refreshMenu();
    client_->update();
}

void MainWindow::refreshMenu() {
    action(kEvaluateShineDown)->setEnabled(configuration_.shineDown.present != 0);
    action(kEvaluateGrowth)->setEnabled(!evaluationList_->selectedItems().isEmpty());
    action(kShowNormalisation)->setChecked(view_.showNormalisation);
}

void MainWindow::rebuildEvaluationList() {
    const std::vector<int> selected = selectedEvaluationLines();
    evaluationList_->clear();
    for (int i = 0; i < configuration_.growthEvaluationCount; ++i) {
        const GrowthEvaluation& evaluation = *configuration_.growthEvaluations[std::size_t(i)];
        evaluationList_->addItem(QString::fromStdString(growthEvaluationLine(evaluation, i + 1)));
    }
    for (const int line : selected)
        if (line < evaluationList_->count()) evaluationList_->item(line)->setSelected(true);
}

std::vector<int> MainWindow::selectedEvaluationLines() const {
    std::vector<int> lines;
    for (int i = 0; i < evaluationList_->count(); ++i)
        if (evaluationList_->item(i)->isSelected()) lines.push_back(i);
    return lines;
}

// Shown when the groups do not fit beside each other (one column more than
// there are groups, the normalisation timelines doubling each group's width,
// against eight columns); the first visible group runs from 0 to the group
// that fills the last column.
void MainWindow::updateScrollBar() {
    const int n = configuration_.doseGroupCount;
    const int columns = view_.showNormalisation ? 4 : 8;
    scrollBar_->setVisible((n + 1) * (view_.showNormalisation ? 2 : 1) > 8);
    scrollBar_->setPageStep(columns);
    const QSignalBlocker blocker(scrollBar_);
    scrollBar_->setRange(0, std::max(0, n - columns));
    scrollBar_->setValue(view_.firstVisibleGroup);  // limited to the range
    view_.firstVisibleGroup = scrollBar_->value();
}

// ---- helpers ---------------------------------------------------------------------

bool MainWindow::askDiscardChanges() {
    if (!hasUnsavedChanges()) return true;
    return dialogs_.showMessage(this, kCaption, kDiscardQuestion, MessageButtons::YesNo,
                                MessageIcon::Warning) == MessageAnswer::Yes;
}

void MainWindow::markSaved() {
    savedOutline_ = ConfigurationOutline(configuration_);
}

void MainWindow::setFileTitle(const QString& path) {
    filePath_ = QFileInfo(path).absoluteFilePath();
    setWindowTitle(kFileCaptionPrefix + filePath_);
}

void MainWindow::clearSelection() {
    view_.selectedGroup = -1;
    view_.selectedSlot = -1;
}

// ---- closing -------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_ && !askDiscardChanges()) {
        event->ignore();
        return;
    }
    closing_ = true;
    QDialog::closeEvent(event);  // ends exec() through reject()
}

// Escape does not end the program; only closing the window does.
void MainWindow::reject() {
    if (closing_) QDialog::reject();
}
