// Drawing of a PixelCurve into a rectangle of any painter target.
#pragma once

#include "lumikarten/eval/pixel_curve.h"

class QPainter;
class StaticTextSink;

// y mode 0: the signal points with error bars, the natural point, the
// equivalent dose with its error, the construction line and the fitted curve
// (the last three only with the fit results); y mode 1: the normalisation
// values only. With texts, fills the pixel information panel's static texts
// (writePixelCurveTexts) in both modes. Nothing at all, not even the axes or
// the texts, for fewer than two points. Restores the painter's pen and font.
void drawPixelCurve(QPainter& painter, const PixelCurve& curve, int left, int top, int width,
                    int height, int yMode, StaticTextSink* texts);
