#include "lumikarten/image/tiff_stack.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// libtiff's messages are English and go to standard error; the reader gives
// its own German reason instead.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

constexpr std::uint32_t kMaxSide = 65535;
constexpr std::uint64_t kMaxFrameBytes = std::uint64_t(1) << 30;  // of floats in memory
// A page may need at most this many bytes of floats per byte of the file.
// Real stacks stay far below it (camera noise does not compress 250 : 1); a
// page beyond it is hostile, and its buffers are never allocated.
constexpr std::uint64_t kMaxExpansion = 1024;
constexpr int kMaxPages = 1 << 20;

struct PageFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 0;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t compression = COMPRESSION_NONE;
    bool tiled = false;

    bool sameFrames(const PageFormat& other) const {
        return width == other.width && height == other.height && bits == other.bits &&
               sampleFormat == other.sampleFormat;
    }
};

const char* pixelFormatName(const PageFormat& page) {
    if (page.sampleFormat == SAMPLEFORMAT_IEEEFP) return "float32";
    const bool isSigned = page.sampleFormat == SAMPLEFORMAT_INT;
    switch (page.bits) {
        case 8:
            return isSigned ? "int8" : "uint8";
        case 16:
            return isSigned ? "int16" : "uint16";
        default:
            return isSigned ? "int32" : "uint32";
    }
}

const char* compressionName(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return "keine";
        case COMPRESSION_LZW:
            return "LZW";
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return "Deflate";
        case COMPRESSION_PACKBITS:
            return "PackBits";
        case COMPRESSION_ZSTD:
            return "Zstandard";
        case COMPRESSION_LZMA:
            return "LZMA";
        case COMPRESSION_JPEG:
            return "JPEG";
        default:
            return "andere";
    }
}

// The format of the current page, or the reason it cannot be a frame.
ImageFileError readPageFormat(TIFF* t, std::uint64_t fileSize, PageFormat& page) {
    std::uint16_t samples = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    if (TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &page.width) != 1 ||
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &page.height) != 1)
        return ImageFileError::TiffUnreadable;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &page.sampleFormat);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &page.compression);
    page.tiled = TIFFIsTiled(t) != 0;

    if (samples != 1 ||
        (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE))
        return ImageFileError::TiffColour;
    if (page.sampleFormat == SAMPLEFORMAT_VOID) page.sampleFormat = SAMPLEFORMAT_UINT;
    const bool integer =
        (page.sampleFormat == SAMPLEFORMAT_UINT || page.sampleFormat == SAMPLEFORMAT_INT) &&
        (page.bits == 8 || page.bits == 16 || page.bits == 32);
    const bool real = page.sampleFormat == SAMPLEFORMAT_IEEEFP && page.bits == 32;
    if (!integer && !real) return ImageFileError::TiffSampleFormat;
    if (page.width == 0 || page.height == 0 || page.width > kMaxSide || page.height > kMaxSide)
        return ImageFileError::BadDimensions;
    if (TIFFIsCODECConfigured(page.compression) == 0) return ImageFileError::TiffUnreadable;

    // Frame and decoding buffers, checked before anything is allocated.
    const std::uint64_t frameBytes = std::uint64_t(page.width) * page.height * sizeof(float);
    const std::uint64_t blockBytes = page.tiled ? TIFFTileSize64(t) : TIFFStripSize64(t);
    const std::uint64_t limit = std::min(kMaxFrameBytes, fileSize * kMaxExpansion);
    if (frameBytes > limit || blockBytes == 0 || blockBytes > limit)
        return ImageFileError::TooLarge;
    if (page.tiled) {
        std::uint32_t tileWidth = 0, tileLength = 0;
        if (TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
            TIFFGetField(t, TIFFTAG_TILELENGTH, &tileLength) != 1 || tileWidth == 0 ||
            tileLength == 0 || TIFFTileRowSize64(t) != std::uint64_t(tileWidth) * page.bits / 8)
            return ImageFileError::TiffUnreadable;
    } else if (TIFFScanlineSize64(t) != std::uint64_t(page.width) * page.bits / 8) {
        return ImageFileError::TiffUnreadable;
    }
    return ImageFileError::None;
}

float sampleValue(const unsigned char* p, const PageFormat& page) {
    // libtiff hands out samples in the byte order of this machine.
    switch (page.bits) {
        case 8:
            return page.sampleFormat == SAMPLEFORMAT_INT ? float(static_cast<std::int8_t>(*p))
                                                         : float(*p);
        case 16: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return page.sampleFormat == SAMPLEFORMAT_INT ? float(static_cast<std::int16_t>(v))
                                                         : float(v);
        }
        default: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            if (page.sampleFormat == SAMPLEFORMAT_IEEEFP) {
                float f;
                std::memcpy(&f, &v, 4);
                return f;
            }
            return page.sampleFormat == SAMPLEFORMAT_INT ? float(static_cast<std::int32_t>(v))
                                                         : float(v);
        }
    }
}

class TiffStack final : public ImageFile {
public:
    TiffStack(TiffPtr tiff, const ImageFileFacts& facts, std::uint64_t fileSize)
        : tiff_(std::move(tiff)), fileSize_(fileSize) {
        facts_ = facts;
    }

