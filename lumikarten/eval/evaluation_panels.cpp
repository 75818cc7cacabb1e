#include "lumikarten/eval/evaluation_panels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lumikarten/image/rendering.h"

namespace {

// Floor division: points left of or above the window belong to no panel.
int gridIndex(int coordinate, int step) {
    return coordinate >= 0 ? coordinate / step : -1 - (-1 - coordinate) / step;
}

}  // namespace

QRect panelRect(int panel) {
    const int column = panel / kPanelRows;
    const int row = panel % kPanelRows;
    return QRect(kPanelLeft + kPanelStepX * column, kPanelTop + kPanelStepY * row, kPanelWidth,
                 kPanelHeight);
}

int panelAt(QPoint point) {
    const int column = gridIndex(point.x(), kPanelStepX);
    const int row = gridIndex(point.y(), kPanelStepY);
    if (column < 0 || column > 1 || row < 0 || row >= kPanelRows) return -1;
    return column * kPanelRows + row;
}

std::optional<QPoint> panelPixelAt(QPoint point, const ImageMatrix& doseMap) {
    if (!doseMap.hasPixels() || doseMap.width <= 0 || doseMap.height <= 0) return std::nullopt;
    const int column = gridIndex(point.x(), kPanelStepX);
    const int row = gridIndex(point.y(), kPanelStepY);
    const int localX = std::clamp(point.x() - kPanelStepX * column - kPanelLeft, 0, kPanelWidth);
    const int localY = std::clamp(point.y() - kPanelStepY * row - kPanelTop, 0, kPanelHeight);
    const float scale = doseMap.fitScale(kPanelWidth, kPanelHeight);
    if (!(scale > 0.0f)) return std::nullopt;
    // The inverse of the centred drawing with the box at 0: a point less than
    // one pixel left of or above the image still truncates to 0.
    const int x = boxToImage(localX, doseMap.width, kPanelWidth, scale, 0);
    const int y = boxToImage(localY, doseMap.height, kPanelHeight, scale, 0);
    if (x < 0 || x >= doseMap.width || y < 0 || y >= doseMap.height) return std::nullopt;
    return QPoint(x, y);
}

int scaledSourceIndex(int i, int imageSize, int drawnSize) {
    // The arithmetic of Qt's raster engine for scaled 32-bit images: a step of
    // ix = 65536 * imageSize / drawnSize, starting at ceil(0.5 * ix) - 1.
    const double step = static_cast<double>(imageSize) / static_cast<double>(drawnSize);
    const auto ix = static_cast<std::int64_t>(65536.0 * step);
    const auto start = static_cast<std::int64_t>(std::ceil(0.5 * step * 65536.0)) - 1;
    const auto index = static_cast<int>((start + static_cast<std::int64_t>(i) * ix) >> 16);
    return std::clamp(index, 0, imageSize - 1);
}

BoxPicture renderForBox(const ImageMatrix& image, int boxWidth, int boxHeight, RenderMode mode) {
    BoxPicture picture;
    if (image.width <= 0 || image.height <= 0 || !image.hasPixels()) return picture;
    const float scale = image.fitScale(static_cast<float>(boxWidth), static_cast<float>(boxHeight));
    const int width = static_cast<int>(static_cast<float>(image.width) * scale);
    const int height = static_cast<int>(static_cast<float>(image.height) * scale);
    picture.scale = scale;
    picture.offset = QPoint(imageToBox(0, image.width, boxWidth, scale, 0),
                            imageToBox(0, image.height, boxHeight, scale, 0));
    if (width <= 0 || height <= 0) return picture;
    const bool overlay = mode == RenderMode::Overlay;
    picture.image =
        QImage(width, height, overlay ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        columns[std::size_t(i)] = scaledSourceIndex(i, image.width, width);
    const bool useFalseColour = image.falseColour();
    for (int j = 0; j < height; ++j) {
        const float* row = image.rows[scaledSourceIndex(j, image.height, height)];
        auto* line = reinterpret_cast<QRgb*>(picture.image.scanLine(j));
        for (int i = 0; i < width; ++i) {
            const Rgb c = valueToColour(row[columns[std::size_t(i)]], image.displayMinimum,
                                        image.displayMaximum, mode, useFalseColour);
            // Black is the overlay's transparent colour.
            line[i] = overlay && c == Rgb{} ? 0u : qRgb(c.red, c.green, c.blue);
        }
    }
    return picture;
}
