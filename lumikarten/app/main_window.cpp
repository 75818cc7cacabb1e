#include "lumikarten/app/main_window.h"

#include <QAction>
#include <QActionGroup>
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
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "common/screen_fit.h"
#include "common/user_dialogs.h"
#include "common/version.h"
#include "lumikarten/app/about_box.h"
#include "lumikarten/app/file_work.h"
#include "lumikarten/app/grid_drawing.h"
#include "lumikarten/config_view/configuration_summary_window.h"
#include "lumikarten/help/help_window.h"
#include "lumikarten/shine_down_view/shine_down_window.h"
#include "lumikarten/calc/calculation_commands.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/config/dose_group_editor.h"
#include "lumikarten/config/image_assignment_dialog.h"
#include "lumikarten/config/tile_rendering.h"
#include "lumikarten/eval/evaluation_window.h"
#include "lumikarten/image/rendering.h"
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

// Where the recently opened configurations are kept in the desktop's settings store.
const QString kSettingsOrganisation = QStringLiteral("Lumikarten");
const QString kSettingsApplication = QStringLiteral("Lumikarten");
const QString kRecentFilesKey = QStringLiteral("recentFiles");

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
// mouse, wheel and key input on it. The group box, the list and the scroll
// bars lie on top.
class MainWindow::GridArea : public QWidget {
public:
    explicit GridArea(MainWindow& window) : QWidget(&window), window_(window) {
        setObjectName(QStringLiteral("clientArea"));
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        drawConfiguration(painter, window_.configuration_, window_.grid_.view());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) window_.pressed(event->position().toPoint());
    }
    // The second press of a double click is not a click of its own.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) window_.doubleClicked(event->position().toPoint());
    }
    // The grid takes the wheel where it can move; otherwise the event goes on
    // to the page around it (small screens).
    void wheelEvent(QWheelEvent* event) override {
        QPoint delta = event->angleDelta();
        bool sideways = std::abs(delta.x()) > std::abs(delta.y());
        if (event->modifiers() & Qt::ShiftModifier) {  // Shift turns the wheel sideways
            sideways = true;
            if (delta.x() == 0) delta.setX(delta.y());
        }
        pending_ += sideways ? delta.x() : delta.y();
        // One step per notch (120), towards the end for a wheel turned down
        // or to the right.
        const int steps = -pending_ / 120;
        pending_ += steps * 120;
        if (steps == 0 || window_.wheel(steps, sideways))
            event->accept();
        else
            event->ignore();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!window_.key(event->key())) QWidget::keyPressEvent(event);
    }

private:
    MainWindow& window_;
    int pending_ = 0;  // wheel angle below one notch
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

void MainWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    client_->setFocus();  // the arrow keys scroll the grid from the start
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
    // Image counts: the natural signal's measurement images, then the
    // measurement and the normalisation images of all groups (natural included).
    label(QStringLiteral("Natürliche Lumineszenz-Daten:"), 4, 34, 112);
    label(QStringLiteral("Messdaten, alle Gruppen:"), 4, 42, 108);
    label(QStringLiteral("Normierungsdaten, alle Gruppen:"), 4, 50, 112);
    fileText_ = withControlId(label(QStringLiteral("<Nicht gespeichert>"), 116, 13, 70), 1222);
    groupCountText_ = withControlId(label(QStringLiteral("0"), 117, 25, 69), 1223);
    naturalText_ = withControlId(label(QStringLiteral("Nicht vorhanden"), 117, 33, 69), 1224);
    measurementText_ = label(QStringLiteral("Nicht vorhanden"), 117, 41, 69);
    measurementText_->setObjectName(QStringLiteral("measurementImages"));
    normalisationText_ = withControlId(label(QStringLiteral("Nicht vorhanden"), 117, 49, 69), 1225);
    for (QLabel* text :
         {fileText_, groupCountText_, naturalText_, measurementText_, normalisationText_})
        text->raise();  // above the group box's frame

    evaluationList_ = withControlId(new QListWidget(client_), 1130);
    evaluationList_->setSelectionMode(QAbstractItemView::MultiSelection);
    kUnits.place(evaluationList_, 194, 4, 156, 82);
    // "Berechnung Wachstumskurve" shows the evaluation selected first.
    connect(evaluationList_, &QListWidget::itemSelectionChanged, this, [this] {
        if (viewer_ && detailChoice_.mode() == PixelDetailMode::GrowthCalculated)
            viewer_->redrawPixelDetail();
    });

    // The vertical scroll bar moves the grid over the time slots, the
    // horizontal one over the dose groups, one slot or group per step.
    verticalScrollBar_ = withControlId(new QScrollBar(Qt::Vertical, client_), 1040);
    kUnits.place(verticalScrollBar_, 576, 88, 8, 346);
    verticalScrollBar_->setSingleStep(1);
    verticalScrollBar_->hide();
    connect(verticalScrollBar_, &QScrollBar::valueChanged, this,
            [this](int value) { scrolledSlots(value); });
    scrollBar_ = withControlId(new QScrollBar(Qt::Horizontal, client_), 1042);
    kUnits.place(scrollBar_, 0, 436, 576, 8);
    scrollBar_->setSingleStep(1);
    connect(scrollBar_, &QScrollBar::valueChanged, this,
            [this](int value) { scrolledGroups(value); });

    menuBar_ = new QMenuBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar_);
    // On a screen smaller than the window the client area scrolls.
    screenFit_ = new ScreenFit(*this, client_, layout);

    // Where the system menu would hold it: the context menu, and F1.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    aboutAction_ = new QAction(QStringLiteral("Inf&o über Lumikarten..."), this);
    aboutAction_->setObjectName(controlName(16));
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(aboutAction_);
    connect(aboutAction_, &QAction::triggered, this, [this] { showAbout(); });
}

