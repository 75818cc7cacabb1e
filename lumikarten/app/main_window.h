// MainWindow, the window of Lumikarten ("Lumikarten 0.9.4 (build 0113)"): it
// owns the one Configuration of the run, shows every dose group as a column of
// image tiles, lets the user select a tile, lists the growth evaluations, and
// offers every other function through its menus. The program ends when it
// closes.
//
// Handlers follow two directions: commands and mouse, wheel and key input
// change the configuration or the grid's state (TileGrid: selection,
// normalisation shown, scroll positions over groups and time slots);
// refresh() then brings the information texts, the evaluation list, the
// scroll bars and the grid up to date.
//
// The grid scrolls over the dose groups (horizontal scroll bar 1042, a
// sideways wheel, the keys Left/Right/Home/End) and over the time slots
// (vertical scroll bar 1040, shown when a timeline holds more than five
// images, the wheel, the keys Up/Down/PageUp/PageDown). On a screen smaller
// than the window the whole client area scrolls as well (ScreenFit).
//
// Unsaved changes are not lost silently: "Neu" always asks (its own
// question), "Laden", a recently opened file and closing the window ask when
// the dose groups or images differ from the last save or load, offering to
// save them first.
//
// Loading and saving run beside the user-interface thread with a progress
// window when they take longer than half a second (runFileWork). The
// configurations last loaded or saved are listed in the menu "Konfiguration"
// and kept in the desktop's settings store.
//
// "Doppelklick zeigt" chooses what the compact viewer shows for a pixel
// clicked in it (PixelDetailChoice); a mode without its results is grey, and
// a chosen mode whose results go gives way to "Rohdaten Wachstumskurve".
//
// Every control and menu item with a template id carries it as object name.
// The About box is reached through the window's context menu and the key F1:
// the item "Inf&o über Lumikarten..." stands where the system menu would hold
// it.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/modal_prompt.h"
#include "lumikarten/app/program_window_opener.h"
#include "lumikarten/app/configuration_outline.h"
#include "lumikarten/app/tile_grid.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/pixel_detail/pixel_detail.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QScrollBar;
class ScreenFit;
class UserDialogs;
class ViewerWindow;

class MainWindow : public QDialog {
    Q_OBJECT
public:
    // dialogs: every message box and file dialog goes through it.
    explicit MainWindow(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    Configuration& configuration() { return configuration_; }
    const GridView& gridView() const { return grid_.view(); }
    // The menu item with the id, or null.
    QAction* action(int id) const;
    QAction* aboutAction() const { return aboutAction_; }
    // The area below the menu bar, in whose pixel coordinates the grid lies.
    QWidget* clientArea() const { return client_; }
    bool hasUnsavedChanges() const;
    // The compact viewer the last double click on a tile opened, or null.
    ViewerWindow* viewer() const { return viewer_.get(); }
    // What the compact viewer shows for a clicked pixel ("Doppelklick zeigt").
    PixelDetailMode pixelDetailMode() const { return detailChoice_.mode(); }

    // Loads a configuration file as "Laden" does once its file is chosen
    // (the program start uses it for a file named on the command line).
    // False, after the message, when the file was refused.
    bool loadFile(const QString& path);
    // Saves the configuration to path as "Speichern" does once its file is
    // chosen. False, after the message, when the save failed.
    bool saveFile(const QString& path);

    // The configurations last loaded or saved, newest first.
    QStringList recentFiles() const;
    static constexpr int kRecentFileCount = 6;

    // Seam for tests: how modal sub-dialogs (dose-group editor, image
    // assignment, calculation dialogs, About box) are shown.
    void setModalPrompt(ModalPrompt prompt) { opener_.setModalPrompt(std::move(prompt)); }

    static QString baseCaption();  // "Lumikarten 0.9.4 (build 0113)"

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    class GridArea;
    friend class GridArea;

    void buildControls();
    void buildMenus();
    void buildConfigurationMenu();
    QMenu* buildViewMenu();
    // "Berechnungen", "Auswertung" (returned) and "?".
    QMenu* buildCalculationMenus();
    // A menu item with the id as object name, calling handler when chosen.
    QAction* addItem(QMenu* menu, const QString& text, int id, std::function<void()> handler);
    QAction* addFixedItem(QMenu* menu, const QString& text, int id, bool enabled, bool checked);
    void giveKey(QAction* action, QKeySequence keys);

    // commands
    void newConfiguration();
    void load();
    void save();
    void editDoseGroups();
    void loadImages();
    void toggleNormalisation();
    void calculateShineDownCurves();
    void calculateGrowthCurves();
    void calculatePlateau();
    void evaluateGrowthCurves();
    void chooseDetailMode(PixelDetailMode mode);
    void showAbout();

    // mouse
    void pressed(const QPoint& position);
    void doubleClicked(const QPoint& position);
    void openViewer(TimelineImage& image);
    void scrolledGroups(int value);
    void scrolledSlots(int value);
    bool wheel(int steps, bool sideways);
    bool key(int key);
    void openRecentFile(const QString& path);

    // state -> controls
    void refresh();
    void refreshMenu();
    void rebuildEvaluationList();
    void updateScrollBars();
    void rebuildRecentMenu();
    void rememberRecentFile(const QString& path);
    std::vector<int> selectedEvaluationLines() const;

    void releaseViewerIfItsImageWent();
    bool askDiscardChanges();
    void markSaved();
    void setFileTitle(const QString& path);
    QString fileProblemText(const char* problem, const QString& path) const;

    // The program's window opener: the windows opened from here open others
    // through it. The plateau maps, opened from the compact viewer, bring the
    // window up to date when they close.
    class Opener final : public ProgramWindowOpener {
    public:
        Opener(UserDialogs& dialogs, MainWindow& window)
            : ProgramWindowOpener(dialogs, window.configuration_), window_(window) {}
        void openPlateauMaps(QWidget* parent) override;

    private:
        MainWindow& window_;
    };

    UserDialogs& dialogs_;
    Configuration configuration_;
    Opener opener_{dialogs_, *this};
    TileGrid grid_{configuration_};
    ConfigurationOutline savedOutline_;
    QString filePath_;  // last saved or loaded file; empty when none
    QString imageFolder_;
    QString loadFolder_;
    QString saveFolder_;
    bool closing_ = false;
    std::unique_ptr<ViewerWindow> viewer_;  // the compact viewer of a tile's image
    std::uint64_t viewedImage_ = 0;         // serial of the TimelineImage it shows
    PixelDetailChoice detailChoice_;

    QMenuBar* menuBar_ = nullptr;
    QMenu* configurationMenu_ = nullptr;
    QAction* recentSeparator_ = nullptr;  // before "Beenden"; recent files go above it
    std::vector<QAction*> recentActions_;
    QWidget* client_ = nullptr;
    ScreenFit* screenFit_ = nullptr;
    QLabel* fileText_ = nullptr;               // 1222
    QLabel* groupCountText_ = nullptr;         // 1223
    QLabel* naturalText_ = nullptr;            // 1224
    QLabel* normalisationText_ = nullptr;      // 1225
    QLabel* measurementText_ = nullptr;        // measurement images of all groups
    QListWidget* evaluationList_ = nullptr;    // 1130
    QScrollBar* verticalScrollBar_ = nullptr;  // 1040
    QScrollBar* scrollBar_ = nullptr;          // 1042
    QAction* aboutAction_ = nullptr;
};
