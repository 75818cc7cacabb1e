#include "tools/lumikarten_batch/tiff_map.h"

#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// libtiff's messages are English and go to standard error; the tool gives
// its own German reason instead.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

TiffFile openTiff(const std::string& path, const char* mode) {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                         TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    // No single allocation beyond a row of the largest map the program makes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(1) << 28);
    return TiffFile(TIFFOpenExt(path.c_str(), mode, options.get()));
}

// Maps larger than this per side are no maps of this program.
constexpr std::uint32_t kMaxSide = 1u << 16;

}  // namespace

bool writeTiffMap(const ImageMatrix& map, const std::string& path, std::string* error) {
    const auto failed = [&] {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        if (error) *error = "Die TIFF-Datei " + path + " kann nicht geschrieben werden.";
        return false;
    };
    if (map.width <= 0 || map.height <= 0 || !map.hasPixels()) return failed();
    bool written = false;
    {
        TiffFile tiff = openTiff(path, "w");
        if (!tiff) return failed();
        TIFF* t = tiff.get();
        written = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(map.width)) &&
                  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(map.height)) &&
                  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1)) &&
                  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(32)) &&
                  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, std::uint16_t(SAMPLEFORMAT_IEEEFP)) &&
                  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_MINISBLACK)) &&
                  TIFFSetField(t, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG)) &&
                  TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_NONE)) &&
                  TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(ORIENTATION_TOPLEFT)) &&
                  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0)) &&
                  TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, map.name.c_str()) &&
                  TIFFSetField(t, TIFFTAG_SOFTWARE, "lumikarten-batch");
        std::vector<float> row(std::size_t(map.width));
        for (std::int32_t y = 0; written && y < map.height; ++y) {
            std::copy(map.rows[y], map.rows[y] + map.width, row.begin());
            written = TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) == 1;
        }
        // Closing writes the directory; a failure there shows as a failed flush.
        written = written && TIFFFlush(t) == 1;
    }
    return written ? true : failed();
}

bool readTiffMap(const std::string& path, const std::string& name, ImageMatrix& map,
                 std::string* error) {
    const auto fail = [&](const std::string& reason) {
        if (error) *error = reason + ": " + path;
        return false;
    };
    TiffFile tiff = openTiff(path, "r");
    if (!tiff) return fail("Die TIFF-Datei kann nicht geöffnet werden");
    TIFF* t = tiff.get();
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || TIFFIsTiled(t) ||
        samples != 1 || bits != 32 || format != SAMPLEFORMAT_IEEEFP ||
        TIFFScanlineSize64(t) != std::uint64_t(width) * sizeof(float))
        return fail("Keine Karte (ein Kanal, 32-Bit-Gleitkomma) in der TIFF-Datei");

    PixelBuffer pixels =
        ImageMatrix::allocateRows(std::int32_t(width), std::int32_t(height), false);
    float low = 0.0f, high = 0.0f;
    for (std::uint32_t y = 0; y < height; ++y) {
        float* row = pixels[std::int32_t(y)];
        if (TIFFReadScanline(t, row, y, 0) != 1) return fail("Die TIFF-Datei ist unvollständig");
        for (std::uint32_t x = 0; x < width; ++x) {
            const float value = row[x];
            if (y == 0 && x == 0) low = high = value;
            if (value >= high) high = value;
            if (value <= low) low = value;
        }
    }
    map.width = std::int32_t(width);
    map.height = std::int32_t(height);
    map.name = name;
    map.rows = std::move(pixels);
    map.minimum = map.displayMinimum = low;
    map.maximum = map.displayMaximum = high;
    return true;
}
