// EvaluationWindow ("Lumikarten - Auswertung"): the modal window in which the
// user evaluates one growth evaluation. Six map panels show maps of the
// evaluation (and the first images of the last dose group and of the natural
// signal), the histogram of one map with its statistics and Gauss fit sits
// below them, and the fields set the result filter, the histogram range, the
// fit's start values and the trace-back range ("Bereich anpassen" sets a
// range that covers every value, "Startwerte aus Daten" the fit's start
// values from the moments). A left click on a panel opens the pixel
// information panel with that pixel's growth curve (with Shift: the
// normalisation values), a right click closes it, a double click opens the
// viewer on the panel's map (also when its first click opened the pixel
// panel under the mouse). The distribution is exported as text; the ROI
// editor, the viewer, the t-test window, the age models and the grain window
// ("Körner...") open from here.
//
// Enter in a field applies the field and never closes the window; the
// trace-back bounds are checked when their edit is finished (Enter, leaving
// the field). Closing the window while it holds ROIs that are in no file
// asks first.
//
// The window is thin: an EvaluationSession holds the histogram, trace-back
// image, ROI mask and settings and runs every computation; the window turns
// control changes into session calls and shows the results. Handlers follow
// two directions: "the user changed a control" (on...) calls the session;
// "the session changed" (show..., the canvas) brings texts and pictures up to
// date. A guard flag keeps the handlers quiet while the window fills its own
// fields. Only what changed is drawn again: a panel's map picture when it is
// another map or the filter rewrote it, the trace-back overlay (once for all
// panels) when the trace-back was marked again, the plot on its own; maps and
// overlay are rendered at the size they are drawn.
//
// On a screen smaller than the window its client area scrolls (ScreenFit);
// the pixel panel lies on the client area, over the maps.
//
// The filtered and relative maps the filter writes stay in the evaluation
// when the window closes. Every control with a template id carries it as
// object name.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "lumikarten/eval/evaluation_panels.h"
#include "lumikarten/eval/evaluation_session.h"
#include "lumikarten/eval/static_text_sink.h"

class PixelInfoPanel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class UserDialogs;
class WindowOpener;

class EvaluationWindow : public QDialog, private StaticTextSink {
    Q_OBJECT
public:
    // Runs the opening of the evaluation (filter with its progress window,
    // histogram, trace-back, statistics) and fills the controls. opener: the
    // messages and file dialogs, and the windows opened from here (the viewer
    // on a panel's map or the trace-back image, which it may change; the ROI
    // editor, the t-test, the age models and the grains).
    EvaluationWindow(Configuration& configuration, GrowthEvaluation& evaluation,
                     WindowOpener& opener, QWidget* parent = nullptr);
    ~EvaluationWindow() override;

    EvaluationSession& session() { return *session_; }
    // The open pixel information panel, or null.
    PixelInfoPanel* pixelPanel() const { return pixelPanel_; }
    // The picture of panel 0 ... 5 as last drawn.
    const QImage& panelPicture(int panel) const;

public slots:
    // Every way of closing: with ROIs that are in no file, asks first.
    void done(int result) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Canvas;
    class WaitNotice;
    friend class Canvas;

    // What a panel's map picture was drawn from; drawn again when it differs.
    struct PanelStamp {
        const ImageMatrix* map = nullptr;
        std::uint64_t filterRuns = 0;  // for the maps the filter writes
        std::uint64_t imageEdits = 0;  // maps changed by the viewer
        bool operator==(const PanelStamp&) const = default;
    };
    // What the trace-back overlay was drawn from.
    struct OverlayStamp {
        std::uint64_t traceBackRuns = 0;
        std::uint64_t imageEdits = 0;
        bool operator==(const OverlayStamp&) const = default;
    };
    // What a panel's picture was put together from: the map picture and the
    // overlay (0: none).
    struct PictureStamp {
        std::uint64_t base = 0;
        std::uint64_t overlay = 0;
        bool operator==(const PictureStamp&) const = default;
    };

    void buildControls();
    void buildHistogramGroup();
    void buildMomentsGroup();
    void buildRoiGroup();
    void buildTraceBackGroup();
    void buildFilterGroup();
    void buildButtons();
    QGroupBox* addGroup(const QString& caption, int x, int y, int w, int h);
    QLabel* addLabel(const QString& caption, int x, int y, int w);
    QLineEdit* addEdit(int id, int x, int y, int w = 60);
    QCheckBox* addCheck(int id, const QString& caption, int x, int y, int w);
    QPushButton* addButton(int id, const QString& caption, int x, int y, int w);
    // A text of the plots' lines (plotTexts_).
    QLabel* addText(int id, int x, int y, int w);
    // Fills the controls from the session's state.
    void fillControls();
    static QString startText(float value);

