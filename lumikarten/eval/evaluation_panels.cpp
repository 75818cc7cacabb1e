#include "lumikarten/eval/evaluation_panels.h"

#include <algorithm>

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
