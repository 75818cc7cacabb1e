#include "tests/support/spe3_writer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace spe3 {

namespace {

// Little-endian stores of the writer's own, so that no reader code is used.
void put(std::vector<unsigned char>& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
void append(std::vector<unsigned char>& bytes, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

int bytesOf(Pixel pixel) {
    return pixel == Pixel::Int16 || pixel == Pixel::Uint16 ? 2 : 4;
}

// The legacy header's data type codes.
int dataTypeOf(Pixel pixel) {
    switch (pixel) {
        case Pixel::Float32:
            return 0;
        case Pixel::Int32:
            return 1;
        case Pixel::Int16:
            return 2;
        case Pixel::Uint16:
            return 3;
        case Pixel::Uint32:
            return 8;
    }
    return -1;
}

const char* formatOf(Pixel pixel) {
    switch (pixel) {
        case Pixel::Float32:
            return "MonochromeFloating32";
        case Pixel::Int32:
            return "MonochromeSigned32";
        case Pixel::Int16:
            return "MonochromeSigned16";
        case Pixel::Uint16:
            return "MonochromeUnsigned16";
        case Pixel::Uint32:
            return "MonochromeUnsigned32";
    }
    return "";
}

std::uint64_t frameSize(const Spe3Layout& l) {
    return std::uint64_t(l.width) * l.height * bytesOf(l.pixel);
}
std::uint64_t metadataSize(const Spe3Layout& l) {
    return (l.timeStamps ? 16 : 0) + (l.trackingNumber ? 8 : 0);
}
std::uint64_t stride(const Spe3Layout& l) {
    return l.footerStride.value_or(frameSize(l) + metadataSize(l));
}

}  // namespace

double pixelValue(const Spe3Layout& layout, int frame, int i) {
    const std::int64_t base = std::int64_t(frame) * 1000 + i;
    const bool extreme = frame == 0 && i == 0;
    switch (layout.pixel) {
        case Pixel::Uint16:
            return extreme ? 65535.0 : double((base * 37) % 65536);
        case Pixel::Int16:
            return extreme ? -32768.0 : double((base * 37) % 65536 - 32768);
        case Pixel::Uint32:
            return extreme ? 4294967295.0 : double((base * 2654435) % 4294967296);
        case Pixel::Int32:
            return extreme ? -2147483648.0 : double((base * 2654435) % 4294967296 - 2147483648);
        case Pixel::Float32:
            return extreme ? -3.0e38 : double(base) * 0.5 - 7.25;
    }
    return 0.0;
}

std::int64_t exposureStarted(int frame) {
    return 1000000LL * frame + 250;
}
std::int64_t exposureEnded(int frame) {
    return exposureStarted(frame) + 800000;
}
std::int64_t trackingNumber(int frame) {
    return frame + 1;
}

std::string spe3Footer(const Spe3Layout& l) {
    const std::string p = l.elementPrefix;
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    x << "<" << p << "SpeFormat version=\"3.0\"";
    if (!p.empty()) x << " xmlns:" << p.substr(0, p.size() - 1) << "=\"urn:test:spe\"";
    x << ">\n";
    x << " <" << p << "DataFormat>\n";
    x << "  <" << p << "DataBlock type=\"Frame\" version=\"3.0\" count=\""
      << l.footerFrames.value_or(l.frames) << "\" pixelFormat=\"" << formatOf(l.pixel)
      << "\" size=\"" << frameSize(l) << "\" stride=\"" << stride(l) << "\">\n";
    const int regionHeight = l.height / l.regions;
    for (int r = 0; r < l.regions; ++r) {
        const std::uint64_t size = std::uint64_t(l.width) * regionHeight * bytesOf(l.pixel);
        x << "   <" << p << "DataBlock type=\"Region\" version=\"3.0\" count=\"1\" width=\""
          << l.footerWidth.value_or(l.width) << "\" height=\"" << regionHeight << "\" size=\""
          << size << "\" stride=\"" << size << "\" calibrations=\"1\"/>\n";
    }
    x << "  </" << p << "DataBlock>\n";
    x << " </" << p << "DataFormat>\n";
    if (l.timeStamps || l.trackingNumber) {
        x << " <" << p << "MetaFormat>\n  <" << p << "MetaBlock id=\"1\">\n";
        if (l.timeStamps) {
            x << "   <" << p
              << "TimeStamp event=\"ExposureStarted\" type=\"Int64\" bitDepth=\"64\" "
                 "resolution=\"1000000\"/>\n";
            x << "   <" << p
              << "TimeStamp event=\"ExposureEnded\" type=\"Int64\" bitDepth=\"64\" "
                 "resolution=\"1000000\"/>\n";
        }
        if (l.trackingNumber)
            x << "   <" << p << "FrameTrackingNumber type=\"Int64\" bitDepth=\"64\"/>\n";
        x << "  </" << p << "MetaBlock>\n </" << p << "MetaFormat>\n";
    }
    x << " <" << p << "Calibrations version=\"3.0\">\n";
    x << "  <" << p << "SensorMapping id=\"1\" x=\"0\" y=\"0\" width=\"" << l.width
      << "\" height=\"" << l.height << "\" xBinning=\"1\" yBinning=\"1\"/>\n";
    x << " </" << p << "Calibrations>\n";
    if (l.footerExposureMs) {
        x << " <" << p << "DataHistories version=\"3.0\"><" << p << "DataHistory><" << p
          << "Origin software=\"test\"><" << p << "Experiment><" << p << "Devices><" << p
          << "Cameras><" << p << "Camera><" << p << "ShutterTiming><" << p << "ExposureTime>"
          << *l.footerExposureMs << "</" << p << "ExposureTime></" << p << "ShutterTiming></" << p
          << "Camera></" << p << "Cameras></" << p << "Devices></" << p << "Experiment></" << p
          << "Origin></" << p << "DataHistory></" << p << "DataHistories>\n";
    }
    x << "</" << p << "SpeFormat>\n";
    return x.str();
}

std::vector<unsigned char> spe3File(const Spe3Layout& l) {
    std::vector<unsigned char> bytes(4100, 0);
    put(bytes, 10, std::bit_cast<std::uint32_t>(l.headerExposure), 4);
    put(bytes, 42, std::uint64_t(l.width), 2);
    put(bytes, 108, std::uint64_t(std::uint16_t(l.headerDataType.value_or(dataTypeOf(l.pixel)))),
        2);
    put(bytes, 656, std::uint64_t(l.height), 2);
    put(bytes, 1446, std::uint64_t(std::uint32_t(l.frames)), 4);
    put(bytes, 1992, std::bit_cast<std::uint32_t>(3.0f), 4);
    put(bytes, 4098, 0x5555, 2);

    const int pixels = l.width * l.height;
    for (int f = 0; f < l.frames; ++f) {
        const std::size_t start = bytes.size();
        for (int i = 0; i < pixels; ++i) {
            const double v = pixelValue(l, f, i);
            switch (l.pixel) {
                case Pixel::Float32:
                    append(bytes, std::bit_cast<std::uint32_t>(float(v)), 4);
                    break;
                case Pixel::Int32:
                    append(bytes, std::uint32_t(std::int32_t(v)), 4);
                    break;
                case Pixel::Uint32:
                    append(bytes, std::uint32_t(v), 4);
                    break;
                case Pixel::Int16:
                    append(bytes, std::uint16_t(std::int16_t(v)), 2);
                    break;
                case Pixel::Uint16:
                    append(bytes, std::uint16_t(v), 2);
                    break;
            }
        }
        if (l.timeStamps) {
            append(bytes, std::uint64_t(exposureStarted(f)), 8);
            append(bytes, std::uint64_t(exposureEnded(f)), 8);
        }
        if (l.trackingNumber) append(bytes, std::uint64_t(trackingNumber(f)), 8);
        // A stride beyond frame and metadata is padding.
        while (bytes.size() - start < stride(l)) bytes.push_back(0);
    }
    bytes.resize(bytes.size() - std::min<std::uint64_t>(l.cutDataBytes, bytes.size() - 4100));
    put(bytes, 678, l.footerOffset.value_or(bytes.size()), 8);
    const std::string footer = l.footerText.value_or(spe3Footer(l));
    bytes.insert(bytes.end(), footer.begin(), footer.end());
    return bytes;
}

void writeSpe3File(const std::string& path, const Spe3Layout& layout) {
    const std::vector<unsigned char> bytes = spe3File(layout);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace spe3
