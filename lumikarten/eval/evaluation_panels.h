// Where the evaluation window shows its maps and its histogram, in pixels of
// the window's client area, and which map pixel a click there stands for.
//
// Six map panels of 550 x 165 pixels, panel (column c, row r) with its
// top-left corner at (10 + 565 c, 35 + 195 r); they are numbered in the order
// of their drop-down lists: column 0 rows 0 ... 2, then column 1 rows 0 ... 2.
// The histogram plot has the bottom-left corner of its bars at (20, 900).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <optional>

#include "lumikarten/image/colour_scale.h"
#include "lumikarten/image/image_matrix.h"

inline constexpr int kPanelWidth = 550;
inline constexpr int kPanelHeight = 165;
inline constexpr int kPanelStepX = 565;
inline constexpr int kPanelStepY = 195;
inline constexpr int kPanelLeft = 10;
inline constexpr int kPanelTop = 35;
inline constexpr int kPanelRows = 3;
inline constexpr QPoint kHistogramOrigin{20, 900};

// The rectangle of panel 0 ... 5.
QRect panelRect(int panel);

// The panel under a point (for the double click): 0 ... 5, or -1 beyond the
// two columns and three rows.
int panelAt(QPoint point);

// The map pixel a click stands for. The point is taken to the panel grid
// (column x / 565, row y / 195, so points beyond the six panels map the same
// way), its panel-local position held to 0 ... 550 and 0 ... 165, and mapped
// back through the centred drawing of a map of the dose map's size (the scale
// that fits the dose map into a panel). None outside the map, and for a dose
// map without pixels.
std::optional<QPoint> panelPixelAt(QPoint point, const ImageMatrix& doseMap);

// An image as drawInBox (rendering.h) draws it into a box, rendered at the
// size it is drawn: the picture, where its top-left corner lies in the box,
// and the scale. Only the drawn pixels are computed (for a 1024 x 1024 map in
// a panel 27 000 instead of a million), each from the image pixel that Qt's
// unsmoothed scaling of drawInBox takes for it, so the picture equals
// drawInBox's. Greyscale pictures are opaque (RGB32); overlay pictures are
// premultiplied ARGB32 with black transparent, as drawWithOverlays draws
// overlays. An image without pixels gives a null picture and scale 0.
struct BoxPicture {
    QImage image;
    QPoint offset;
    float scale = 0.0f;
};
BoxPicture renderForBox(const ImageMatrix& image, int boxWidth, int boxHeight, RenderMode mode);

// The image column (or row) that Qt's unsmoothed scaling takes for drawn
// column i when imageSize pixels are drawn onto drawnSize pixels (16.16 fixed
// point, each drawn pixel sampled at its centre).
int scaledSourceIndex(int i, int imageSize, int drawnSize);
