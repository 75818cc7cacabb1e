#include "lumikarten/image/image_matrix.h"

#include <cstdlib>
#include <new>

#include <algorithm>
#include <utility>

PixelBuffer::PixelBuffer(std::int32_t rowLength, std::int32_t rowCount, bool clear) {
    if (rowLength <= 0 || rowCount <= 0) return;
    const std::size_t count = std::size_t(rowLength) * std::size_t(rowCount);
    void* memory = clear ? std::calloc(count, sizeof(float)) : std::malloc(count * sizeof(float));
    if (memory == nullptr) throw std::bad_alloc();
    pixels_.reset(static_cast<float*>(memory));
    rowLength_ = rowLength;
    rowCount_ = rowCount;
}

ImageMatrix::ImageMatrix(std::string imageName) : name(std::move(imageName)) {}

int ImageMatrix::create(std::int32_t newWidth, std::int32_t newHeight, const std::string& newName,
                        float newMinimum, float newMaximum, bool clear) {
    width = newWidth;
    height = newHeight;
    name = newName;
    minimum = displayMinimum = newMinimum;
    maximum = displayMaximum = newMaximum;
    rows = allocateRows(width, height, clear);
    return 0;
}

PixelBuffer ImageMatrix::allocateRows(std::int32_t rowLength, std::int32_t rowCount, bool clear) {
    return PixelBuffer(rowLength, rowCount, clear);
}

void ImageMatrix::freePixels() { rows = PixelBuffer(); }

int ImageMatrix::copyFrom(const ImageMatrix& source) {
    if (copyPixelsFrom(source) != 0) return 1;
    name = source.name;
    minimum = source.minimum;
    maximum = source.maximum;
    displayMinimum = source.displayMinimum;
    displayMaximum = source.displayMaximum;
    return 0;
}

int ImageMatrix::copyPixelsFrom(const ImageMatrix& source) {
    if (source.width != width || source.height != height) return 1;
    if (this == &source) return 0;
    if (source.rows.size() != rows.size()) return 1;  // one of them holds no pixels
    std::copy_n(source.rows.data(), rows.size(), rows.data());
    return 0;
}

float ImageMatrix::fitScale(float boxWidth, float boxHeight) const {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (boxWidth / boxHeight <= w / h) return boxWidth / w;
    return boxHeight / h;
}
