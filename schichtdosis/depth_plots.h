// The two plots of the depth-model window, drawn into off-screen pictures that
// the window copies to its client area: the depth plot (500 x 500 pixels,
// depth growing downwards) and the time plot (500 x 250 pixels, intensity
// growing upwards). Background 212, 208, 200; axes black; every line solid and
// one pixel wide; pixel coordinates truncated toward zero.
//
// A plot whose maximum, thickness or time axis is zero, negative or not finite
// has no scale: its picture is only filled, and the window writes into it the
// line that says why (drawPlotNote). Curves the window leaves out are named
// below the axes (drawPlotFootnote).
#pragma once

#include <QImage>
#include <QString>

#include "schichtdosis/plot_curves.h"

inline constexpr int kDepthPlotWidth = 500;
inline constexpr int kDepthPlotHeight = 500;
inline constexpr int kTimePlotWidth = 500;
inline constexpr int kTimePlotHeight = 250;

// The picture's background colour.
QRgb plotBackground();

// maximum: the value at the end of the horizontal axis (x-unit = maximum *
// 0.0025 per pixel); the depth axis spans upperEdge ... lowerEdge over 400
// pixels. The reference line marks the value 1.
QImage drawDepthPlot(const DepthModel& model, const DepthCurveSelection& shown, float maximum,
                     float upperEdge, float lowerEdge);

// maximum: the intensity at the top of the vertical axis (200 pixels); the
// time axis spans 0 ... timeAxisMaximum over 450 pixels.
QImage drawTimePlot(const DepthModel& model, const TimeCurveSelection& shown, float maximum,
                    float timeAxisMaximum);

// Writes one short line of text, black, centred in the picture (12-pixel
// sans-serif font): the reason why an empty plot is empty.
void drawPlotNote(QImage& picture, const QString& line);

// Writes the line in the band below the plot's lower axis (depth plot: below
// row 450, time plot: below row 225): why shown curves were left out.
void drawPlotFootnote(QImage& picture, const QString& line);