QAction* MainWindow::addItem(QMenu* menu, const QString& text, int id,
                             std::function<void()> handler) {
    QAction* action = menu->addAction(text);
    action->setObjectName(controlName(id));
    connect(action, &QAction::triggered, this, std::move(handler));
    return action;
}

// Items without a function keep the state they start with, check mark included.
QAction* MainWindow::addFixedItem(QMenu* menu, const QString& text, int id, bool enabled,
                                  bool checked) {
    QAction* action = menu->addAction(text);
    action->setObjectName(controlName(id));
    action->setEnabled(enabled);
    if (checked) {
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::toggled, action, [action] { action->setChecked(true); });
    }
    return action;
}

// The desktop's usual keys; the actions also belong to the window, so the
// keys work while no menu is open.
void MainWindow::giveKey(QAction* action, QKeySequence keys) {
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
}

void MainWindow::buildMenus() {
    buildConfigurationMenu();
    QMenu* view = buildViewMenu();
    QMenu* evaluation = buildCalculationMenus();
    connect(view, &QMenu::aboutToShow, this, [this] { refreshMenu(); });
    connect(evaluation, &QMenu::aboutToShow, this, [this] { refreshMenu(); });
}

void MainWindow::buildConfigurationMenu() {
    QMenu* configuration = menuBar_->addMenu(QStringLiteral("&Konfiguration"));
    configurationMenu_ = configuration;
    giveKey(addItem(configuration, QStringLiteral("&Neu"), kNew, [this] { newConfiguration(); }),
            QKeySequence(Qt::CTRL | Qt::Key_N));
    giveKey(addItem(configuration, QStringLiteral("&Laden"), kLoad, [this] { load(); }),
            QKeySequence(Qt::CTRL | Qt::Key_O));
    giveKey(addItem(configuration, QStringLiteral("&Speichern"), kSave, [this] { save(); }),
            QKeySequence(Qt::CTRL | Qt::Key_S));
    configuration->addSeparator();
    addItem(configuration, QStringLiteral("Dosisgruppen editieren..."), kEditDoseGroups,
            [this] { editDoseGroups(); });
    configuration->addSeparator();
    addItem(configuration, QStringLiteral("Bild(er) laden"), kLoadImages, [this] { loadImages(); });
    recentSeparator_ = configuration->addSeparator();
    giveKey(addItem(configuration, QStringLiteral("Beenden"), kExit, [this] { close(); }),
            QKeySequence(Qt::CTRL | Qt::Key_Q));
    rebuildRecentMenu();
}

