#include "lumikarten/viewer/image_operations.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Changes to the per-pixel loops below need a benchmark run: they run on whole
// images on the user-interface thread and allocate nothing per pixel.

namespace {

bool holdsPixels(const ImageMatrix& image) {
    return image.width > 0 && image.height > 0 && image.rows.rowLength() == image.width &&
           image.rows.rowCount() == image.height;
}

// Builds the new buffer of newWidth x newHeight, lets fill write it from the
// old pixels, then installs it in place of the old one.
template <typename Fill>
void exchangeBuffer(ImageMatrix& image, std::int32_t newWidth, std::int32_t newHeight, bool clear,
                    Fill fill) {
    PixelBuffer result = ImageMatrix::allocateRows(newWidth, newHeight, clear);
    fill(result, image.rows);
    image.freePixels();
    image.rows = std::move(result);
    image.width = newWidth;
    image.height = newHeight;
}

// The pixels of the selection that lie in the image, as half-open ranges.
struct PixelRange {
    std::int32_t x0, x1, y0, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

PixelRange clippedRange(const ImageMatrix& image, const Selection& s) {
    PixelRange r;
    r.x0 = std::max(s.x1, 0);
    r.y0 = std::max(s.y1, 0);
    r.x1 = std::int32_t(std::min<std::int64_t>(std::int64_t(s.x2) + 1, image.width));
    r.y1 = std::int32_t(std::min<std::int64_t>(std::int64_t(s.y2) + 1, image.height));
    return r;
}

}  // namespace

void mirrorX(ImageMatrix& image) {
    if (!holdsPixels(image)) return;
    const std::int32_t w = image.width, h = image.height;
    exchangeBuffer(image, w, h, false, [w, h](PixelBuffer& out, const PixelBuffer& old) {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) out[y][x] = old[y][w - 1 - x];
    });
}

void mirrorY(ImageMatrix& image) {
    if (!holdsPixels(image)) return;
    const std::int32_t w = image.width, h = image.height;
    exchangeBuffer(image, w, h, false, [w, h](PixelBuffer& out, const PixelBuffer& old) {
        for (std::int32_t y = 0; y < h; ++y) std::copy_n(old[h - 1 - y], w, out[y]);
    });
}

void rotateClockwise90(ImageMatrix& image) {
    if (!holdsPixels(image)) return;
    const std::int32_t w = image.width, h = image.height;
    // Result is h wide and w high.
    exchangeBuffer(image, h, w, false, [w, h](PixelBuffer& out, const PixelBuffer& old) {
        for (std::int32_t y = 0; y < w; ++y)
            for (std::int32_t x = 0; x < h; ++x) out[y][x] = old[h - 1 - x][y];
    });
}

void rotate180(ImageMatrix& image) {
    if (!holdsPixels(image)) return;
    const std::int32_t w = image.width, h = image.height;
    exchangeBuffer(image, w, h, false, [w, h](PixelBuffer& out, const PixelBuffer& old) {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) out[y][x] = old[h - 1 - y][w - 1 - x];
    });
}

void rotateCounterClockwise90(ImageMatrix& image) {
    if (!holdsPixels(image)) return;
    const std::int32_t w = image.width, h = image.height;
    exchangeBuffer(image, h, w, false, [w, h](PixelBuffer& out, const PixelBuffer& old) {
        for (std::int32_t y = 0; y < w; ++y)
            for (std::int32_t x = 0; x < h; ++x) out[y][x] = old[x][w - 1 - y];
    });
}

int rotateAboutCentre(ImageMatrix& image, double angleDegrees, double centreX, double centreY) {
    if (!holdsPixels(image)) return -1;
    const std::int32_t w = image.width, h = image.height;
    const double cx = centreX, cy = centreY;
    if (!(cx >= 0.0 && cx <= w - 1 && cy >= 0.0 && cy <= h - 1)) return -1;

    // The arithmetic is kept as the top view has always computed it, so that
    // rotated images match earlier ones pixel for pixel: the degree factor is
    // built on pi written as 3.141592654, the angle is rounded to single
    // precision before its sine and cosine are taken in double precision, and
    // source coordinates are truncated towards zero (-0.7 gives 0). A 90-degree
    // turn is therefore not exact; the quarter turns are separate operations.
    const float theta = static_cast<float>(angleDegrees * 0.017453292522222223);
    const double cosTheta = std::cos(static_cast<double>(theta));
    const double sinTheta = std::sin(static_cast<double>(theta));

    exchangeBuffer(image, w, h, true, [&](PixelBuffer& out, const PixelBuffer& old) {
        for (std::int32_t y = 0; y < h; ++y) {
            const double dy = y - cy;
            for (std::int32_t x = 0; x < w; ++x) {
                const double dx = x - cx;
                const double sx = std::trunc(cx + dx * cosTheta + dy * sinTheta);
                const double sy = std::trunc(cy - dx * sinTheta + dy * cosTheta);
                if (sx >= 0.0 && sx < w && sy >= 0.0 && sy < h)
                    out[y][x] = old[static_cast<std::int32_t>(sy)][static_cast<std::int32_t>(sx)];
            }
        }
    });
    return 0;
}

int rotateAboutCentre(ImageMatrix& image, double angleDegrees) {
    return rotateAboutCentre(image, angleDegrees, image.width * 0.5, image.height * 0.5);
}

int topView(ImageMatrix& image) {
    const int result = rotateAboutCentre(image, -120.0);
    if (result == 0) mirrorX(image);
    return result;
}

LowPassWeights lowPassWeights(LowPassKernel kernel) {
    switch (kernel) {
        case LowPassKernel::Filter1:
            return {0.0625f, 0.125f, 0.25f};
        case LowPassKernel::Filter2:
            return {0.1f, 0.1f, 0.2f};
        case LowPassKernel::Filter3:
            return {0.1111f, 0.1111f, 0.1111f};
    }
    return {0.0f, 0.0f, 0.0f};
}

