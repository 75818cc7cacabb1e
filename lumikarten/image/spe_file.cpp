#include "lumikarten/image/spe_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "common/atomic_file.h"
#include "common/byte_order.h"
#include "lumikarten/image/spe_footer.h"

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

bool seekTo(std::FILE* file, std::uint64_t offset) {
    return offset <= std::uint64_t(std::numeric_limits<long>::max()) &&
           std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

std::optional<SpeHeader> parseHeader(std::FILE* file, std::uint64_t fileSize, SpeError* error) {
    std::array<unsigned char, spe::kHeaderSize> bytes{};
    if (fileSize < spe::kHeaderSize) {
        setError(error, SpeError::TruncatedHeader);
        return std::nullopt;
    }
    if (!seekTo(file, 0) || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        setError(error, SpeError::ReadFailed);
        return std::nullopt;
    }
    SpeHeader header;
    header.exposure = loadF32LE(&bytes[spe::kExposureOffset]);
    header.width = loadU16LE(&bytes[spe::kWidthOffset]);
    header.height = loadU16LE(&bytes[spe::kHeightOffset]);
    header.dataType = loadI16LE(&bytes[spe::kDataTypeOffset]);
    header.frameCount = loadI32LE(&bytes[spe::kFrameCountOffset]);
    header.version = loadF32LE(&bytes[spe::kVersionOffset]);
    header.footerOffset = loadU64LE(&bytes[spe::kFooterOffsetOffset]);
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
        case 8: return static_cast<float>(loadU32LE(p));
        default: return static_cast<float>(loadU16LE(p));
    }
}

// Reads width × height values of the data type from offset into image. The
// image changes only when the whole frame was read.
SpeError readPixels(std::FILE* file, std::uint64_t offset, std::int32_t width,
                    std::int32_t height, int dataType, ImageMatrix& image,
                    const std::string& name) {
    if (!seekTo(file, offset)) return SpeError::ReadFailed;
    const int valueBytes = spe::bytesPerValue(dataType);
    PixelBuffer pixels = ImageMatrix::allocateRows(width, height, false);
    std::vector<unsigned char> rowBytes(std::size_t(width) * valueBytes);
    float low = 0.0f;
    float high = 0.0f;
    bool haveValue = false;
    for (std::int32_t y = 0; y < height; ++y) {
        if (std::fread(rowBytes.data(), 1, rowBytes.size(), file) != rowBytes.size())
            return SpeError::ReadFailed;
        float* row = pixels[y];
        for (std::int32_t x = 0; x < width; ++x) {
            const float value = convertValue(&rowBytes[std::size_t(x) * valueBytes], dataType);
            row[x] = value;
            // The range starts at the first value that is a number, so that a
            // NaN pixel never makes the whole range NaN.
            if (std::isnan(value)) continue;
            if (!haveValue) low = high = value, haveValue = true;
            if (value >= high) high = value;
            if (value <= low) low = value;
        }
    }
    image.width = width;
    image.height = height;
    image.name = name;
    image.rows = std::move(pixels);
    image.minimum = image.displayMinimum = low;
    image.maximum = image.displayMaximum = high;
    return SpeError::None;
}

// An SPE file opened for reading: the layout of its frames is fixed when it
// opens (openSpeFile), so reading a frame only seeks and converts.
class SpeImageFile final : public ImageFile {
public:
    SpeImageFile(FilePtr file, const ImageFileFacts& facts, std::vector<spe::MetaItem> metadata)
        : file_(std::move(file)), metadata_(std::move(metadata)) {
        facts_ = facts;
    }

    ImageFileError readFrame(std::int32_t k, ImageMatrix& image,
                             const std::string& name) override {
        if (k < 0 || k >= facts_.framesInFile) return SpeError::FrameOutsideFile;
        return readPixels(file_.get(), spe::kHeaderSize + std::uint64_t(k) * facts_.frameStride,
                          facts_.width, facts_.height, facts_.dataType, image, name);
    }

