#include "lumikarten/image/rendering.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/number_text.h"

namespace {

QRgb toQRgb(Rgb colour) {
    return qRgb(colour.red, colour.green, colour.blue);
}

QRect boxTarget(const ImageMatrix& image, int x, int y, int boxWidth, int boxHeight, float scale) {
    return imageRectInBox(image, QRect(x, y, boxWidth, boxHeight), scale);
}

// The font of tiles and grid captions: 12 pixels, normal weight, sans serif.
// "MS Sans Serif" does not exist here; Liberation Sans has its metrics.
QFont labelFont() {
    static const bool substituted = [] {
        if (QFont::substitutes(QStringLiteral("MS Sans Serif")).isEmpty())
            QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                                      QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

// A copy with every key-colour pixel transparent. The key is compared as the
// bitmap's format stores it: a 16-bit screen holds (11, 22, 33) as (8, 20, 33).
QImage keyedCopyOf(const QImage& bitmap, QRgb key) {
    QImage keyed = bitmap.convertToFormat(QImage::Format_ARGB32);
    QImage probe(1, 1, bitmap.format());
    probe.fill(QColor::fromRgb(key));
    const QRgb opaqueKey = probe.convertToFormat(QImage::Format_ARGB32).pixel(0, 0) | 0xFF000000u;
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if ((line[x] | 0xFF000000u) == opaqueKey) line[x] = 0;
    }
    return keyed;
}

}  // namespace

QImage renderToBitmap(const ImageMatrix& image, RenderMode mode, ScreenFormat format) {
    if (image.width <= 0 || image.height <= 0 || !image.hasPixels()) return QImage();
    // Rendered as 32-bit pixels; converted only if the screen wants another format.
    QImage bitmap(image.width, image.height, QImage::Format_RGB32);
    const bool useFalseColour = image.falseColour();
    // Per-pixel loop over the whole image: changes need a look at repaint times.
    for (int y = 0; y < image.height; ++y) {
        const float* pixels = image.rows[y];
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < image.width; ++x)
            line[x] = toQRgb(valueToColour(pixels[x], image.displayMinimum, image.displayMaximum,
                                           mode, useFalseColour));
    }
    if (format.format != QImage::Format_RGB32) bitmap.convertTo(format.format);
    return bitmap;
}

QRect imageRectInBox(const ImageMatrix& image, const QRect& box, float scale) {
    const int left = imageToBox(0, image.width, box.width(), scale, box.x());
    const int top = imageToBox(0, image.height, box.height(), scale, box.y());
    const int width = static_cast<int>(static_cast<float>(image.width) * scale);
    const int height = static_cast<int>(static_cast<float>(image.height) * scale);
    return QRect(left, top, width, height);
}

int imageToBox(int coordinate, int imageSize, int boxSize, float scale, int boxOrigin) {
    const float margin = static_cast<float>(boxSize) - static_cast<float>(imageSize) * scale;
    return boxOrigin + static_cast<int>(static_cast<float>(coordinate) * scale) +
           static_cast<int>(margin * 0.5f);
}

int boxToImage(int coordinate, int imageSize, int boxSize, float scale, int boxOrigin) {
    const float margin = static_cast<float>(boxSize) - static_cast<float>(imageSize) * scale;
    const double offset = static_cast<double>(coordinate - boxOrigin) - margin * 0.5;
    return static_cast<int>(offset / scale);
}

float drawInBox(const ImageMatrix& image, QPainter& painter, int x, int y, int boxWidth,
                int boxHeight, ScreenFormat format) {
    if (image.width <= 0 || image.height <= 0 || !image.hasPixels()) return 0.0f;
    const float scale = image.fitScale(static_cast<float>(boxWidth), static_cast<float>(boxHeight));
    const QImage bitmap = renderToBitmap(image, RenderMode::Greyscale, format);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(boxTarget(image, x, y, boxWidth, boxHeight, scale), bitmap);
    painter.restore();
    return scale;
}

