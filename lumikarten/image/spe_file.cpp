#include "lumikarten/image/spe_file.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "common/atomic_file.h"
#include "common/byte_order.h"
#include <algorithm>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void setError(SpeError* out, SpeError value) {
    if (out != nullptr) *out = value;
}

// Opens a regular file for reading and tells its size.
FilePtr openForReading(const std::string& path, std::uint64_t& size) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return nullptr;
    struct stat status {};
    if (::fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return nullptr;
    const long end = std::ftell(file.get());
    if (end < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return nullptr;
    size = static_cast<std::uint64_t>(end);
    return file;
}

std::optional<SpeHeader> parseHeader(std::FILE* file, std::uint64_t fileSize, SpeError* error) {
    std::array<unsigned char, spe::kHeaderSize> bytes{};
    if (fileSize < spe::kHeaderSize) {
        setError(error, SpeError::TruncatedHeader);
        return std::nullopt;
    }
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        setError(error, SpeError::ReadFailed);
        return std::nullopt;
    }
    SpeHeader header;
    header.exposure = loadF32LE(&bytes[spe::kExposureOffset]);
    header.width = loadU16LE(&bytes[spe::kWidthOffset]);
    header.height = loadU16LE(&bytes[spe::kHeightOffset]);
    header.dataType = loadI16LE(&bytes[spe::kDataTypeOffset]);
    header.frameCount = loadI32LE(&bytes[spe::kFrameCountOffset]);
    header.fileSize = fileSize;
    if (spe::bytesPerValue(header.dataType) == 0) {
        setError(error, SpeError::UnknownDataType);
        return std::nullopt;
    }
    if (header.width <= 0 || header.height <= 0) {
        setError(error, SpeError::BadDimensions);
        return std::nullopt;
    }
    return header;
}

float convertValue(const unsigned char* p, int dataType) {
    switch (dataType) {
        case 0: return loadF32LE(p);
        case 1: return static_cast<float>(loadI32LE(p));
        case 2: return static_cast<float>(loadI16LE(p));
        default: return static_cast<float>(loadU16LE(p));
    }
}

}  // namespace

spe::HeaderBytes spe::newFileHeader(std::int32_t width, std::int32_t height, std::int16_t dataType,
                                    std::int32_t frameCount, float exposure) {
    HeaderBytes header{};
    auto putText = [&header](int offset, const char* text) {
        for (int i = 0; text[i] != '\0'; ++i) header[offset + i] = static_cast<unsigned char>(text[i]);
    };

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The month is always English, whatever the process locale says.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char date[16];
    std::snprintf(date, sizeof date, "%02d%s%04d", local.tm_mday, kMonths[local.tm_mon % 12],
                  (local.tm_year + 1900) % 10000);

    storeF32LE(&header[kExposureOffset], exposure);
    putText(20, date);
    storeI16LE(&header[30], static_cast<std::int16_t>(local.tm_hour));
    storeI16LE(&header[32], static_cast<std::int16_t>(local.tm_min));
    storeI16LE(&header[34], -1);
    storeI16LE(&header[38], static_cast<std::int16_t>(local.tm_sec));
    storeU16LE(&header[kWidthOffset], static_cast<std::uint16_t>(width));
    storeI16LE(&header[kDataTypeOffset], dataType);
    putText(602, "Pixel");
    storeU16LE(&header[kHeightOffset], static_cast<std::uint16_t>(height));
    storeI16LE(&header[658], -1);
    storeI32LE(&header[664], -1);
    storeI32LE(&header[668], -1);
    putText(688, "2.4.4 03Jan2000");
    putText(726, "Lumikarten!");
    storeI32LE(&header[kFrameCountOffset], frameCount);
    putText(1458, "Pixel");
    storeF32LE(&header[1476], 33554432.0f);
    storeI32LE(&header[2996], 0x01234567);
    storeU16LE(&header[4098], 0x5555);
    return header;
}

int spe::bytesPerValue(int dataType) {
    switch (dataType) {
        case 0:
        case 1: return 4;
        case 2:
        case 3: return 2;
        default: return 0;
    }
}

std::uint64_t SpeHeader::frameBytes() const {
    // width and height are at most 65535 each: the product fits easily.
    return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(spe::bytesPerValue(dataType));
}

