// DepthModelWindow, the one window of Schichtdosis ("Schichtdosis"): sliders
// and edit fields set the depth model's parameters, check boxes choose the
// plotted curves, the depth plot and the time plot show them, and two buttons
// write the profile export and the parameter scan.
//
// Handlers follow two directions: "the user changed a control" reads all
// controls into the parameters (readInputs) and recomputes; "the model
// changed" redraws the plots and writes the result texts (draw).
//
// Every control with a template id carries it as object name ("1003").
// The About box is reached through the window's context menu (right mouse
// button anywhere on the window) and the key F1: the item
// "Inf&o über Schichtdosis..." stands where the system menu would hold it.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>
#include <functional>

#include "schichtdosis/depth_model.h"
#include "schichtdosis/grid_scan_dialog.h"
#include "schichtdosis/plot_curves.h"
#include "schichtdosis/slider_scale.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class UserDialogs;

class DepthModelWindow : public QDialog {
    Q_OBJECT
public:
    // dialogs: every message box and file dialog goes through it.
    explicit DepthModelWindow(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~DepthModelWindow() override;

    const DepthModel& model() const { return model_; }
    const QImage& depthPicture() const { return depthPicture_; }
    const QImage& timePicture() const { return timePicture_; }
    float depthPlotMaximum() const { return depthPlotMaximum_; }
    float timePlotMaximum() const { return timePlotMaximum_; }
    QAction* aboutAction() const { return aboutAction_; }

    // Seams for tests: how the grid dialog and the About box are shown.
    void setGridScanPrompt(GridScanPrompt prompt) { gridScanPrompt_ = std::move(prompt); }
    void setAboutPrompt(std::function<void(QWidget*)> prompt) { aboutPrompt_ = std::move(prompt); }

    // The picture positions in the client area.
    static constexpr QPoint kDepthPlotOrigin{20, 20};
    static constexpr QPoint kTimePlotOrigin{20, 540};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SliderControl {
        QSlider* slider = nullptr;
        SliderScale scale;
    };

    void buildControls();
    void setInitialState();

    // user changed a control -> model
    void readInputs();
    void recompute();
    void onSliderReleased(int sliderId);
    void onCurveClicked();
    void onAutomaticDepthClicked();
    void onAutomaticTimeClicked();
    void exportProfile();
    void scanParameters();
    void showAbout();

    // model changed -> controls
    void draw();
    void writeSliderText(int sliderId);

    float sliderReading(int sliderId) const;
    SliderScale depthSliderScale() const;
    bool refuseSummationStep();

    UserDialogs& dialogs_;
    DepthModel model_;
    DepthModelParameters parameters_;
    float depthPlotMaximum_ = 1.5f;
    float timePlotMaximum_ = 0.1f;
    bool automaticDepthMaximum_ = true;
    bool automaticTimeMaximum_ = true;
    DepthCurveSelection depthCurvesShown_{};
    TimeCurveSelection timeCurvesShown_{};
    QImage depthPicture_;
    QImage timePicture_;
    bool busy_ = false;  // guards against re-entry while a message box is open

    // Controls (owned by Qt's parent-child tree).
    QLineEdit* upperEdgeEdit_ = nullptr;        // 1003
    QLineEdit* lowerEdgeEdit_ = nullptr;        // 1004
    QLineEdit* depthMaximumEdit_ = nullptr;     // 1031
    QLineEdit* integralScalingEdit_ = nullptr;  // 1032
    QLineEdit* timeMaximumEdit_ = nullptr;      // 1037
    QLineEdit* timeAxisEdit_ = nullptr;         // 1038
    QLineEdit* rate1Edit_ = nullptr;            // 1040
    QLineEdit* rate2Edit_ = nullptr;            // 1041
    QLineEdit* summationStepEdit_ = nullptr;    // 1047
    SliderControl muSlider_;                    // 1001
    SliderControl ratioSlider_;                 // 1006
    SliderControl intervalSlider_;              // 1015
    SliderControl depthSlider_;                 // 1017
    QCheckBox* automaticDepthBox_ = nullptr;    // 1048
    QCheckBox* automaticTimeBox_ = nullptr;     // 1050
    QCheckBox* transparencyBox_ = nullptr;      // 1046
    std::array<QCheckBox*, kDepthCurveCount> depthCurveBoxes_{};
    std::array<QCheckBox*, kTimeCurveCount> timeCurveBoxes_{};
    QLabel* depthMaximumText_ = nullptr;  // 1049
    QLabel* timeMaximumText_ = nullptr;   // 1051
    QLabel* labTotalText_ = nullptr;      // 1012
    QLabel* naturalTotalText_ = nullptr;  // 1018
    QLabel* ratioText_ = nullptr;         // 1019
    QAction* aboutAction_ = nullptr;
    QWidget* depthView_ = nullptr;  // shows depthPicture_ at kDepthPlotOrigin
    QWidget* timeView_ = nullptr;   // shows timePicture_ at kTimePlotOrigin

    GridScanPrompt gridScanPrompt_;
    std::function<void(QWidget*)> aboutPrompt_;
};
