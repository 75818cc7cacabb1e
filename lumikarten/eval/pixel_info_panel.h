// PixelInfoPanel: the pixel information panel of the evaluation window, a
// bordered panel without title bar that lies over the window's top-left
// corner and shows the growth curve of one pixel with its texts: position,
// equivalent dose with error, r², iterations and the fit parameters.
//
// The panel keeps its PixelCurve while it is open; the curve is drawn once,
// when the panel is made. Left clicks on the panel stay on it; a right click
// goes on to the window below (which closes the panel), and so does a double
// click whose first click opened the panel (it was meant for the map under
// it). Every static text carries its template id as object name; the line
// that says why a result is missing is "note".
#pragma once

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <map>

#include "lumikarten/eval/pixel_curve.h"
#include "lumikarten/eval/static_text_sink.h"

class PixelInfoPanel : public QFrame, public StaticTextSink {
    Q_OBJECT
public:
    // yMode 0: the growth data on the y axis; 1: the normalisation values.
    PixelInfoPanel(PixelCurve curve, int yMode, QWidget* parent);

    const PixelCurve& curve() const { return curve_; }
    int yMode() const { return yMode_; }
    const QImage& picture() const { return picture_; }

    void setStaticText(int controlId, const std::string& text) override;

    // The curve's rectangle in the panel.
    static constexpr QRect kCurveRect{10, 10, 300, 300};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool pressedSinceOpened_ = false;
    PixelCurve curve_;
    int yMode_ = 0;
    QImage picture_;  // the curve, transparent around it
    std::map<int, QLabel*> texts_;
};