std::int64_t SpeHeader::framesInFile() const {
    const std::uint64_t bytes = frameBytes();
    if (bytes == 0 || fileSize < spe::kHeaderSize) return 0;
    return static_cast<std::int64_t>((fileSize - spe::kHeaderSize) / bytes);
}

std::optional<SpeHeader> readSpeHeader(const std::string& path, SpeError* error) {
    std::uint64_t size = 0;
    FilePtr file = openForReading(path, size);
    if (!file) {
        setError(error, SpeError::CannotOpen);
        return std::nullopt;
    }
    auto header = parseHeader(file.get(), size, error);
    if (header) setError(error, SpeError::None);
    return header;
}

const char* speErrorText(SpeError error) {
    switch (error) {
        case SpeError::None: return "Kein Fehler.";
        case SpeError::CannotOpen: return "Die Datei kann nicht geöffnet werden.";
        case SpeError::TruncatedHeader: return "Die Datei ist kürzer als ein SPE-Dateikopf.";
        case SpeError::UnknownDataType: return "Unbekannter Datentyp der Bildpunkte.";
        case SpeError::BadDimensions: return "Ungültige Bildgröße im Dateikopf.";
        case SpeError::FrameOutsideFile: return "Das gewünschte Bild ist nicht (vollständig) in der Datei enthalten.";
        case SpeError::ReadFailed: return "Fehler beim Lesen der Datei.";
    }
    return "Unbekannter Fehler.";
}

int ImageMatrix::readSpeFrame(const std::string& path, std::int32_t frameIndex,
                              const std::string& frameName, SpeError* error) {
    std::uint64_t fileSize = 0;
    FilePtr file = openForReading(path, fileSize);
    if (!file) {
        setError(error, SpeError::CannotOpen);
        return 1;
    }
    const auto header = parseHeader(file.get(), fileSize, error);
    if (!header) return 1;

    // The frame must lie completely inside the file before anything is allocated.
    const std::uint64_t frameBytes = header->frameBytes();
    if (frameIndex < 0 || std::uint64_t(header->framesInFile()) <= std::uint64_t(frameIndex)) {
        setError(error, SpeError::FrameOutsideFile);
        return 1;
    }
    const std::uint64_t offset = spe::kHeaderSize + std::uint64_t(frameIndex) * frameBytes;
    if (offset > std::uint64_t(std::numeric_limits<long>::max()) ||
        std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) {
        setError(error, SpeError::ReadFailed);
        return 1;
    }

    // Read into a new buffer; the image changes only when the whole frame was read.
    const int valueBytes = spe::bytesPerValue(header->dataType);
    PixelBuffer pixels = allocateRows(header->width, header->height, false);
    std::vector<unsigned char> rowBytes(std::size_t(header->width) * valueBytes);
    float low = 0.0f;
    float high = 0.0f;
    for (std::int32_t y = 0; y < header->height; ++y) {
        if (std::fread(rowBytes.data(), 1, rowBytes.size(), file.get()) != rowBytes.size()) {
            setError(error, SpeError::ReadFailed);
            return 1;
        }
        float* row = pixels[y];
        for (std::int32_t x = 0; x < header->width; ++x) {
            const float value = convertValue(&rowBytes[std::size_t(x) * valueBytes], header->dataType);
            row[x] = value;
            if (y == 0 && x == 0) low = high = value;
            if (value >= high) high = value;
            if (value <= low) low = value;
        }
    }

    width = header->width;
    height = header->height;
    name = frameName;
    rows = std::move(pixels);
    minimum = displayMinimum = low;
    maximum = displayMaximum = high;
    setError(error, SpeError::None);
    return 0;
}

int ImageMatrix::writeSpe(const std::string& path, float exposure) const {
    const spe::HeaderBytes header = spe::newFileHeader(width, height, 0, 1, exposure);

    AtomicFile file;
    if (!file.open(path)) return 1;
    file.write(header.data(), header.size());
    std::vector<unsigned char> rowBytes(std::size_t(std::max(width, 0)) * 4);
    for (std::int32_t y = 0; y < height && hasPixels(); ++y) {
        const float* row = rows[y];
        for (std::int32_t x = 0; x < width; ++x) storeF32LE(&rowBytes[std::size_t(x) * 4], row[x]);
        file.write(rowBytes.data(), rowBytes.size());
    }
    return file.commit() ? 0 : 1;
}
