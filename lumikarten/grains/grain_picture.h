// A picture of the grains: the image they were found in, with the outline and
// the number of every grain, for the batch tool's grains.png and the grain
// window. Needs a QGuiApplication for the numbers' font.
#pragma once

#include <QColor>
#include <QImage>
#include <span>

#include "lumikarten/grains/grain_finder.h"

// The image (readout offset subtracted) in grey levels from its median (black)
// to its 99.8th percentile (white), each pixel a square of `scale` screen
// pixels; grain outlines (the edges between a grain's pixels and others) in
// yellow, the selected grain's (number > 0) in red, and with numbers the
// grain numbers in cyan beside their centroids.
QImage grainPicture(const ImageMatrix& image, float offset, const GrainMap& map, int scale,
                    bool numbers, std::int32_t selected = 0);

// The scale that makes a picture of an image `width` pixels wide at least
// 1024 pixels wide, from 1 to 8.
int grainPictureScale(std::int32_t width);

// The outlines of the given grains, drawn over a picture made at `scale`
// (the edges between each grain's pixels and others, 2 pixels wide from
// scale 3).
class QPainter;
void drawGrainOutlines(QPainter& painter, const GrainMap& map, int scale,
                       std::span<const std::int32_t> numbers, const QColor& colour);

// A label map (grain number per pixel, 0 outside) as a picture of its own
// size: every grain in one of six grey levels, so that touching grains
// differ, on black. For a background under coloured marks such as ROIs.
QImage grainLabelPicture(const ImageMatrix& labels);
