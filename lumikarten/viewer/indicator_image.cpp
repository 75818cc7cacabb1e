#include "lumikarten/viewer/indicator_image.h"

#include <array>

namespace {

// The letter at half resolution; every mark becomes a 2 × 2 block. Neither
// axis is a symmetry axis of an R, so every mirroring and turn shows.
constexpr std::array<const char*, 16> kLetter = {
    "................",  //
    "................",  //
    "...#########....",  //
    "...##########...",  //
    "...###....####..",  //
    "...###.....###..",  //
    "...###.....###..",  //
    "...###....####..",  //
    "...##########...",  //
    "...#########....",  //
    "...###...###....",  //
    "...###....###...",  //
    "...###.....###..",  //
    "...###......###.",  //
    "................",  //
    "................",  //
};

}  // namespace

void makeIndicatorImage(ImageMatrix& image) {
    image.create(kIndicatorSize, kIndicatorSize, kIndicatorName, 0.0f, 255.0f, true);
    for (std::int32_t y = 0; y < kIndicatorSize; ++y)
        for (std::int32_t x = 0; x < kIndicatorSize; ++x)
            if (kLetter[std::size_t(y / 2)][x / 2] == '#') image.rows[y][x] = 255.0f;
}