QMenu* MainWindow::buildViewMenu() {
    QMenu* view = menuBar_->addMenu(QStringLiteral("Ansicht"));
    view->setObjectName(QStringLiteral("Ansicht"));
    connect(addFixedItem(view, QStringLiteral("Konfiguration anzeigen"), kShowConfiguration, true,
                         true),
            &QAction::triggered, this, [this] {
                ConfigurationSummaryWindow window(configuration_, filePath_, this);
                opener_.showModal(window);
            });
    addItem(view, QStringLiteral("Normierungsdaten anzeigen"), kShowNormalisation, [this] {
        toggleNormalisation();
    })->setCheckable(true);
    // One mode at a time; a mode without its results is grey (refreshMenu).
    QMenu* doubleClick = view->addMenu(QStringLiteral("Doppelklick zeigt"));
    auto* detailModes = new QActionGroup(this);
    detailModes->setExclusive(true);
    auto mode = [&](const QString& text, int id, PixelDetailMode detailMode) {
        QAction* action =
            addItem(doubleClick, text, id, [this, detailMode] { chooseDetailMode(detailMode); });
        action->setCheckable(true);
        detailModes->addAction(action);
    };
    mode(QStringLiteral("Rohdaten Wachstumskurve"), kDoubleClickGrowthRaw,
         PixelDetailMode::GrowthRaw);
    mode(QStringLiteral("Berechnung Wachstumskurve"), kDoubleClickGrowthCalculated,
         PixelDetailMode::GrowthCalculated);
    doubleClick->addSeparator();
    mode(QStringLiteral("Rohdaten Ausleuchtkurven"), kDoubleClickShineDownRaw,
         PixelDetailMode::ShineDownRaw);
    mode(QStringLiteral("Berechnung Ausleuchtkurven"), kDoubleClickShineDownCalculated,
         PixelDetailMode::ShineDownCalculated);
    doubleClick->addSeparator();
    mode(QStringLiteral("Plateau"), kDoubleClickPlateau, PixelDetailMode::Plateau);
    QMenu* tiles = view->addMenu(QStringLiteral("Größe Kacheln"));
    addFixedItem(tiles, QStringLiteral("Groß"), kTilesLarge, false, false);
    addFixedItem(tiles, QStringLiteral("Mittel"), kTilesMedium, true, true);
    addFixedItem(tiles, QStringLiteral("Klein"), kTilesSmall, false, false);
    return view;
}

