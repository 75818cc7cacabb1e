// Drawing of Lumikarten's images on QtGui: an image scaled into a box, with or
// without transparent ROI overlays, and the coordinate mapping between such a
// box and the image. Works on any QPainter, including one on a QImage under
// the offscreen platform.
//
// Scaling never smooths: every target pixel takes the nearest source pixel.
// A key colour becomes transparent by converting to ARGB32 with alpha 0 for
// the key pixels.
#pragma once

#include <QImage>
#include <optional>
#include <span>

#include "lumikarten/image/colour_scale.h"
#include "lumikarten/image/image_matrix.h"

class QFont;
class QPainter;

// A bitmap of the image's size with every pixel in the colour of its value,
// in QImage::Format_RGB32: Qt's raster backing stores and widget grabs use
// 32-bit RGB, so the bitmap is copied to a window without conversion.
QImage renderToBitmap(const ImageMatrix& image, RenderMode mode);

// Draws the image scaled to fit and centred into the box with top-left corner
// (x, y); returns the scale (fitScale of the box). Images without pixels draw
// nothing and give 0.
float drawInBox(const ImageMatrix& image, QPainter& painter, int x, int y, int boxWidth,
                int boxHeight);
// drawInBox, then every overlay (a ROI mask of the base image's size) in list
// order, in overlay colours with black transparent. Overlays of another size
// are not drawn.
float drawWithOverlays(const ImageMatrix& image, QPainter& painter, int x, int y, int boxWidth,
                       int boxHeight, std::span<const ImageMatrix* const> overlays);

// The mapping that belongs to drawInBox, for x (image width, box width) or y
// (image height, box height); all truncations towards zero.
int imageToBox(int coordinate, int imageSize, int boxSize, float scale, int boxOrigin);
int boxToImage(int coordinate, int imageSize, int boxSize, float scale, int boxOrigin);
// The rectangle drawInBox draws the image into, in the box's coordinates, at
// `scale` (the scale drawInBox returned).
QRect imageRectInBox(const ImageMatrix& image, const QRect& box, float scale);

// A copy as ARGB32 with every pixel of the key colour transparent. The key is
// compared as the bitmap's format stores it: a 16-bit bitmap holds
// (11, 22, 33) as (8, 20, 33).
QImage keyedCopyOf(const QImage& bitmap, QRgb key);

// The font of tiles and grid captions: 12 pixels, normal weight, sans serif.
QFont labelFont();
