#include "tools/lumikarten_sim/camera_series.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/byte_order.h"
#include "lumikarten/image/spe_file.h"
#include "tools/lumikarten_sim/multi_frame_spe.h"

namespace sim {

namespace {

bool sameSizes(std::span<const ImageMatrix> frames) {
    if (frames.empty()) return false;
    const std::int32_t width = frames.front().width;
    const std::int32_t height = frames.front().height;
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return false;
    for (const ImageMatrix& frame : frames)
        if (frame.width != width || frame.height != height || !frame.hasPixels()) return false;
    return true;
}

std::uint16_t count(float value) {
    return static_cast<std::uint16_t>(std::clamp(std::nearbyint(double(value)), 0.0, 65535.0));
}

constexpr std::int64_t kTicksPerSecond = 1000000;

bool writeSpe3(const std::string& path, std::span<const ImageMatrix> frames, float exposure) {
    const std::int32_t width = frames.front().width;
    const std::int32_t height = frames.front().height;
    const auto frameCount = static_cast<std::int32_t>(frames.size());
    const std::uint64_t frameBytes = std::uint64_t(width) * std::uint64_t(height) * 2;
    const std::uint64_t stride = frameBytes + 3 * 8;  // two time stamps, one tracking number
    spe::HeaderBytes header = spe::newFileHeader(width, height, 3, frameCount, exposure);
    storeF32LE(&header[spe::kVersionOffset], 3.0f);
    storeU64LE(&header[spe::kFooterOffsetOffset], spe::kHeaderSize + stride * frames.size());

    AtomicFile file;
    if (!file.open(path)) return false;
    file.write(header.data(), header.size());
    std::vector<unsigned char> rowBytes(std::size_t(width) * 2);
    const auto ticks = static_cast<std::int64_t>(std::llround(double(exposure) * kTicksPerSecond));
    for (std::int32_t k = 0; k < frameCount; ++k) {
        const ImageMatrix& frame = frames[std::size_t(k)];
        for (std::int32_t y = 0; y < height; ++y) {
            const float* row = frame.rows[y];
            for (std::int32_t x = 0; x < width; ++x)
                storeU16LE(&rowBytes[std::size_t(x) * 2], count(row[x]));
            file.write(rowBytes.data(), rowBytes.size());
        }
        unsigned char metadata[24];
        storeU64LE(metadata, std::uint64_t(k * ticks));
        storeU64LE(metadata + 8, std::uint64_t((k + 1) * ticks));
        storeU64LE(metadata + 16, std::uint64_t(k + 1));
        file.write(metadata, sizeof metadata);
    }
    char exposureMs[32];
    std::snprintf(exposureMs, sizeof exposureMs, "%.9g", double(exposure) * 1000.0);
    const std::string n = std::to_string(frameCount);
    const std::string size = std::to_string(frameBytes);
    const std::string footer =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<SpeFormat version=\"3.0\">\n"
        " <DataFormat>\n"
        "  <DataBlock type=\"Frame\" version=\"3.0\" count=\"" +
        n + "\" pixelFormat=\"MonochromeUnsigned16\" size=\"" + size + "\" stride=\"" +
        std::to_string(stride) +
        "\">\n"
        "   <DataBlock type=\"Region\" version=\"3.0\" count=\"1\" width=\"" +
        std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" size=\"" + size +
        "\" stride=\"" + size +
        "\" calibrations=\"1\"/>\n"
        "  </DataBlock>\n"
        " </DataFormat>\n"
        " <MetaFormat>\n"
        "  <MetaBlock id=\"1\">\n"
        "   <TimeStamp event=\"ExposureStarted\" type=\"Int64\" bitDepth=\"64\" "
        "resolution=\"1000000\"/>\n"
        "   <TimeStamp event=\"ExposureEnded\" type=\"Int64\" bitDepth=\"64\" "
        "resolution=\"1000000\"/>\n"
        "   <FrameTrackingNumber type=\"Int64\" bitDepth=\"64\"/>\n"
        "  </MetaBlock>\n"
        " </MetaFormat>\n"
        " <DataHistories version=\"3.0\"><DataHistory><Origin software=\"lumikarten-sim\">"
        "<Experiment><Devices><Cameras><Camera><ShutterTiming><ExposureTime>" +
        std::string(exposureMs) +
        "</ExposureTime></ShutterTiming></Camera></Cameras></Devices></Experiment></Origin>"
        "</DataHistory></DataHistories>\n"
        "</SpeFormat>\n";
    file.write(footer.data(), footer.size());
    return file.commit();
}

int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

bool writeTiff(const std::string& path, std::span<const ImageMatrix> frames, float exposure) {
    const std::int32_t width = frames.front().width;
    const std::int32_t height = frames.front().height;
    // libtiff writes in place; the stack goes to a temporary name first and
    // replaces the file only once complete.
    const std::string partial = path + ".part";
    bool written = false;
    {
        std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
        std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
            TIFFOpenExt(partial.c_str(), "w", options.get()), TIFFClose);
        if (!tiff) return false;
        TIFF* t = tiff.get();
        char description[64];
        std::snprintf(description, sizeof description, "Belichtung %.9g s", double(exposure));
        std::vector<std::uint16_t> row(std::size_t(width), 0);
        written = true;
        for (std::size_t k = 0; written && k < frames.size(); ++k) {
            written =
                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width)) &&
                TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height)) &&
                TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1)) &&
                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(16)) &&
                TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, std::uint16_t(SAMPLEFORMAT_UINT)) &&
                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_MINISBLACK)) &&
                TIFFSetField(t, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG)) &&
                TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_ADOBE_DEFLATE)) &&
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0)) &&
                TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description) &&
                TIFFSetField(t, TIFFTAG_SOFTWARE, "lumikarten-sim");
            for (std::int32_t y = 0; written && y < height; ++y) {
                const float* source = frames[k].rows[y];
                for (std::int32_t x = 0; x < width; ++x) row[std::size_t(x)] = count(source[x]);
                written = TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) == 1;
            }
            written = written && TIFFWriteDirectory(t) == 1;
        }
    }
    std::error_code error;
    if (written) std::filesystem::rename(partial, path, error);
    if (!written || error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

}  // namespace

std::optional<CameraFormat> cameraFormatNamed(std::string_view name) {
    if (name == "spe") return CameraFormat::Spe;
    if (name == "spe3") return CameraFormat::Spe3;
    if (name == "tiff") return CameraFormat::Tiff;
    return std::nullopt;
}

const char* cameraFileExtension(CameraFormat format) {
    return format == CameraFormat::Tiff ? ".tif" : ".spe";
}

bool writeCameraSeries(const std::string& path, std::span<const ImageMatrix> frames, float exposure,
                       CameraFormat format) {
    if (!sameSizes(frames)) return false;
    switch (format) {
        case CameraFormat::Spe:
            return writeMultiFrameSpe(path, frames, exposure);
        case CameraFormat::Spe3:
            return writeSpe3(path, frames, exposure);
        case CameraFormat::Tiff:
            return writeTiff(path, frames, exposure);
    }
    return false;
}

}  // namespace sim