    std::optional<FrameMetadata> frameMetadata(std::int32_t k) override {
        if (metadata_.empty() || k < 0 || k >= facts_.framesInFile) return std::nullopt;
        std::uint64_t bytes = 0;
        for (const spe::MetaItem& item : metadata_) bytes += std::uint64_t(item.bytes);
        std::vector<unsigned char> block(bytes);
        const std::uint64_t offset =
            spe::kHeaderSize + std::uint64_t(k) * facts_.frameStride + facts_.frameBytes;
        if (!seekTo(file_.get(), offset) ||
            std::fread(block.data(), 1, block.size(), file_.get()) != block.size())
            return std::nullopt;
        FrameMetadata result;
        std::size_t at = 0;
        for (const spe::MetaItem& item : metadata_) {
            const unsigned char* p = &block[at];
            at += std::size_t(item.bytes);
            if (item.bytes != 8) continue;  // time stamps and tracking numbers are 64-bit
            const std::int64_t value = loadI64LE(p);
            switch (item.kind) {
                case spe::MetaItem::Kind::ExposureStarted:
                    if (!result.exposureStarted) result.exposureStarted = value;
                    break;
                case spe::MetaItem::Kind::ExposureEnded:
                    if (!result.exposureEnded) result.exposureEnded = value;
                    break;
                case spe::MetaItem::Kind::FrameTrackingNumber:
                    if (!result.frameTrackingNumber) result.frameTrackingNumber = value;
                    break;
                case spe::MetaItem::Kind::Other: break;
            }
        }
        return result;
    }

private:
    FilePtr file_;
    std::vector<spe::MetaItem> metadata_;
};

// Reads and checks the footer of a version 3 file and fills in the frame layout.
ImageFileOpening applyFooter(std::FILE* file, const SpeHeader& header, ImageFileFacts& facts,
                             std::vector<spe::MetaItem>& metadata) {
    if (header.footerOffset < spe::kHeaderSize || header.footerOffset >= header.fileSize)
        return refusedOpening(ImageFileError::FooterMissing);
    const std::uint64_t length = header.fileSize - header.footerOffset;
    if (length > spe::kMaxFooterBytes) return refusedOpening(ImageFileError::FooterMalformed);
    std::vector<char> text(length);
    if (!seekTo(file, header.footerOffset) ||
        std::fread(text.data(), 1, text.size(), file) != text.size())
        return refusedOpening(ImageFileError::ReadFailed);
    ImageFileError error = ImageFileError::None;
    const std::optional<spe::Footer> footer = spe::parseFooter(text.data(), text.size(), &error);
    if (!footer) return refusedOpening(error);

    if (footer->regions != 1)
        return refusedOpening(ImageFileError::SeveralRegions,
                       "Die Bilder der Datei bestehen aus " + std::to_string(footer->regions) +
                           " Regionen; gelesen werden nur Dateien mit einer Region je Bild.");
    const std::string mismatch = "Fußzeile und Dateikopf widersprechen sich: ";
    if (footer->dataType != header.dataType)
        return refusedOpening(ImageFileError::FooterMismatch,
                       mismatch + "Pixelformat " + footer->pixelFormat + ", Datentyp " +
                           std::to_string(header.dataType) + ".");
    if (footer->regionWidth != header.width || footer->regionHeight != header.height)
        return refusedOpening(ImageFileError::FooterMismatch,
                       mismatch + "Bildgröße " + std::to_string(footer->regionWidth) + " × " +
                           std::to_string(footer->regionHeight) + " gegen " +
                           std::to_string(header.width) + " × " +
                           std::to_string(header.height) + ".");
    if (footer->frameCount != header.frameCount)
        return refusedOpening(ImageFileError::FooterMismatch,
                       mismatch + "Bildzahl " + std::to_string(footer->frameCount) + " gegen " +
                           std::to_string(header.frameCount) + ".");
    const std::uint64_t frameBytes = header.frameBytes();
    if (footer->frameSize != frameBytes || (footer->regionSize != 0 && footer->regionSize != frameBytes) ||
        footer->frameStride < frameBytes + footer->metadataBytes)
        return refusedOpening(ImageFileError::FooterMismatch,
                       mismatch + "Bildlänge " + std::to_string(footer->frameSize) +
                           " Byte, Schrittweite " + std::to_string(footer->frameStride) +
                           " Byte, Bildgröße " + std::to_string(frameBytes) + " Byte.");
    if (footer->frameCount < 1) return refusedOpening(ImageFileError::NoFrames);
    // Every frame, with its metadata, must end before the footer begins. The
    // stride is below 2^48 and the count below 2^31, so the product is checked
    // by division instead.
    const std::uint64_t room = header.footerOffset - spe::kHeaderSize;
    if (room / footer->frameStride < std::uint64_t(footer->frameCount))
        return refusedOpening(ImageFileError::DataTruncated);

    facts.frameCount = footer->frameCount;
    facts.framesInFile = footer->frameCount;
    facts.frameStride = footer->frameStride;
    facts.regions = footer->regions;
    if (!(header.exposure > 0.0f) && footer->exposureMilliseconds)
        facts.exposure = static_cast<float>(*footer->exposureMilliseconds / 1000.0);
    metadata = footer->metadata;
    for (const spe::MetaItem& item : metadata)
        if (item.kind == spe::MetaItem::Kind::ExposureStarted && item.bytes == 8) {
            facts.hasExposureStarted = true;
            facts.timeStampResolution = item.resolution;
            break;
        }
    return {};
}

}  // namespace

