// Value-to-colour mapping of Lumikarten's image display: how a pixel value of
// an ImageMatrix becomes a screen colour, in greyscale, as a ROI overlay, or
// on the false-colour scale. Pure functions; the drawing layer applies them to
// every pixel of a bitmap.
//
// Level v of a value p (0 … 255):
//   range = displayMaximum − displayMinimum, 1 when that is 0;
//   v = (p − displayMinimum) / range × 255, truncated towards zero, limited
//   to 0 … 255 (a value that is not a number gives 0).
// Greyscale: (v, v, v). Overlay: black for p exactly 0, else the colour of the
// lowest 8 bits of the truncated value (1 red, 2 green, 4 blue, 8 yellow,
// 16 magenta, 32 cyan, 64 light red, 128 light blue, anything else black).
// With the image's false-colour flag, either result is replaced by the false
// colour of v: black → blue → cyan → green → yellow → red → white in six
// segments of 42.5 levels.
#pragma once

#include <cstdint>

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class RenderMode { Greyscale = 0, Overlay = 1 };

// The display level v of a value, 0 … 255.
int displayLevel(float value, float displayMinimum, float displayMaximum) noexcept;
// The false colour of a level v (0 … 255).
Rgb falseColour(int level) noexcept;
// The overlay colour of a ROI value (black = transparent).
Rgb overlayColour(float value) noexcept;
// The colour of one pixel value.
Rgb valueToColour(float value, float displayMinimum, float displayMaximum, RenderMode mode,
                  bool useFalseColour) noexcept;
