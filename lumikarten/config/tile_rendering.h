// The tiles of Lumikarten's main window: one 140 × 120 picture per
// TimelineImage, with its frame, a thumbnail of the image and five text
// lines. Drawing layer (QtGui); the configuration holds each tile through the
// opaque TileBitmap interface.
#pragma once

#include <QImage>
#include <QString>
#include <span>

#include "lumikarten/config/configuration.h"
#include "lumikarten/image/rendering.h"

class QPainter;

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

// (Re)builds the tile of a timeline image: frame, thumbnail in the box
// (15, 12, 110 × 33) and five text lines (image number, time offset,
// exposure, readout noise, offset). imageNumber is the time slot + 1.
void buildTile(TimelineImage& timelineImage, int imageNumber);
// The tiles of every image of every dose group (after loading a file): the
// pictures are drawn on every core, the text lines on the calling thread;
// the tiles equal those buildTile makes one at a time.
void buildTiles(Configuration& configuration);
// The text lines of a tile, the first at (left, tops[0]) and so on, in black
// on white: every line's white background is laid first, so that no line's
// background covers the descenders of the line above.
void drawTileLines(QPainter& painter, std::span<const QString> lines, int left,
                   std::span<const int> tops);
// The tile's screen bitmap, or null when none has been built.
const QImage* tileBitmap(const TimelineImage& timelineImage);