QMenu* MainWindow::buildCalculationMenus() {
    QMenu* calculations = menuBar_->addMenu(QStringLiteral("&Berechnungen"));
    addItem(calculations, QStringLiteral("Ausleuchtkurven berechnen"), kCalculateShineDown,
            [this] { calculateShineDownCurves(); });
    addItem(calculations, QStringLiteral("Wachstumskurven berechnen"), kCalculateGrowth,
            [this] { calculateGrowthCurves(); });
    calculations->addSeparator();
    addItem(calculations, QStringLiteral("Plateau berechnen"), kCalculatePlateau,
            [this] { calculatePlateau(); });

    QMenu* evaluation = menuBar_->addMenu(QStringLiteral("Auswertung"));
    evaluation->setObjectName(QStringLiteral("Auswertung"));
    connect(addFixedItem(evaluation, QStringLiteral("Ausleuchtkurven auswerten"),
                         kEvaluateShineDown, false, false),
            &QAction::triggered, this, [this] {
                if (configuration_.shineDown.present == 0) return;
                ShineDownWindow window(configuration_, opener_, this);
                opener_.showModal(window);
                refresh();
            });
    addItem(evaluation, QStringLiteral("Wachstumskurven auswerten"), kEvaluateGrowth,
            [this] { evaluateGrowthCurves(); });

    QMenu* help = menuBar_->addMenu(QStringLiteral("?"));
    addItem(help, QStringLiteral("Hilfe"), kHelp, [this] { showHelp(this); });
    help->addSeparator();
    addItem(help, QStringLiteral("Informationen zu..."), kAbout, [this] { showAbout(); });
    return evaluation;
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
    grid_.showFromStart();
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

void MainWindow::openRecentFile(const QString& path) {
    if (!askDiscardChanges()) return;
    loadFolder_ = folderOf(path);
    if (loadFile(path)) return;
    // Gone or broken: it leaves the list.
    QStringList files = recentFiles();
    files.removeAll(path);
    QSettings(kSettingsOrganisation, kSettingsApplication).setValue(kRecentFilesKey, files);
    rebuildRecentMenu();
}

QString MainWindow::fileProblemText(const char* problem, const QString& path) const {
    return QString::fromUtf8(problem) + QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
}

bool MainWindow::loadFile(const QString& path) {
    // Read and drawn beside the user-interface thread into a configuration of
    // its own; the window's configuration is untouched until it is complete.
    Configuration loaded;
    ConfigFileError error = ConfigFileError::None;
    const std::string file = QFile::encodeName(path).toStdString();
    runFileWork(this, QStringLiteral("Laden der Konfiguration..."), QFileInfo(path).fileName(),
                [&] {
                    error = loadConfiguration(file, loaded);
                    if (error == ConfigFileError::None) buildTiles(loaded);
                });
    if (error != ConfigFileError::None) {
        // The configuration and the title stay as they were.
        dialogs_.inform(this, kCaption, fileProblemText(configFileErrorText(error), path));
        return false;
    }
    // The dose groups and shine-down results change hands as a load into the
    // window's configuration would change them: growth evaluations, the
    // plateau result and the shine-down group index stay.
    configuration_.doseGroups.swap(loaded.doseGroups);
    std::swap(configuration_.doseGroupCount, loaded.doseGroupCount);
    const std::int32_t doseGroupIndex = configuration_.shineDown.doseGroupIndex;
    std::swap(configuration_.shineDown, loaded.shineDown);
    configuration_.shineDown.doseGroupIndex = doseGroupIndex;

    setFileTitle(path);
    grid_.showFromStart();
    markSaved();
    rememberRecentFile(filePath_);
    refresh();  // releases a viewer whose image was in the old groups, which go now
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
    if (saveFile(path))
        dialogs_.inform(this, kCaption, QStringLiteral("Daten gespeichert"),
                        MessageIcon::Information);
}

bool MainWindow::saveFile(const QString& path) {
    ConfigFileError error = ConfigFileError::None;
    const std::string file = QFile::encodeName(path).toStdString();
    runFileWork(this, QStringLiteral("Speichern der Konfiguration..."), QFileInfo(path).fileName(),
                [&] { error = saveConfiguration(configuration_, file); });
    if (error != ConfigFileError::None) {
        // A failed save names no file in the title: the data are not in it.
        dialogs_.inform(this, kCaption, fileProblemText(configFileErrorText(error), path));
        return false;
    }
    setFileTitle(path);
    markSaved();
    rememberRecentFile(filePath_);
    refresh();
    return true;
}

void MainWindow::editDoseGroups() {
    const DoseGroup* selected = grid_.selectedDoseGroup();
    DoseGroupEditor editor(configuration_, dialogs_, this);
    opener_.showModal(editor);
    grid_.followEditedGroups(selected);
    refresh();
}

void MainWindow::loadImages() {
    FileDialogOptions options;
    options.folder = imageFolder_;
    options.filter = kSpeFilter;
    const QString path = dialogs_.chooseOpenFile(this, options);
    if (path.isEmpty()) return;
    imageFolder_ = folderOf(path);
    if (const auto dialog = ImageAssignmentDialog::open(path, configuration_, opener_, this))
        opener_.showModal(*dialog);
    refresh();
}

void MainWindow::toggleNormalisation() {
    grid_.toggleNormalisation();
    refresh();
}

void MainWindow::calculateShineDownCurves() {
    calculateShineDown(this, configuration_, grid_.view().selectedGroup, opener_);
    refresh();
}

void MainWindow::calculateGrowthCurves() {
    calculateGrowth(this, configuration_, grid_.growthSlot(), opener_);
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
        EvaluationWindow window(configuration_, *evaluation, opener_, this);
        opener_.showModal(window);
    }
    refresh();
}

void MainWindow::chooseDetailMode(PixelDetailMode mode) {
    detailChoice_.choose(mode, configuration_);
    refreshMenu();
    if (viewer_) viewer_->redrawPixelDetail();
}

void MainWindow::Opener::openPlateauMaps(QWidget* parent) {
    ProgramWindowOpener::openPlateauMaps(parent);
    window_.refresh();
}

void MainWindow::showAbout() {
    AboutBox box(this);
    opener_.showModal(box);
}