float drawWithOverlays(const ImageMatrix& image, QPainter& painter, int x, int y, int boxWidth,
                       int boxHeight, ScreenFormat format,
                       std::span<const ImageMatrix* const> overlays) {
    const float scale = drawInBox(image, painter, x, y, boxWidth, boxHeight, format);
    if (scale == 0.0f) return scale;
    const QRect target = boxTarget(image, x, y, boxWidth, boxHeight, scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const ImageMatrix* overlay : overlays) {
        if (overlay == nullptr || overlay->width != image.width || overlay->height != image.height)
            continue;
        const QImage bitmap = renderToBitmap(*overlay, RenderMode::Overlay, format);
        if (bitmap.isNull()) continue;
        painter.drawImage(target, keyedCopyOf(bitmap, qRgb(0, 0, 0)),
                          QRect(0, 0, image.width, image.height));
    }
    painter.restore();
    return scale;
}

namespace {

// The picture of a tile: key-colour background, frame and thumbnail. Touches
// nothing but its own new QImage, so tiles can be drawn on several threads.
std::unique_ptr<QtTileBitmap> drawTilePicture(const TimelineImage& timelineImage,
                                              ScreenFormat format) {
    auto tile = std::make_unique<QtTileBitmap>();
    tile->bitmap = QImage(kTileWidth, kTileHeight, format.format);
    tile->bitmap.fill(QColor::fromRgb(kTileKeyColour));
    QPainter painter(&tile->bitmap);
    painter.setPen(QPen(QColor(100, 100, 100), 1));
    const QPoint frame[] = {{1, 1}, {139, 1}, {139, 119}, {1, 119}, {1, 1}};
    painter.drawPolyline(frame, 5);
    const ImageMatrix* image = timelineImage.image.get();
    if (image != nullptr) drawInBox(*image, painter, 15, 12, 110, 33, format);
    return tile;
}

// The five text lines over the picture (in this order: a line moved up by its
// label offset covers the thumbnail) and the keyed copy. Text is drawn on the
// thread that builds the tiles, which owns the font set-up.
void finishTile(QtTileBitmap& tile, const TimelineImage& timelineImage, int imageNumber) {
    {
        QPainter painter(&tile.bitmap);
        const ImageMatrix* image = timelineImage.image.get();
        const int width = image != nullptr ? image->width : 0;
        const int height = image != nullptr ? image->height : 0;
        const QString lines[] = {
            QString::fromStdString("Bild Nr.: " + std::to_string(imageNumber) + " (" +
                                   std::to_string(width) + "x" + std::to_string(height) + ")"),
            QString::fromStdString("ZeitOffset: " + formatSignificant(timelineImage.timeOffset, 6) +
                                   " s"),
            QString::fromStdString("Belichtung: " + formatSignificant(timelineImage.exposure, 6) +
                                   " s"),
            QString::fromStdString("Rauschen: " +
                                   formatSignificant(timelineImage.readoutNoise, 4) + " Cts"),
            QStringLiteral("Versatz: (+0,+0),+0°"),
        };
        const int lineTops[] = {48, 62, 75, 88, 101};
        int tops[5];
        for (int k = 0; k < 5; ++k)
            tops[k] = static_cast<int>(static_cast<float>(lineTops[k]) + timelineImage.labelOffsetY);
        drawTileLines(painter, lines, static_cast<int>(14.0f + timelineImage.labelOffsetX), tops);
    }
    tile.keyedCopy = keyedCopyOf(tile.bitmap, kTileKeyColour);
}

}  // namespace

void drawTileLines(QPainter& painter, std::span<const QString> lines, int left,
                   std::span<const int> tops) {
    painter.save();
    painter.setFont(labelFont());
    const QFontMetrics metrics(painter.font());
    const std::size_t count = std::min(lines.size(), tops.size());
    for (std::size_t k = 0; k < count; ++k) {
        if (lines[k].isEmpty()) continue;
        painter.fillRect(QRect(left, tops[k], metrics.horizontalAdvance(lines[k]), metrics.height()),
                         Qt::white);
    }
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    for (std::size_t k = 0; k < count; ++k) {
        painter.drawText(QRect(left, tops[k], kTileWidth, 20),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines[k]);
    }
    painter.restore();
}

