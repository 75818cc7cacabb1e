// ViewerWindow ("Lumikarten Viewer"): shows one image large and lets the user
// read pixel values, select a point or a rectangle and see its statistics,
// set the display range (typed, or Shift-click with the left button for the
// maximum and the right button for the minimum), turn, mirror and smooth the
// image, convert its values by a dose-rate factor, clean cosmic-ray spots,
// export it, and write it back into the caller's image ("Übernehmen").
//
// Two forms:
//   full     modal, every control; opened by the readout-noise estimate, the
//            evaluation window and the ROI editor (showFullViewer below)
//   compact  modeless, opened by the main window on a tile's image; image,
//            information, selection and export only, and beside the image
//            the detail of the pixel last clicked (pixel_detail.h): by default
//            its growth curve from the configuration's first images of every
//            dose group; the main window's "Doppelklick zeigt" chooses others
//
// The window edits a ViewerState (viewer_state.h). Handlers follow two
// directions: "the user changed a control" passes the input to the state;
// "the state changed" rewrites the texts and redraws. Filling the controls is
// guarded so that it fires no handler.
//
// "Übernehmen" (button 2) is also the full form's cancel command (Escape,
// close box): it asks "Vorhandenes Bild wirklich überschreiben?" and on "Ja"
// writes the working copy into the caller's image; with either answer the
// window closes. "Schließen" closes without writing, and so do Escape and the
// close box of the compact form, which has no "Übernehmen".
//
// Drawing: the display copy is rendered once per change of its pixels or
// limits; mouse input redraws only the marks that change.
//
// Every control with a template id carries it as object name ("1108").
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "lumikarten/pixel_detail/pixel_detail.h"
#include "lumikarten/viewer/viewer_state.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRegion;
class QRadioButton;
class UserDialogs;
class WindowOpener;

enum class ViewerForm { Full, Compact };

