// SPE image files of the camera software: a 4100-byte little-endian header and
// the frames of pixel data behind it. Header versions below 3 store the frames
// without gaps; version 3.0 (the float at offset 1992) adds an XML footer
// behind the data (offset: the unsigned 64-bit number at 678) that gives the
// frame stride, the regions and the metadata after each frame (spe_footer.h).
// Frames of data types 0 to 3 and 8 are read (openSpeFile, and
// ImageMatrix::readSpeFrame for one frame); one-frame 32-bit float files are
// written (ImageMatrix::writeSpe).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "lumikarten/image/image_file.h"
#include "lumikarten/image/image_matrix.h"

namespace spe {

constexpr std::uint64_t kHeaderSize = 4100;
constexpr int kExposureOffset = 10;
constexpr int kWidthOffset = 42;
constexpr int kDataTypeOffset = 108;
constexpr int kHeightOffset = 656;
constexpr int kFooterOffsetOffset = 678;
constexpr int kFrameCountOffset = 1446;
constexpr int kVersionOffset = 1992;

// Bytes per value of data types 0 (float), 1 (int32), 2 (int16), 3 (uint16),
// 8 (uint32); 0 for any other type.
int bytesPerValue(int dataType);
// "float32", "int32", "int16", "uint16", "uint32"; "" for other types.
const char* pixelFormatName(int dataType);

// Opens an SPE file of any header version for reading frames (image_file.h).
ImageFileOpening openSpeFile(const std::string& path);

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
    float version = 0.0f;         // 3 and above: the file has an XML footer
    std::uint64_t footerOffset = 0;
    std::uint64_t fileSize = 0;

    bool hasFooter() const { return version >= 3.0f; }
    std::uint64_t frameBytes() const;
    // Whole frames the file holds behind the header when they follow each
    // other without gaps (header versions below 3).
    std::int64_t framesInFile() const;
};

// Reads and checks the raw header (data type, dimensions; at least one frame's
// worth of file is not required, the footer is not read). Empty on failure,
// with the reason in *error.
std::optional<SpeHeader> readSpeHeader(const std::string& path, SpeError* error = nullptr);
