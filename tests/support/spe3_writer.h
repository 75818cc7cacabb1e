// Writes SPE files of header version 3.0 for tests, laid out as the published
// description of the format has it, and built without any of the program's
// reader code:
//   - the 4100-byte header with the legacy fields (exposure at 10, x dimension
//     at 42, data type at 108, y dimension at 656, frame count at 1446), the
//     footer offset as unsigned 64-bit integer at 678 and the header version
//     3.0 as float at 1992;
//   - the frames from 4100 at the frame stride: each frame's pixel data,
//     region after region, then its metadata (exposure-start and exposure-end
//     time stamps, the frame tracking number, 64-bit integers each);
//   - the UTF-8 XML footer behind the last frame: SpeFormat with DataFormat
//     (the Frame data block with count, pixelFormat, size and stride, and one
//     Region data block per region), MetaFormat (one MetaBlock listing the
//     metadata items in file order) and a DataHistory with the camera's
//     exposure time in milliseconds.
// Options break single facts on purpose, for the reader's refusals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace spe3 {

enum class Pixel { Float32, Int32, Int16, Uint16, Uint32 };

struct Spe3Layout {
    int width = 4;
    int height = 3;
    int frames = 3;
    Pixel pixel = Pixel::Uint16;
    int regions = 1;          // regions split the rows of a frame evenly
    bool timeStamps = false;  // exposure started and ended, resolution 1 MHz
    bool trackingNumber = false;
    float headerExposure = 0.0f;             // seconds; 0: not set
    std::optional<double> footerExposureMs;  // ShutterTiming/ExposureTime
    std::string elementPrefix;               // for example "spe:" to write a namespace prefix

    // Deliberate faults.
    std::optional<int> footerFrames;            // count in the footer instead of frames
    std::optional<int> footerWidth;             // region width in the footer
    std::optional<int> headerDataType;          // instead of the code of the pixel type
    std::optional<std::uint64_t> footerOffset;  // instead of the true one
    std::optional<std::uint64_t> footerStride;  // instead of the true stride
    std::optional<std::string> footerText;      // the whole footer instead of the written one
    std::uint64_t cutDataBytes = 0;             // bytes of frame data left out before the footer
};

// The value of pixel i (row-major) of frame f, as the writer stores it in the
// layout's pixel type; tests compare the reader's floats with float(value).
double pixelValue(const Spe3Layout& layout, int frame, int i);
// The metadata the writer puts after frame f.
std::int64_t exposureStarted(int frame);
std::int64_t exposureEnded(int frame);
std::int64_t trackingNumber(int frame);

std::vector<unsigned char> spe3File(const Spe3Layout& layout);
// The XML footer as spe3File writes it (without deliberate faults of footerText).
std::string spe3Footer(const Spe3Layout& layout);
void writeSpe3File(const std::string& path, const Spe3Layout& layout);

}  // namespace spe3
