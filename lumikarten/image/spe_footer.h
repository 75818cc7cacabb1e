// The XML footer of SPE files of header version 3.0. The camera software
// writes it behind the frames (its offset is the unsigned 64-bit number at
// header offset 678); it describes the frames: pixel format, the frame's size
// and stride, the regions of a frame, and the metadata written after each
// frame (time stamps, frame tracking number).
//
// parseFooter reads only what locates and describes the frames and the
// camera's exposure time. Element names are compared without namespace
// prefixes; no DTD or entity is ever expanded; every number is checked
// against its range before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumikarten/image/image_matrix.h"

namespace spe {

// Footers larger than this are refused (real ones are a few hundred kilobytes).
constexpr std::uint64_t kMaxFooterBytes = std::uint64_t(16) << 20;

// One item of the metadata after each frame, in file order.
struct MetaItem {
    enum class Kind { ExposureStarted, ExposureEnded, FrameTrackingNumber, Other };
    Kind kind = Kind::Other;
    std::int32_t bytes = 0;   // 1, 2, 4 or 8
    double resolution = 0.0;  // ticks per second of a time stamp, 0 otherwise
};

struct Footer {
    std::int32_t frameCount = 0;
    std::int32_t dataType = -1;     // the header's data type code of the pixel format
    std::string pixelFormat;        // as written, for example "MonochromeUnsigned16"
    std::uint64_t frameSize = 0;    // pixel bytes of a frame
    std::uint64_t frameStride = 0;  // bytes from one frame to the next
    std::int32_t regions = 0;
    std::int32_t regionWidth = 0;  // of the first region
    std::int32_t regionHeight = 0;
    std::uint64_t regionSize = 0;  // bytes of the first region, 0 when not given
    std::vector<MetaItem> metadata;
    std::uint64_t metadataBytes = 0;
    std::optional<double> exposureMilliseconds;  // the camera's exposure time
};

// The footer's facts, or empty with FooterMalformed in *error when the text
// is no well-formed XML, has no frame description, or holds a number outside
// its range.
std::optional<Footer> parseFooter(const char* text, std::size_t length, ImageFileError* error);

}  // namespace spe