void buildTile(TimelineImage& timelineImage, ScreenFormat format, int imageNumber) {
    timelineImage.tile.reset();
    std::unique_ptr<QtTileBitmap> tile = drawTilePicture(timelineImage, format);
    finishTile(*tile, timelineImage, imageNumber);
    timelineImage.tile = std::move(tile);
}

void buildTiles(Configuration& configuration, ScreenFormat format) {
    struct Job {
        TimelineImage* slot;
        int imageNumber;
        std::unique_ptr<QtTileBitmap> tile;
    };
    std::vector<Job> jobs;
    for (int g = 0; g < configuration.doseGroupCount; ++g) {
        DoseGroup* group = configuration.group(g);
        for (Timeline* timeline : {&group->measurement, &group->normalisation})
            for (int slot = 0; slot < timeline->count; ++slot)
                jobs.push_back(Job{timeline->at(slot), slot + 1, nullptr});
    }
    for (Job& job : jobs) job.slot->tile.reset();

    // The pictures (a whole image coloured and scaled down each) on every core,
    // the calling thread included; then the text in order on this thread. Each
    // tile is drawn exactly as buildTile draws it, whatever thread drew it.
    std::atomic<std::size_t> next{0};
    const auto drawPictures = [&] {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();)
            jobs[k].tile = drawTilePicture(*jobs[k].slot, format);
    };
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = jobs.size() > 1 ? std::min(jobs.size(), cores) - 1 : 0;
    {
        std::vector<std::jthread> pool;
        for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(drawPictures);
        drawPictures();
    }  // joins the helpers
    for (Job& job : jobs) {
        finishTile(*job.tile, *job.slot, job.imageNumber);
        job.slot->tile = std::move(job.tile);
    }
}

const QImage* tileBitmap(const TimelineImage& timelineImage) {
    const auto* tile = dynamic_cast<const QtTileBitmap*>(timelineImage.tile.get());
    return tile != nullptr ? &tile->bitmap : nullptr;
}

namespace {

constexpr int kRowsShown = kGridRowsShown;

int columnWidth(const GridView& view) {
    return view.showNormalisation ? 280 : 140;
}
int columnsShown(const GridView& view) {
    return view.showNormalisation ? 4 : 8;
}

void drawTimeline(QPainter& painter, const Timeline& timeline, int group, int x,
                  const GridView& view) {
    const int first = std::max(0, view.firstVisibleSlot);
    const int end = std::min(timeline.count, first + kRowsShown);
    for (int slot = first; slot < end; ++slot) {
        const int y = kGridTop + kTileHeight * (slot - first);
        if (view.selectedGroup >= 0) {
            const bool sameGroup = group == view.selectedGroup;
            const bool sameSlot = slot == view.selectedSlot;
            if (sameGroup && sameSlot)
                painter.fillRect(x, y, kTileWidth, kTileHeight, QColor(212, 158, 140));
            else if (sameGroup || sameSlot)
                painter.fillRect(x, y, kTileWidth, kTileHeight, QColor(212, 198, 190));
        }
        const auto* tile = dynamic_cast<const QtTileBitmap*>(timeline.at(slot)->tile.get());
        if (tile != nullptr) painter.drawImage(x, y, tile->keyedCopy);
    }
}

}  // namespace

void drawConfiguration(QPainter& painter, const Configuration& configuration,
                       const GridView& view) {
    painter.save();
    painter.setFont(labelFont());
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    const int width = columnWidth(view);
    const int first = std::max(0, view.firstVisibleGroup);
    for (int column = 0; column < columnsShown(view); ++column) {
        const int g = first + column;
        const DoseGroup* group = configuration.group(g);
        if (group == nullptr) break;
        const int x = kGridLeft + width * column;
        const QString name = QString::fromStdString(group->name);
        painter.drawText(
            QRect(static_cast<int>((column + 0.1) * width + kGridLeft), 205, width, 20),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, name);
        if (view.showNormalisation)
            painter.drawText(
                QRect(static_cast<int>((column + 0.6) * width + kGridLeft), 205, width, 20),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QStringLiteral("<-- Norm"));
        drawTimeline(painter, group->measurement, g, x, view);
        if (view.showNormalisation)
            drawTimeline(painter, group->normalisation, g, x + kNormalisationOffset, view);
    }
    painter.restore();
}