    ImageFileError readFrame(std::int32_t k, ImageMatrix& image, const std::string& name) override {
        if (k < 0 || k >= facts_.framesInFile) return ImageFileError::FrameOutsideFile;
        TIFF* t = tiff_.get();
        if (TIFFSetDirectory(t, static_cast<tdir_t>(k)) != 1) return ImageFileError::TiffUnreadable;
        PageFormat page;
        if (const ImageFileError error = readPageFormat(t, fileSize_, page);
            error != ImageFileError::None)
            return error;
        if (page.width != std::uint32_t(facts_.width) ||
            page.height != std::uint32_t(facts_.height))
            return ImageFileError::TiffMixedSizes;

        PixelBuffer pixels = ImageMatrix::allocateRows(facts_.width, facts_.height, false);
        const std::size_t valueBytes = page.bits / 8;
        const bool read = page.tiled ? readTiles(t, page, valueBytes, pixels)
                                     : readStrips(t, page, valueBytes, pixels);
        if (!read) return ImageFileError::TiffUnreadable;

        // The range starts at the first value that is a number, as in SPE files.
        float low = 0.0f;
        float high = 0.0f;
        bool haveValue = false;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const float value = pixels.data()[i];
            if (std::isnan(value)) continue;
            if (!haveValue) low = high = value, haveValue = true;
            if (value >= high) high = value;
            if (value <= low) low = value;
        }
        image.width = facts_.width;
        image.height = facts_.height;
        image.name = name;
        image.rows = std::move(pixels);
        image.minimum = image.displayMinimum = low;
        image.maximum = image.displayMaximum = high;
        return ImageFileError::None;
    }

private:
    static bool readStrips(TIFF* t, const PageFormat& page, std::size_t valueBytes,
                           PixelBuffer& pixels) {
        std::uint32_t rowsPerStrip = page.height;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, page.height);
        const std::size_t rowBytes = std::size_t(page.width) * valueBytes;
        std::vector<unsigned char> strip(std::size_t(TIFFStripSize64(t)));
        for (std::uint32_t y0 = 0; y0 < page.height; y0 += rowsPerStrip) {
            const std::uint32_t rows = std::min(rowsPerStrip, page.height - y0);
            const tmsize_t wanted = tmsize_t(rows * rowBytes);
            if (wanted > tmsize_t(strip.size()) ||
                TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y0, 0), strip.data(), wanted) != wanted)
                return false;
            for (std::uint32_t r = 0; r < rows; ++r) {
                float* row = pixels[std::int32_t(y0 + r)];
                const unsigned char* source = &strip[r * rowBytes];
                for (std::uint32_t x = 0; x < page.width; ++x)
                    row[x] = sampleValue(source + x * valueBytes, page);
            }
        }
        return true;
    }

    static bool readTiles(TIFF* t, const PageFormat& page, std::size_t valueBytes,
                          PixelBuffer& pixels) {
        std::uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &tileLength);
        const std::size_t tileRowBytes = std::size_t(tileWidth) * valueBytes;
        std::vector<unsigned char> tile(std::size_t(TIFFTileSize64(t)));
        for (std::uint32_t y0 = 0; y0 < page.height; y0 += tileLength)
            for (std::uint32_t x0 = 0; x0 < page.width; x0 += tileWidth) {
                // Tiles at the right and bottom edges are padded to full size.
                if (TIFFReadEncodedTile(t, TIFFComputeTile(t, x0, y0, 0, 0), tile.data(),
                                        tmsize_t(tile.size())) != tmsize_t(tile.size()))
                    return false;
                const std::uint32_t rows = std::min(tileLength, page.height - y0);
                const std::uint32_t columns = std::min(tileWidth, page.width - x0);
                for (std::uint32_t r = 0; r < rows; ++r) {
                    float* row = pixels[std::int32_t(y0 + r)] + x0;
                    const unsigned char* source = &tile[r * tileRowBytes];
                    for (std::uint32_t x = 0; x < columns; ++x)
                        row[x] = sampleValue(source + x * valueBytes, page);
                }
            }
        return true;
    }

    TiffPtr tiff_;
    std::uint64_t fileSize_;
};

}  // namespace

ImageFileOpening openTiffStack(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return refusedOpening(ImageFileError::CannotOpen);
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);

    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                         TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(kMaxFrameBytes));
    TiffPtr tiff(TIFFOpenExt(path.c_str(), "r", options.get()));
    if (!tiff) return refusedOpening(ImageFileError::TiffUnreadable);
    TIFF* t = tiff.get();

    PageFormat first;
    int pages = 0;
    while (true) {
        PageFormat page;
        if (const ImageFileError error = readPageFormat(t, fileSize, page);
            error != ImageFileError::None)
            return refusedOpening(error);
        if (pages == 0)
            first = page;
        else if (!page.sameFrames(first))
            return refusedOpening(ImageFileError::TiffMixedSizes);
        if (++pages > kMaxPages) return refusedOpening(ImageFileError::TooLarge);
        if (TIFFLastDirectory(t) != 0) break;
        // A page announced but unreadable is a damaged file, not the end of the stack.
        if (TIFFReadDirectory(t) != 1) return refusedOpening(ImageFileError::TiffUnreadable);
    }
    if (TIFFSetDirectory(t, 0) != 1) return refusedOpening(ImageFileError::TiffUnreadable);

    ImageFileFacts facts;
    facts.kind = ImageFileKind::Tiff;
    facts.width = std::int32_t(first.width);
    facts.height = std::int32_t(first.height);
    facts.frameCount = pages;
    facts.framesInFile = pages;
    facts.pixelFormat = pixelFormatName(first);
    facts.compression = compressionName(first.compression);
    facts.tiled = first.tiled;
    facts.frameBytes = std::uint64_t(first.width) * first.height * (first.bits / 8);
    ImageFileOpening opening;
    opening.file = std::make_unique<TiffStack>(std::move(tiff), facts, fileSize);
    return opening;
}
