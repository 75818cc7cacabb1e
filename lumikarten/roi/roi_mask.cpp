#include "lumikarten/roi/roi_mask.h"

#include <algorithm>
#include <cmath>

void createRoiMask(RoiMask& mask, std::int32_t width, std::int32_t height,
                   const std::string& name) {
    mask.create(width, height, name, kRoiMaskMinimum, kRoiMaskMaximum, true);
}

int roiBit(int roiNumber) {
    if (roiNumber < 1 || roiNumber > kRoiCount) return 0;
    return 1 << (roiNumber - 1);
}

std::int32_t roiMaskCode(float value) {
    // A plain cast of NaN or of a value beyond the int32 range is undefined.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<std::int32_t>(value);
}

int roiNumberOf(float value) {
    if (!(value >= 1.0f && value < 256.0f)) return 0;
    int exponent = 0;
    std::frexp(value, &exponent);  // value = m * 2^exponent, 0.5 <= m < 1
    return exponent;               // = floor(log2 value) + 1, exact at powers of two
}

namespace {

// Calls f(pixel) for every pixel of the brush square inside the mask.
template <typename F>
void forBrush(RoiMask& mask, std::int32_t column, std::int32_t row, int brushSize, F f) {
    if (!mask.hasPixels() || brushSize < 1) return;
    const std::int64_t x0 = std::max<std::int64_t>(column, 0);
    const std::int64_t y0 = std::max<std::int64_t>(row, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(column) + brushSize, mask.width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(row) + brushSize, mask.height);
    for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x) f(mask.rows[std::int32_t(y)][x]);
}

}  // namespace

int paintRoi(RoiMask& mask, std::int32_t column, std::int32_t row, int brushSize, int roiNumber) {
    const int bit = roiBit(roiNumber);
    if (bit == 0) return 0;
    int changed = 0;
    forBrush(mask, column, row, brushSize, [bit, &changed](float& pixel) {
        if (pixel == 0.0f) {
            pixel = static_cast<float>(bit);
            ++changed;
        }
    });
    return changed;
}

int eraseRoi(RoiMask& mask, std::int32_t column, std::int32_t row, int brushSize, int roiNumber) {
    const int bit = roiBit(roiNumber);
    if (bit == 0) return 0;
    int changed = 0;
    forBrush(mask, column, row, brushSize, [bit, &changed](float& pixel) {
        if ((roiMaskCode(pixel) & bit) != 0) {
            pixel -= static_cast<float>(bit);
            ++changed;
        }
    });
    return changed;
}

void clearRoiMask(RoiMask& mask) {
    std::fill_n(mask.rows.data(), mask.rows.size(), 0.0f);
}