// ---- mouse, wheel and keys --------------------------------------------------------

void MainWindow::pressed(const QPoint& position) {
    grid_.press(position.x(), position.y());
    client_->update();
}

void MainWindow::doubleClicked(const QPoint& position) {
    if (TimelineImage* image = grid_.imageAt(position.x(), position.y())) openViewer(*image);
}

// The compact viewer works on the image itself; it replaces the one a double
// click opened before.
void MainWindow::openViewer(TimelineImage& image) {
    viewer_.reset();
    viewer_ = std::make_unique<ViewerWindow>(*image.image, ViewerForm::Compact, opener_,
                                             &configuration_, this);
    viewedImage_ = image.serial;
    viewer_->setPixelDetailSource([this](int column, int row) {
        const std::vector<int> lines = selectedEvaluationLines();
        return pixelDetail(configuration_, detailChoice_.mode(),
                           locateImage(configuration_, viewedImage_),
                           detailEvaluation(configuration_, lines), column, row);
    });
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

void MainWindow::scrolledGroups(int value) {
    grid_.setFirstVisibleGroup(value);
    client_->update();
}

void MainWindow::scrolledSlots(int value) {
    grid_.setFirstVisibleSlot(value);
    client_->update();
}

bool MainWindow::wheel(int steps, bool sideways) {
    if (!grid_.wheel(steps, sideways)) return false;
    updateScrollBars();
    client_->update();
    return true;
}

bool MainWindow::key(int key) {
    GridKey gridKey;
    switch (key) {
        case Qt::Key_Left: gridKey = GridKey::Left; break;
        case Qt::Key_Right: gridKey = GridKey::Right; break;
        case Qt::Key_Up: gridKey = GridKey::Up; break;
        case Qt::Key_Down: gridKey = GridKey::Down; break;
        case Qt::Key_PageUp: gridKey = GridKey::PageUp; break;
        case Qt::Key_PageDown: gridKey = GridKey::PageDown; break;
        case Qt::Key_Home: gridKey = GridKey::Home; break;
        case Qt::Key_End: gridKey = GridKey::End; break;
        default: return false;
    }
    if (grid_.key(gridKey)) {
        updateScrollBars();
        client_->update();
    }
    return true;  // a grid key, even where the grid is at its end
}

// ---- state -> controls ------------------------------------------------------------

void MainWindow::refresh() {
    releaseViewerIfItsImageWent();
    grid_.fitToConfiguration();
    fileText_->setText(filePath_.isEmpty() ? QStringLiteral("<Nicht gespeichert>")
                                           : QFileInfo(filePath_).fileName());
    fileText_->setToolTip(filePath_);
    groupCountText_->setText(QString::number(configuration_.doseGroupCount));
    const ImageCounts counts = imageCounts(configuration_);
    naturalText_->setText(imageCountText(counts.natural));
    measurementText_->setText(imageCountText(counts.measurement));
    normalisationText_->setText(imageCountText(counts.normalisation));
    rebuildEvaluationList();
    updateScrollBars();
    refreshMenu();
    client_->update();
    // The results behind the pixel detail may have changed.
    if (viewer_) viewer_->redrawPixelDetail();
}

void MainWindow::refreshMenu() {
    action(kEvaluateShineDown)->setEnabled(configuration_.shineDown.present != 0);
    action(kEvaluateGrowth)->setEnabled(!evaluationList_->selectedItems().isEmpty());
    action(kShowNormalisation)->setChecked(grid_.view().showNormalisation);
    detailChoice_.follow(configuration_);
    const std::pair<int, PixelDetailMode> modes[] = {
        {kDoubleClickGrowthRaw, PixelDetailMode::GrowthRaw},
        {kDoubleClickGrowthCalculated, PixelDetailMode::GrowthCalculated},
        {kDoubleClickShineDownRaw, PixelDetailMode::ShineDownRaw},
        {kDoubleClickShineDownCalculated, PixelDetailMode::ShineDownCalculated},
        {kDoubleClickPlateau, PixelDetailMode::Plateau}};
    for (const auto& [id, mode] : modes) {
        action(id)->setEnabled(pixelDetailAvailable(mode, configuration_));
        action(id)->setChecked(detailChoice_.mode() == mode);
    }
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

// The horizontal bar over the groups, the vertical one over the time slots,
// each shown when the grid overflows that way (TileGrid).
void MainWindow::updateScrollBars() {
    const GridView& view = grid_.view();
    {
        const QSignalBlocker blocker(scrollBar_);
        scrollBar_->setVisible(grid_.groupScrollShown());
        scrollBar_->setPageStep(grid_.columns());
        scrollBar_->setRange(0, grid_.lastFirstGroup());
        scrollBar_->setValue(view.firstVisibleGroup);
    }
    {
        const QSignalBlocker blocker(verticalScrollBar_);
        verticalScrollBar_->setVisible(grid_.slotScrollShown());
        verticalScrollBar_->setPageStep(kGridRowsShown);
        verticalScrollBar_->setRange(0, grid_.lastFirstSlot());
        verticalScrollBar_->setValue(view.firstVisibleSlot);
    }
}

// ---- recently opened configurations -------------------------------------------------

QStringList MainWindow::recentFiles() const {
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    return settings.value(kRecentFilesKey).toStringList();
}

void MainWindow::rememberRecentFile(const QString& path) {
    QStringList files = recentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFileCount) files.removeLast();
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    settings.setValue(kRecentFilesKey, files);
    rebuildRecentMenu();
}

// The recent files stand above "Beenden" as "&1 name.lkd" … with the whole
// path as status tip; a file that cannot be loaded any more leaves the list.
void MainWindow::rebuildRecentMenu() {
    // Later, as the action being triggered may be one of them; nameless at
    // once, so that only the new ones are found by name.
    for (QAction* old : recentActions_) {
        configurationMenu_->removeAction(old);
        old->setObjectName(QString());
        old->deleteLater();
    }
    recentActions_.clear();
    const QStringList files = recentFiles();
    for (int k = 0; k < files.size(); ++k) {
        const QString path = files[k];
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(k + 1).arg(QFileInfo(path).fileName()),
                                   configurationMenu_);
        action->setObjectName(QStringLiteral("recentFile%1").arg(k + 1));
        action->setStatusTip(QDir::toNativeSeparators(path));
        action->setToolTip(QDir::toNativeSeparators(path));
        connect(action, &QAction::triggered, this, [this, path] { openRecentFile(path); });
        configurationMenu_->insertAction(recentSeparator_, action);
        recentActions_.push_back(action);
    }
    if (!recentActions_.empty()) {
        QAction* separator = new QAction(configurationMenu_);
        separator->setSeparator(true);
        configurationMenu_->insertAction(recentActions_.front(), separator);
        recentActions_.insert(recentActions_.begin(), separator);
    }
}

