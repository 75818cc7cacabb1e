#include "lumikarten/image/colour_scale.h"

#include <cmath>

int displayLevel(float value, float displayMinimum, float displayMaximum) noexcept {
    float range = displayMaximum - displayMinimum;
    if (range == 0.0f) range = 1.0f;
    // Difference and quotient in single precision, the factor 255 in double:
    // the levels users see at the borders depend on it.
    const double scaled = static_cast<double>((value - displayMinimum) / range) * 255.0;
    if (!(scaled > 0.0)) return 0;  // also a value that is not a number
    if (scaled >= 255.0) return 255;
    return static_cast<int>(scaled);
}

Rgb falseColour(int level) noexcept {
    const double v = level;
    const int segment = static_cast<int>(v * 0.023529411764705882);  // v / 42.5
    const auto t = static_cast<std::uint8_t>(static_cast<int>(std::fmod(v, 42.5) * 6.0));
    const auto rising = t;
    const auto falling = static_cast<std::uint8_t>(255 - t);
    switch (segment) {
        case 0:
            return {0, 0, rising};  // black to blue
        case 1:
            return {0, rising, 255};  // blue to cyan
        case 2:
            return {0, 255, falling};  // cyan to green
        case 3:
            return {rising, 255, 0};  // green to yellow
        case 4:
            return {255, falling, 0};  // yellow to red
        case 5:
            return {255, rising, rising};  // red to white
        default:
            return {255, 255, 255};
    }
}

Rgb overlayColour(float value) noexcept {
    if (value == 0.0f) return {0, 0, 0};
    // Values beyond the integer range (and NaN) have no ROI bits.
    if (!(std::fabs(value) < 2147483648.0f)) return {0, 0, 0};
    switch (static_cast<std::int32_t>(value) & 0xFF) {
        case 1:
            return {255, 0, 0};
        case 2:
            return {0, 255, 0};
        case 4:
            return {0, 0, 255};
        case 8:
            return {255, 255, 0};
        case 16:
            return {255, 0, 255};
        case 32:
            return {0, 255, 255};
        case 64:
            return {255, 127, 127};
        case 128:
            return {127, 127, 255};
        default:
            return {0, 0, 0};
    }
}

Rgb valueToColour(float value, float displayMinimum, float displayMaximum, RenderMode mode,
                  bool useFalseColour) noexcept {
    const int level = displayLevel(value, displayMinimum, displayMaximum);
    if (useFalseColour) return falseColour(level);
    if (mode == RenderMode::Overlay) return overlayColour(value);
    const auto v = static_cast<std::uint8_t>(level);
    return {v, v, v};
}
