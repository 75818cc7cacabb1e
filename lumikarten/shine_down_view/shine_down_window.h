// ShineDownWindow ("Lumikarten - Ausleuchtkurven"): the modal window of
// "Ausleuchtkurven auswerten". Two panels show maps chosen in their lists
// (the shine-down maps and, when a plateau result exists, the plateau maps)
// in display ranges the user sets; the histogram below shows the
// distribution of a chosen map in a chosen range with its statistics. A left
// click on a panel shows the decay curve of that pixel with the fitted model
// and the fit's numbers or, on a plateau map, the pixel's plateau line across
// the evaluations; a double click opens the viewer on the panel's map.
//
// The window is thin: a ShineDownSession holds the lists, ranges and the
// histogram and builds the curves. The controls lie on a client area of fixed
// size that ScreenFit scrolls on small screens.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "lumikarten/eval/static_text_sink.h"
#include "lumikarten/shine_down_view/shine_down_session.h"

class QComboBox;
class QLabel;
class QLineEdit;
class WindowOpener;

class ShineDownWindow : public QDialog, private StaticTextSink {
    Q_OBJECT
public:
    // opener: the viewer opened on a panel's map by a double click.
    ShineDownWindow(Configuration& configuration, WindowOpener& opener, QWidget* parent = nullptr);
    ~ShineDownWindow() override;

    ShineDownSession& session() { return session_; }
    // Shows the map of that name in a panel (0, 1) or, with panel −1, in the
    // histogram, as choosing it in the list does; false when no map has the name.
    bool chooseMap(int panel, const std::string& name);
    // The curve shown, if any: a decay curve or a plateau line.
    const std::optional<DecayCurve>& shownCurve() const { return curve_; }
    const std::optional<PlateauLine>& shownPlateauLine() const { return plateau_; }
    // The lines beside the curve as shown, and the heading above it.
    QString curveText() const;
    QString curveHeading() const;

    // Where panel 0 or 1 draws its map, in client coordinates.
    static QRect panelRect(int panel);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Canvas;
    friend class Canvas;

    void buildControls();
    void buildPanelControls();
    void buildCurveTexts();
    void buildHistogramControls();
    QLabel* addLabel(const QString& caption, int x, int y, int w);
    QLineEdit* addEdit(const QString& name, int x, int y);
    // A list of the maps the window shows.
    QComboBox* addMapList(const QString& name, int x, int y, int w);
    void showPanelRange(int panel);
    void showHistogramRange();
    void showHistogram();
    void showCurve();
    void showCurveHeading();
    void setStaticText(int controlId, const std::string& text) override;
    // The panel under a point and the pixel of its map, if any.
    bool pixelAt(QPoint point, int& panel, QPoint& pixel) const;

    Configuration& configuration_;
    ShineDownSession session_;
    WindowOpener& opener_;
    std::optional<DecayCurve> curve_;
    std::optional<PlateauLine> plateau_;
    // Whether the last click was on a plateau map; none before the first.
    std::optional<bool> clickedPlateau_;
    bool filling_ = false;

    QWidget* client_ = nullptr;
    Canvas* canvas_ = nullptr;
    QImage plotPicture_;
    std::array<QComboBox*, ShineDownSession::kPanelCount> panelLists_{};
    std::array<QLineEdit*, ShineDownSession::kPanelCount> startEdits_{};
    std::array<QLineEdit*, ShineDownSession::kPanelCount> endEdits_{};
    QComboBox* histogramList_ = nullptr;
    QLineEdit* histogramStart_ = nullptr;
    QLineEdit* histogramEnd_ = nullptr;
    QLabel* curveHeading_ = nullptr;
    QLabel* curveText_ = nullptr;
    std::map<int, QLabel*> plotTexts_;
};
