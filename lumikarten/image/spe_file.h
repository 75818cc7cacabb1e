// SPE image files of the camera software: a 4100-byte little-endian header and
// the frames of pixel data behind it, without gaps. Frames of data types 0 to 3
// are read (ImageMatrix::readSpeFrame); one-frame 32-bit float files are
// written (ImageMatrix::writeSpe).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "lumikarten/image/image_matrix.h"

namespace spe {

constexpr std::uint64_t kHeaderSize = 4100;
constexpr int kExposureOffset = 10;
constexpr int kWidthOffset = 42;
constexpr int kDataTypeOffset = 108;
constexpr int kHeightOffset = 656;
constexpr int kFrameCountOffset = 1446;

// Bytes per value of data types 0 (float), 1 (int32), 2 (int16), 3 (uint16);
// 0 for any other type.
int bytesPerValue(int dataType);

using HeaderBytes = std::array<unsigned char, kHeaderSize>;
// The header of a new file as this program writes it: the given size, data
// type, frame count and exposure, the current local date and time, and the
// fixed fields of the camera software's layout; every other byte 0.
HeaderBytes newFileHeader(std::int32_t width, std::int32_t height, std::int16_t dataType,
                          std::int32_t frameCount, float exposure);

}  // namespace spe

// The header fields the programs use, and the file size.
struct SpeHeader {
    float exposure = 0.0f;
    std::int32_t width = 0;       // unsigned 16-bit field
    std::int32_t height = 0;      // unsigned 16-bit field
    std::int32_t dataType = 0;    // signed 16-bit field
    std::int32_t frameCount = 0;  // as stored; not trusted by the reader
    std::uint64_t fileSize = 0;

    std::uint64_t frameBytes() const;
    // Whole frames the file actually holds behind the header.
    std::int64_t framesInFile() const;
};

// Reads and checks the header (data type, dimensions, at least one frame's
// worth of file is not required). Empty on failure, with the reason in *error.
std::optional<SpeHeader> readSpeHeader(const std::string& path, SpeError* error = nullptr);