// ---- helpers ---------------------------------------------------------------------

// Unsaved changes: "Speichern" saves first (and goes on only when the save
// succeeded), "Fortfahren" goes on without saving, "Abbrechen" stops.
bool MainWindow::askDiscardChanges() {
    if (!hasUnsavedChanges()) return true;
    switch (dialogs_.showMessage(this, kCaption, kDiscardQuestion,
                                 MessageButtons::SaveContinueCancel, MessageIcon::Warning)) {
        case MessageAnswer::Continue:
        case MessageAnswer::Yes:
            return true;
        case MessageAnswer::Save: {
            FileDialogOptions options;
            options.folder = filePath_.isEmpty() ? saveFolder_ : folderOf(filePath_);
            options.fileName = filePath_.isEmpty() ? QString() : QFileInfo(filePath_).fileName();
            options.filter = kConfigurationFilter;
            options.defaultExtension = QStringLiteral("lkd");
            const QString path = askSaveFileName(dialogs_, this, options);
            if (path.isEmpty()) return false;
            saveFolder_ = folderOf(path);
            return saveFile(path);
        }
        default:
            return false;
    }
}

void MainWindow::markSaved() {
    savedOutline_ = ConfigurationOutline(configuration_);
}

void MainWindow::setFileTitle(const QString& path) {
    filePath_ = QFileInfo(path).absoluteFilePath();
    setWindowTitle(kFileCaptionPrefix + filePath_);
}

// ---- closing -------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
    // A load or save still runs: the window closes only after it.
    if (fileWorkRunning() || (!closing_ && !askDiscardChanges())) {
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