class ViewerWindow : public QDialog {
    Q_OBJECT
public:
    // source: the caller's image, kept by the caller; the viewer writes into
    // it only through "Übernehmen". opener: the messages and file dialogs,
    // and the plateau maps offered beside a plateau line. configuration: the
    // dose groups whose first images the compact form's pixel detail reads
    // until setPixelDetailSource replaces it (may be null: no detail).
    ViewerWindow(ImageMatrix& source, ViewerForm form, WindowOpener& opener,
                 const Configuration* configuration = nullptr, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    ViewerForm form() const { return form_; }
    const ViewerState& state() const { return state_; }
    // The caller's image is about to be deleted (the main window replaces its
    // configuration while a compact viewer is open): "Übernehmen" then writes
    // nothing.
    void releaseSource() { state_.releaseSource(); }

    // The area that shows the image and takes the mouse input.
    QWidget* imageArea() const;
    // The screen centre of pixel (x, y) in window coordinates.
    QPoint pixelCentre(int x, int y) const;
    // The compact form's picture of the pixel last clicked; null before.
    const QImage& pixelDetail() const { return detail_; }
    // What that picture shows; none before the first click.
    const std::optional<PixelDetail>& shownDetail() const { return shownDetail_; }

    // Where the compact form's pixel detail comes from (column, row of the
    // pixel clicked); replaces the growth curve from the configuration.
    using PixelDetailSource = std::function<PixelDetail(int column, int row)>;
    void setPixelDetailSource(PixelDetailSource source) { detailSource_ = std::move(source); }
    // Builds the detail of the pixel last clicked again (its source changed).
    void redrawPixelDetail();

    // Fixed places in the window, in pixels. The compact form shows the
    // image and the pixel detail side by side, so that both fit a screen of
    // 768 lines without scrolling.
    static constexpr QRect kImageBox{20, 33, 1100, 330};
    static constexpr QRect kCompactImageBox{20, 33, 540, 330};
    static constexpr QRect kIndicatorBox{670, 533, 32, 32};
    static constexpr QRect kDetailBox{595, 33, 520, 330};
    // The image box of this window's form.
    QRect imageBox() const { return form_ == ViewerForm::Compact ? kCompactImageBox : kImageBox; }

public slots:
    void reject() override;  // "Übernehmen"

private:
    class ImageArea;
    class Drawing;
    friend class ImageArea;

    void buildControls();
    void buildInformationGroups();
    void buildOperationGroups();
    void buildConversionGroup();
    void buildExportAndClose();
    void buildPixelDetail();
    QGroupBox* addGroup(const QString& title, QRect place);
    QLabel* addLabel(const QString& caption, QRect place);
    QPushButton* addButton(int id, const QString& caption, QRect place);
    QLineEdit* addEdit(int id, QRect place);
    QRadioButton* addRadio(int id, const QString& caption, QRect place);
    void showInitialState();

    // user changed a control -> state
    void operationClicked(ViewerOperation operation);
    void lowPassClicked();
    void filterChosen();
    void conversionChanged();
    void typedFactorChanged();
    void removeClicked();
    void adjustClicked();
    void manualLimitEdited(bool maximum, const QString& text);
    void exportImage(bool winX);
    void mousePressed(QPoint inWindow, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers);
    void mouseMoved(QPoint inWindow, Qt::MouseButtons buttons);
    void mouseReleased(QPoint inWindow, Qt::MouseButton button);

    // state changed -> controls
    void refreshed();
    void limitsChanged();
    void showTexts();
    void showManualLimits(int digits);
    void renderDisplayCopy();
    void showPixelDetail(PixelPosition pixel);
    // The point's cross, or the rectangle's frame, and the frame being dragged.
    void drawMarks(QPainter& painter) const;
    QRegion marksRegion() const;

    std::optional<PixelPosition> pixelAt(QPoint inWindow) const;
    LowPassKernel chosenKernel() const;
    ConversionChoice chosenConversion() const;

    ViewerState state_;
    ViewerForm form_;
    WindowOpener& opener_;
    UserDialogs& dialogs_;
    PixelDetailSource detailSource_;
    std::optional<PixelPosition> detailPixel_;
    std::optional<PixelDetail> shownDetail_;
    QImage bitmap_;  // the display copy, rendered
    float scale_ = 0.0f;
    QImage detail_;
    bool filling_ = false;
    std::vector<QWidget*> fullOnly_;  // while building: the controls of the full form only
    bool dragging_ = false;  // a plain left press on a pixel, not yet released
    std::optional<PixelPosition> dragEnd_;

    ImageArea* imageArea_ = nullptr;
    Drawing* indicatorView_ = nullptr;
    Drawing* detailView_ = nullptr;
    QLabel* sizeText_ = nullptr;                        // 1173
    std::array<QLabel*, 6> selectionTexts_{};           // 1174 ... 1179
    QLineEdit* manualMaximumEdit_ = nullptr;            // 1108
    QLineEdit* manualMinimumEdit_ = nullptr;            // 1109
    QPushButton* topViewButton_ = nullptr;              // 1218
    std::array<QRadioButton*, 3> filterButtons_{};      // 1123 ... 1125
    QLabel* kernelText_ = nullptr;                      // 1210
    QCheckBox* conversionBox_ = nullptr;                // 1211
    std::array<QRadioButton*, 3> conversionButtons_{};  // 1212 ... 1214
    QLineEdit* factorEdit_ = nullptr;                   // 1215
    QLabel* detailText_ = nullptr;                      // the pixel of the detail
    QLabel* detailLines_ = nullptr;                     // what the detail shows, its numbers
    QPushButton* plateauMapsButton_ = nullptr;
};

// Opens the viewer in its full form on image, modally through the opener, and
// returns the statistics of the rectangle last selected in it, or nothing
// when the user selected none.
std::optional<SelectionStatistics> showFullViewer(ImageMatrix& image, WindowOpener& opener,
                                                  QWidget* parent);
