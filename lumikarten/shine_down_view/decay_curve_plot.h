// Drawing of a pixel's decay curve: the measured points against stimulation
// time and, after a successful fit, the fitted model as a line.
#pragma once

#include <QRect>

#include "lumikarten/shine_down_view/shine_down_session.h"

class QPainter;

// Axes with labels (decimal commas) in rect, the points as small squares, the
// model in red. Nothing but the frame for a curve without points.
void drawDecayCurve(QPainter& painter, const DecayCurve& curve, const QRect& rect);
