// A picture of the grains: the image they were found in, with the outline and
// the number of every grain, for the batch tool's grains.png and the grain
// window. Needs a QGuiApplication for the numbers' font.
#pragma once

#include <QImage>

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
