// Pictures of results to look at in any image viewer, drawn by Lumikarten's
// own drawing layer without a display: a map in the colours of its display
// range, and the histogram plot of the evaluation window with its summary,
// statistics and fit texts. Built only with Qt (LK_BATCH_PICTURES).
#pragma once

#include <string>

#include "lumikarten/image/image_matrix.h"

class Histogram;
struct GrainMap;

// The map pixel for pixel (width × height) with the program's value-to-colour
// mapping over the range minimum … maximum (in place of the map's display
// range): grey levels, or false colours when the map's false-colour flag is
// set. False when the PNG cannot be written.
bool writeMapPicture(const ImageMatrix& map, const std::string& path, float minimum,
                     float maximum);

// The histogram's picture as PNG bytes: a heading (title), the bar chart
// with ROI series, Gauss curve, ticks and labels as the evaluation window
// draws it, its summary line below and the statistics and fit lines beside
// it. Creates an offscreen QGuiApplication for the fonts when the process
// has none. Empty when the picture cannot be encoded.
std::string histogramPlotPng(const Histogram& histogram, const std::string& title);

// The image the grains were found in with their outlines and numbers
// (grainPicture, enlarged to at least 1024 pixels across). False when the PNG
// cannot be written.
bool writeGrainPicture(const ImageMatrix& image, float offset, const GrainMap& grains,
                       const std::string& path);