ImageFileOpening spe::openSpeFile(const std::string& path) {
    std::uint64_t size = 0;
    FilePtr file = openForReading(path, size);
    if (!file) return refusedOpening(ImageFileError::CannotOpen);
    ImageFileError error = ImageFileError::None;
    const auto header = parseHeader(file.get(), size, &error);
    if (!header) return refusedOpening(error);

    ImageFileFacts facts;
    facts.kind = ImageFileKind::Spe;
    facts.width = header->width;
    facts.height = header->height;
    facts.dataType = header->dataType;
    facts.pixelFormat = pixelFormatName(header->dataType);
    facts.headerVersion = header->version;
    facts.frameBytes = header->frameBytes();
    facts.frameStride = facts.frameBytes;
    facts.frameCount = header->frameCount;
    facts.framesInFile = header->framesInFile();
    facts.exposure = header->exposure;
    std::vector<MetaItem> metadata;
    if (header->hasFooter()) {
        facts.exposure.reset();
        if (header->exposure > 0.0f) facts.exposure = header->exposure;
        ImageFileOpening footer = applyFooter(file.get(), *header, facts, metadata);
        if (footer.error != ImageFileError::None) return footer;
    }
    ImageFileOpening opening;
    opening.file = std::make_unique<SpeImageFile>(std::move(file), facts, std::move(metadata));
    return opening;
}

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
        case 1:
        case 8: return 4;
        case 2:
        case 3: return 2;
        default: return 0;
    }
}

const char* spe::pixelFormatName(int dataType) {
    switch (dataType) {
        case 0: return "float32";
        case 1: return "int32";
        case 2: return "int16";
        case 3: return "uint16";
        case 8: return "uint32";
        default: return "";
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

const char* imageFileErrorText(ImageFileError error) {
    switch (error) {
        case ImageFileError::None: return "Kein Fehler.";
        case ImageFileError::CannotOpen: return "Die Datei kann nicht geöffnet werden.";
        case ImageFileError::TruncatedHeader: return "Die Datei ist kürzer als ein SPE-Dateikopf.";
        case ImageFileError::UnknownDataType: return "Unbekannter Datentyp der Bildpunkte.";
        case ImageFileError::BadDimensions: return "Ungültige Bildgröße im Dateikopf.";
        case ImageFileError::FrameOutsideFile:
            return "Das gewünschte Bild ist nicht (vollständig) in der Datei enthalten.";
        case ImageFileError::ReadFailed: return "Fehler beim Lesen der Datei.";
        case ImageFileError::FooterMissing:
            return "Die XML-Fußzeile der SPE-3.0-Datei fehlt oder liegt außerhalb der Datei.";
        case ImageFileError::FooterMalformed:
            return "Die XML-Fußzeile der SPE-3.0-Datei ist fehlerhaft.";
        case ImageFileError::FooterMismatch:
            return "Fußzeile und Dateikopf widersprechen sich (Bildgröße, Bildzahl oder Datentyp).";
        case ImageFileError::SeveralRegions:
            return "Die Bilder der Datei bestehen aus mehreren Regionen; gelesen werden nur "
                   "Dateien mit einer Region je Bild.";
        case ImageFileError::DataTruncated: return "Die Bilddaten enden vor dem letzten Bild.";
        case ImageFileError::NoFrames: return "Die Datei enthält kein Bild.";
        case ImageFileError::TiffUnreadable: return "Die TIFF-Datei kann nicht gelesen werden.";
        case ImageFileError::TiffColour:
            return "Die TIFF-Datei enthält ein Farbbild; gelesen werden nur Graustufenbilder.";
        case ImageFileError::TiffSampleFormat:
            return "Das Zahlenformat der TIFF-Bildpunkte wird nicht unterstützt (gelesen werden "
                   "8-, 16- und 32-Bit-Ganzzahlen und 32-Bit-Gleitkommazahlen).";
        case ImageFileError::TiffMixedSizes:
            return "Die Seiten der TIFF-Datei haben verschiedene Größen oder Datentypen.";
        case ImageFileError::TooLarge:
            return "Das Bild ist größer, als die Datei enthalten kann.";
    }
    return "Unbekannter Fehler.";
}

int ImageMatrix::readSpeFrame(const std::string& path, std::int32_t frameIndex,
                              const std::string& frameName, SpeError* error) {
    ImageFileOpening opening = spe::openSpeFile(path);
    if (!opening.file) {
        setError(error, opening.error);
        return 1;
    }
    const ImageFileError read = opening.file->readFrame(frameIndex, *this, frameName);
    setError(error, read);
    return read == ImageFileError::None ? 0 : 1;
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
