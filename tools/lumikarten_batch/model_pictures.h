// The dose-model plots of `lumikarten-batch models --plot` as PNG bytes,
// drawn offscreen by the drawing layer. Built only with Qt
// (LK_BATCH_PICTURES).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "lumikarten/dose_models/dose_model_plots.h"

// Empty when the picture cannot be encoded.
std::string radialPlotPng(const RadialPlot& plot, const std::vector<DoseMarker>& markers,
                          const std::string& title);
std::string densityPlotPng(const DensityCurve& curve, std::span<const double> doses,
                           const std::vector<DoseMarker>& markers, const std::string& title);
