// RoiEditor, the modal window "ROIs definieren" of the evaluation window: the
// user paints up to eight regions of interest over a background image into a
// working copy of the evaluation window's ROI mask. Left button strokes add
// the brush square to the chosen ROI where it belongs to none, right button
// strokes take it out again; presses without movement paint nothing.
//
// The working mask goes back into the evaluation window's mask only through
// "Übernehmen"; "Verwerfen", Escape and the close box leave that mask as it
// was (Escape and the close box ask first when painting, clearing or loading
// changed the working mask). Saving and loading (ROI files, roi_file.h), "Alle ROIs löschen" and the
// viewer ("Hintergundbild anpassen" on the background, "ROIs als WinX
// exportieren" on the working mask) act on the working mask.
//
// The window edits a RoiEditorState (roi_editor_state.h). Handlers follow two
// directions: the user's input goes to the state; a changed mask or
// background is redrawn. A stroke redraws only the pixels it changed, so that
// painting stays smooth on large maps.
//
// Every control with a template id carries it as object name ("1159").
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <array>

#include "lumikarten/roi_editor/roi_editor_state.h"

class Configuration;
class QComboBox;
class QLabel;
struct GrowthEvaluation;
class UserDialogs;
class WindowOpener;

class RoiEditor : public QDialog {
    Q_OBJECT
public:
    // mask: the evaluation window's ROI mask; the working mask takes the size
    // of the evaluation's equivalent-dose map (the mask's own size when that
    // map is missing). The backgrounds come from the configuration's images
    // and the evaluation's maps (roiBackgrounds).
    // maskInFile: whether mask holds what a ROI file holds; "Übernehmen"
    // writes the working mask's state into it (may be null). opener: the
    // messages and file dialogs, and the viewer on the background or the mask.
    RoiEditor(RoiMask& mask, Configuration& configuration, GrowthEvaluation& evaluation,
              WindowOpener& opener, QWidget* parent = nullptr, bool* maskInFile = nullptr);
    ~RoiEditor() override;

    const RoiEditorState& state() const { return state_; }
    // The area that shows the background and the mask and takes the strokes.
    QWidget* canvas() const;
    // A point in window coordinates that lies on the mask pixel (tests,
    // tools): the first one the mouse mapping takes for that pixel.
    QPoint pointOnPixel(int column, int row) const;

    static constexpr QRect kImageBox{10, 65, 1100, 330};

public slots:
    void accept() override;  // "Übernehmen"
    void reject() override;  // Escape and the close box

private:
    class Canvas;
    friend class Canvas;

    void buildControls();

    // user changed a control -> state
    void backgroundChosen(int index);
    void adjustBackground();
    void exportMask();
    void clearMask();
    void saveMask();
    void loadMask();
    void mouseMoved(QPoint inWindow, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

    // state changed -> picture
    void rebuildPicture();
    void updatePixels(MaskPixel from, int size);
    void showPosition(MaskPixel pixel);
    QRect pictureTarget() const;

    RoiEditorState state_;
    RoiMask& mask_;
    bool* maskInFile_;
    std::array<RoiBackground, kRoiBackgroundCount> backgrounds_;
    ImageMatrix* background_ = nullptr;
    bool backgroundIsLabels_ = false;  // drawn as grains (grainLabelPicture)
    WindowOpener& opener_;
    UserDialogs& dialogs_;
    float scale_ = 0.0f;
    bool discarding_ = false;  // "Verwerfen" was clicked
    QImage base_;     // the background, rendered (RGB32)
    QImage picture_;  // the background with the mask's colours on top

    Canvas* canvas_ = nullptr;
    QComboBox* roiNumberBox_ = nullptr;   // 1159
    QComboBox* brushBox_ = nullptr;       // 1164
    QComboBox* backgroundBox_ = nullptr;  // 1112
    QLabel* columnText_ = nullptr;        // 1221
    QLabel* rowText_ = nullptr;           // 1222
};

