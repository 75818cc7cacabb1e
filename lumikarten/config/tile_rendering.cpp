#include "lumikarten/config/tile_rendering.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/number_text.h"

namespace {

// The picture of a tile: key-colour background, frame and thumbnail. Touches
// nothing but its own new QImage, so tiles can be drawn on several threads.
std::unique_ptr<QtTileBitmap> drawTilePicture(const TimelineImage& timelineImage) {
    auto tile = std::make_unique<QtTileBitmap>();
    tile->bitmap = QImage(kTileWidth, kTileHeight, QImage::Format_RGB32);
    tile->bitmap.fill(QColor::fromRgb(kTileKeyColour));
    QPainter painter(&tile->bitmap);
    painter.setPen(QPen(QColor(100, 100, 100), 1));
    const QPoint frame[] = {{1, 1}, {139, 1}, {139, 119}, {1, 119}, {1, 1}};
    painter.drawPolyline(frame, 5);
    const ImageMatrix* image = timelineImage.image.get();
    if (image != nullptr) drawInBox(*image, painter, 15, 12, 110, 33);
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

void buildTile(TimelineImage& timelineImage, int imageNumber) {
    timelineImage.tile.reset();
    std::unique_ptr<QtTileBitmap> tile = drawTilePicture(timelineImage);
    finishTile(*tile, timelineImage, imageNumber);
    timelineImage.tile = std::move(tile);
}

void buildTiles(Configuration& configuration) {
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
            jobs[k].tile = drawTilePicture(*jobs[k].slot);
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
