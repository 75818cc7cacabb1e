// Pixel-exact drawing primitives shared by the plots of the evaluation: lines
// that cover the pixels from the start point up to, but not including, the
// end point (so a bar "from y0 to y0 - L" is exactly L pixels high), single
// pixels, and texts placed by their top-left corner in the plots' font.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <string>

class QPainter;

namespace plot {

// An axis-parallel line, 1 pixel wide, from (x1, y1) towards (x2, y2) without
// the end point; nothing for equal points. Lines that are not axis-parallel
// are drawn with the painter's line drawing and a 1-pixel pen.
void line(QPainter& painter, const QColor& colour, int x1, int y1, int x2, int y2);

void pixel(QPainter& painter, const QColor& colour, int x, int y);

// The plots' font: "MS Sans Serif" (substituted by any sans-serif face) with
// the given pixel height, normal weight.
QFont font(int pixelHeight);

// Text (UTF-8) with its top-left corner at (x, y), transparent background,
// in the painter's current font and pen.
void text(QPainter& painter, int x, int y, const std::string& utf8);

}  // namespace plot