    // user changed a control -> session
    void onFilterEdited(FilterSetting setting, QLineEdit* edit);
    void onRangeEdited(bool start, QLineEdit* edit);
    void onGaussStartEdited(GaussStart start, QLineEdit* edit);
    void onTraceBoundEdited(bool start, QLineEdit* edit);
    void onSeriesChosen(int series);
    void onSourceChosen(int mapIndex);
    void onSwitchClicked(HistogramSwitch which, bool on);
    void onOverlayClicked();
    void onScaleStep(int step);
    void onOrderStep(int step);
    void onAdjustRange();
    void onStartValuesFromData();
    void exportDistribution();
    void exportTraceBack();
    void editRois();
    void runTTest();
    void openDoseModels();
    void openGrains();
    void openPixelPanel(QPoint point, bool normalisationValues);
    void closePixelPanel();

    // session changed -> controls and pictures
    void showHistogram();
    void showOrderList(int selected);
    void showStartValues();
    void showPanels();
    void setStaticText(int controlId, const std::string& text) override;
    PanelStamp panelStamp(int panel) const;
    float fieldNumber(const QLineEdit* edit) const;

    Configuration& configuration_;
    GrowthEvaluation& evaluation_;
    WindowOpener& opener_;
    UserDialogs& dialogs_;
    std::unique_ptr<WaitNotice> notice_;
    std::unique_ptr<EvaluationSession> session_;
    bool filling_ = false;  // the window fills its own fields: handlers stay quiet
    std::uint64_t imageEdits_ = 0;

    // The panels: each map rendered at its drawn size, the trace-back overlay
    // likewise, and the picture of each panel (map and overlay) as painted.
    std::array<BoxPicture, EvaluationSession::kPanelCount> panelBases_;
    std::array<PanelStamp, EvaluationSession::kPanelCount> baseStamps_{};
    std::array<bool, EvaluationSession::kPanelCount> baseDrawn_{};
    std::array<std::uint64_t, EvaluationSession::kPanelCount> baseVersions_{};
    BoxPicture overlay_;
    OverlayStamp overlayStamp_;
    bool overlayDrawn_ = false;
    std::uint64_t overlayVersion_ = 0;
    std::array<QImage, EvaluationSession::kPanelCount> panelPictures_;
    std::array<PictureStamp, EvaluationSession::kPanelCount> pictureStamps_{};
    std::array<bool, EvaluationSession::kPanelCount> pictureDrawn_{};
    QImage plotPicture_;  // the histogram plot, transparent around it

    Canvas* canvas_ = nullptr;
    PixelInfoPanel* pixelPanel_ = nullptr;
    std::array<QComboBox*, EvaluationSession::kPanelCount> panelLists_{};  // 1168 ... 1173
    QComboBox* sourceList_ = nullptr;                                       // 1195
    QComboBox* seriesList_ = nullptr;                                       // 1165
    QLineEdit* correlationEdit_ = nullptr;                                  // 1127
    QLineEdit* intensityEdit_ = nullptr;                                    // 1128
    QLineEdit* errorEdit_ = nullptr;                                        // 1130
    QLineEdit* rangeStartEdit_ = nullptr;                                   // 1138
    QLineEdit* rangeEndEdit_ = nullptr;                                     // 1139
    QLineEdit* traceStartEdit_ = nullptr;                                   // 1140
    QLineEdit* traceEndEdit_ = nullptr;                                     // 1141
    QLineEdit* startAEdit_ = nullptr;                                       // 1151
    QLineEdit* startXcEdit_ = nullptr;                                      // 1152
    QLineEdit* startSEdit_ = nullptr;                                       // 1153
    QCheckBox* overlayBox_ = nullptr;                                       // 1157
    QCheckBox* showFitBox_ = nullptr;                                       // 1192
    QCheckBox* showRoisBox_ = nullptr;                                      // 1156
    QCheckBox* stackedBox_ = nullptr;                                       // 1159
    QCheckBox* showTotalBox_ = nullptr;                                     // 1161
    QListWidget* orderList_ = nullptr;                                      // 1193
    std::map<int, QLabel*> plotTexts_;                                      // 1176 ... 1189
    QLabel* coverageText_ = nullptr;  // values outside the range
    QLabel* fitNote_ = nullptr;       // why the Gauss fit failed
};
