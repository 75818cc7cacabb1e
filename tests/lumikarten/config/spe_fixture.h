// Small multi-frame SPE files for the assignment tests, written through the
// program's own header layout: unsigned 16-bit pixels, pixel (x, y) of frame f
// holding fixturePixel(f, x, y, width).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "lumikarten/image/spe_file.h"

inline float fixturePixel(int frame, int x, int y, int width) {
    return float(100 * frame + y * width + x);
}

// claimedFrames: the frame count written into the header (default: frames).
inline void writeSpeFixture(const std::string& path, int width, int height, int frames,
                            float exposure, int claimedFrames = -1) {
    const spe::HeaderBytes header =
        spe::newFileHeader(width, height, 3, claimedFrames < 0 ? frames : claimedFrames, exposure);
    std::vector<unsigned char> bytes(header.begin(), header.end());
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char value[2];
                storeU16LE(value, static_cast<std::uint16_t>(fixturePixel(f, x, y, width)));
                bytes.insert(bytes.end(), value, value + 2);
            }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
