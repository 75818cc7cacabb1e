// What the drawing tests share: the colour of a pixel as an Rgb, an image of
// one value, and a canvas of one colour to draw on.
#pragma once

#include <QColor>
#include <QImage>
#include <cstdint>
#include <memory>

#include "lumikarten/image/colour_scale.h"
#include "lumikarten/image/image_matrix.h"

namespace picture_checks {

inline Rgb rgbAt(const QImage& image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return {static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
            static_cast<std::uint8_t>(qBlue(pixel))};
}

// A width × height image with every pixel `value`, shown from displayMinimum
// to displayMaximum.
inline std::unique_ptr<ImageMatrix> imageOf(int width, int height, float value,
                                            float displayMinimum, float displayMaximum) {
    auto image = std::make_unique<ImageMatrix>();
    image->create(width, height, "Bild", displayMinimum, displayMaximum, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image->rows[y][x] = value;
    return image;
}

inline QImage canvas(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace picture_checks
