// Drawing of Lumikarten's images on QtGui: an image scaled into a box, with or
// without transparent ROI overlays, the coordinate mapping between such a box
// and the image, the 140 × 120 tiles of the main window and the grid of tiles
// that shows the whole Configuration. Works on any QPainter, including one
// on a QImage under the offscreen platform.
//
// Scaling never smooths: every target pixel takes the nearest source pixel.
// A key colour becomes transparent by converting to ARGB32 with alpha 0 for
// the key pixels.
#pragma once

#include <QImage>
#include <optional>
#include <span>

#include "lumikarten/config/configuration.h"
#include "lumikarten/image/colour_scale.h"
#include "lumikarten/image/image_matrix.h"
#include "lumikarten/image/tile_grid.h"

class QPainter;

// The pixel format of screen bitmaps. Qt's raster backing stores and widget
// grabs use 32-bit RGB, so bitmaps built in QImage::Format_RGB32 are copied
// to a window without conversion. The main window takes one value at start
// and passes it to every operation that creates a bitmap; the default is
// right for every platform plugin this program runs on.
struct ScreenFormat {
    QImage::Format format = QImage::Format_RGB32;
};

// The tile of a TimelineImage: the screen bitmap with the key colour, and the
// same picture as ARGB32 with the key colour transparent, ready to be copied.
class QtTileBitmap final : public TileBitmap {
public:
    QImage bitmap;
    QImage keyedCopy;
};

inline constexpr int kTileWidth = 140;
inline constexpr int kTileHeight = 120;
inline constexpr QRgb kTileKeyColour = 0xFF0B1621;  // (11, 22, 33)

// A bitmap of the image's size with every pixel in the colour of its value.
QImage renderToBitmap(const ImageMatrix& image, RenderMode mode, ScreenFormat format);

// Draws the image scaled to fit and centred into the box with top-left corner
// (x, y); returns the scale (fitScale of the box). Images without pixels draw
// nothing and give 0.
float drawInBox(const ImageMatrix& image, QPainter& painter, int x, int y, int boxWidth,
                int boxHeight, ScreenFormat format);
// drawInBox, then every overlay (a ROI mask of the base image's size) in list
// order, in overlay colours with black transparent. Overlays of another size
// are not drawn.
float drawWithOverlays(const ImageMatrix& image, QPainter& painter, int x, int y, int boxWidth,
                       int boxHeight, ScreenFormat format,
                       std::span<const ImageMatrix* const> overlays);

// The mapping that belongs to drawInBox, for x (image width, box width) or y
// (image height, box height); all truncations towards zero.
int imageToBox(int coordinate, int imageSize, int boxSize, float scale, int boxOrigin);
int boxToImage(int coordinate, int imageSize, int boxSize, float scale, int boxOrigin);
// The rectangle drawInBox draws the image into, in the box's coordinates, at
// `scale` (the scale drawInBox returned).
QRect imageRectInBox(const ImageMatrix& image, const QRect& box, float scale);

// (Re)builds the tile of a timeline image: frame, thumbnail in the box
// (15, 12, 110 × 33) and five text lines (image number, time offset,
// exposure, readout noise, offset). imageNumber is the time slot + 1.
void buildTile(TimelineImage& timelineImage, ScreenFormat format, int imageNumber);
// The tiles of every image of every dose group (after loading a file): the
// pictures are drawn on every core, the text lines on the calling thread;
// the tiles equal those buildTile makes one at a time.
void buildTiles(Configuration& configuration, ScreenFormat format);
// The text lines of a tile, the first at (left, tops[0]) and so on, in black
// on white: every line's white background is laid first, so that no line's
// background covers the descenders of the line above.
void drawTileLines(QPainter& painter, std::span<const QString> lines, int left,
                   std::span<const int> tops);
// The tile's screen bitmap, or null when none has been built.
const QImage* tileBitmap(const TimelineImage& timelineImage);

// The grid of tiles (tile_grid.h): one column per group from firstVisibleGroup
// (8 columns of 140 pixels from x = 32, or 4 of 280 pixels with the
// normalisation tiles 138 pixels right of the measurement tiles), names at
// y = 205, five slots of each timeline from firstVisibleSlot, from y = 225 in
// rows of 120 pixels. The selected tile
// is underlaid with (212, 158, 140), the other tiles of its group and of its
// slot with (212, 198, 190).
void drawConfiguration(QPainter& painter, const Configuration& configuration, const GridView& view);
