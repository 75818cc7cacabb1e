#include "lumikarten/image/rendering.h"

#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>


namespace {

QRgb toQRgb(Rgb colour) {
    return qRgb(colour.red, colour.green, colour.blue);
}

QRect boxTarget(const ImageMatrix& image, int x, int y, int boxWidth, int boxHeight, float scale) {
    return imageRectInBox(image, QRect(x, y, boxWidth, boxHeight), scale);
}

}  // namespace

QImage renderToBitmap(const ImageMatrix& image, RenderMode mode) {
    if (image.width <= 0 || image.height <= 0 || !image.hasPixels()) return QImage();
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
                int boxHeight) {
    if (image.width <= 0 || image.height <= 0 || !image.hasPixels()) return 0.0f;
    const float scale = image.fitScale(static_cast<float>(boxWidth), static_cast<float>(boxHeight));
    const QImage bitmap = renderToBitmap(image, RenderMode::Greyscale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(boxTarget(image, x, y, boxWidth, boxHeight, scale), bitmap);
    painter.restore();
    return scale;
}

float drawWithOverlays(const ImageMatrix& image, QPainter& painter, int x, int y, int boxWidth,
                       int boxHeight, std::span<const ImageMatrix* const> overlays) {
    const float scale = drawInBox(image, painter, x, y, boxWidth, boxHeight);
    if (scale == 0.0f) return scale;
    const QRect target = boxTarget(image, x, y, boxWidth, boxHeight, scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const ImageMatrix* overlay : overlays) {
        if (overlay == nullptr || overlay->width != image.width || overlay->height != image.height)
            continue;
        const QImage bitmap = renderToBitmap(*overlay, RenderMode::Overlay);
        if (bitmap.isNull()) continue;
        painter.drawImage(target, keyedCopyOf(bitmap, qRgb(0, 0, 0)),
                          QRect(0, 0, image.width, image.height));
    }
    painter.restore();
    return scale;
}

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