const char* lowPassKernelText(LowPassKernel kernel) {
    switch (kernel) {
        case LowPassKernel::Filter1:
            return "0.0625  0.1250  0.0625\n0.1250  0.2500  0.1250\n0.0625  0.1250  0.0625";
        case LowPassKernel::Filter2:
            return "0.1000  0.1000  0.1000\n0.1000  0.2000  0.1000\n0.1000  0.1000  0.1000";
        case LowPassKernel::Filter3:
            return "0.1111  0.1111  0.1111\n0.1111  0.1111  0.1111\n0.1111  0.1111  0.1111";
    }
    return "Fehler";
}

void lowPass(ImageMatrix& image, LowPassKernel kernel) {
    if (!holdsPixels(image)) return;
    const std::int32_t w = image.width, h = image.height;
    const LowPassWeights k = lowPassWeights(kernel);
    // Row by row from the top left, as the weights are applied to the old pixels.
    const double weight[3][3] = {
        {k.corner, k.edge, k.corner}, {k.edge, k.centre, k.edge}, {k.corner, k.edge, k.corner}};
    exchangeBuffer(image, w, h, true, [&](PixelBuffer& out, const PixelBuffer& old) {
        for (std::int32_t y = 1; y < h - 1; ++y) {
            for (std::int32_t x = 1; x < w - 1; ++x) {
                double sum = 0.0;  // accumulated in double, stored in single precision
                for (int j = 0; j < 3; ++j) {
                    const float* row = old[y - 1 + j];
                    for (int i = 0; i < 3; ++i) sum += weight[j][i] * row[x - 1 + i];
                }
                out[y][x] = static_cast<float>(sum);
            }
        }
    });
}

void scaleValues(ImageMatrix& image, float factor) {
    float* p = image.rows.data();
    for (std::size_t i = 0, n = image.rows.size(); i < n; ++i) p[i] *= factor;
    image.minimum *= factor;
    image.maximum *= factor;
    image.displayMinimum *= factor;
    image.displayMaximum *= factor;
}

void fillSelection(ImageMatrix& image, float value, const Selection& selection) {
    if (!holdsPixels(image)) return;
    const PixelRange r = clippedRange(image, selection);
    if (r.empty()) return;
    for (std::int32_t y = r.y0; y < r.y1; ++y)
        std::fill(image.rows[y] + r.x0, image.rows[y] + r.x1, value);
}

float borderMean(const ImageMatrix& image, const Selection& s) {
    if (!holdsPixels(image)) return 0.0f;
    const std::int64_t w = image.width, h = image.height;
    double sum = 0.0;
    std::int64_t count = 0;
    auto add = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || x >= w || y < 0 || y >= h) return;
        sum += image.rows[std::int32_t(y)][x];
        ++count;
    };
    // 64-bit positions: the ring of a selection at the int32 edge stays exact.
    const std::int64_t x1 = s.x1, y1 = s.y1, x2 = s.x2, y2 = s.y2;
    for (std::int64_t x = x1; x <= x2 + 1; ++x) add(x, y1 - 1);  // top
    for (std::int64_t x = x1 - 1; x <= x2; ++x) add(x, y2 + 1);  // bottom
    for (std::int64_t y = y1 - 1; y <= y2; ++y) add(x1 - 1, y);  // left
    for (std::int64_t y = y1; y <= y2 + 1; ++y) add(x2 + 1, y);  // right
    if (count == 0) return 0.0f;
    return static_cast<float>(sum / static_cast<double>(count));
}

void removeSelection(ImageMatrix& image, const Selection& selection) {
    fillSelection(image, 0.0f, selection);
}

void adjustSelection(ImageMatrix& image, const Selection& selection) {
    fillSelection(image, borderMean(image, selection), selection);
}

SelectionStatistics selectionStatistics(const ImageMatrix& image, const Selection& selection) {
    SelectionStatistics stats;
    if (!holdsPixels(image)) return stats;
    const PixelRange r = clippedRange(image, selection);
    if (r.empty()) return stats;

    double sum = 0.0;
    float maximum = image.rows[r.y0][r.x0];
    float minimum = maximum;
    for (std::int32_t y = r.y0; y < r.y1; ++y) {
        const float* row = image.rows[y];
        for (std::int32_t x = r.x0; x < r.x1; ++x) {
            sum += row[x];
            maximum = std::max(maximum, row[x]);
            minimum = std::min(minimum, row[x]);
        }
    }
    const std::int64_t n = std::int64_t(r.x1 - r.x0) * (r.y1 - r.y0);
    const float mean = static_cast<float>(sum / static_cast<double>(n));

    // Kept as the viewer has always computed it, so that its figures (and the
    // readout-noise estimates taken from them) agree with earlier ones: the
    // deviations from the single-precision mean, their squares summed with a
    // rounding to single precision after every addition.
    float squares = 0.0f;
    for (std::int32_t y = r.y0; y < r.y1; ++y) {
        const float* row = image.rows[y];
        for (std::int32_t x = r.x0; x < r.x1; ++x) {
            const double d = static_cast<double>(row[x]) - mean;
            squares = static_cast<float>(squares + d * d);
        }
    }
    stats.count = static_cast<std::int32_t>(n);
    stats.mean = mean;
    // One pixel has no spread to measure: 0 instead of 0/0.
    stats.standardDeviation =
        n > 1 ? static_cast<float>(std::sqrt(static_cast<double>(squares) / double(n - 1))) : 0.0f;
    stats.maximum = maximum;
    stats.minimum = minimum;
    return stats;
}
