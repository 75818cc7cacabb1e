// The dose-model plots as the evaluation draws its plots: the radial plot
// (standardised log dose against precision, the central value's line with
// its ±2 band, the dose scale on an arc, and a line to the arc for each
// model dose) and the kernel density estimate (the curve, the doses as a
// rug below the axis, a vertical line for each model dose). German axis
// texts, the plots' font.
#pragma once

#include <QImage>
#include <QRect>
#include <span>
#include <string>
#include <vector>

#include "lumikarten/dose_models/dose_distribution.h"

class QPainter;

void drawRadialPlot(QPainter& painter, const QRect& area, const RadialPlot& plot,
                    const std::vector<DoseMarker>& markers, const std::string& title);
void drawDensityPlot(QPainter& painter, const QRect& area, const DensityCurve& curve,
                     std::span<const double> doses, const std::vector<DoseMarker>& markers,
                     const std::string& title);

// The plots on white pictures of the given size (needs a QGuiApplication
// for the fonts).
QImage radialPlotImage(const RadialPlot& plot, const std::vector<DoseMarker>& markers,
                       const std::string& title, int width = 800, int height = 600);
QImage densityPlotImage(const DensityCurve& curve, std::span<const double> doses,
                        const std::vector<DoseMarker>& markers, const std::string& title,
                        int width = 800, int height = 600);

// 1, 2 or 5 times a power of ten: the tick step for about `count` ticks over
// span (> 0).
double niceTickStep(double span, int count);
