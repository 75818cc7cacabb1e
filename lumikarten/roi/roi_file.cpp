#include "lumikarten/roi/roi_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/atomic_file.h"
#include "common/byte_order.h"

static_assert(sizeof kRoiFileHeader == kRoiFileHeaderSize);

const char* roiFileErrorText(RoiFileError error) {
    switch (error) {
        case RoiFileError::None:
            return "";
        case RoiFileError::CannotCreate:
        case RoiFileError::WriteFailed:
            return "Probleme beim Speichern!";
        case RoiFileError::CannotOpen:
        case RoiFileError::Truncated:
            return "Probleme beim Laden!";
        case RoiFileError::DimensionMismatch:
            return "Dimensionen stimmen nicht überein.";
    }
    return "";
}

const char* roiFileErrorCaption(RoiFileError error) {
    switch (error) {
        case RoiFileError::None:
            return "";
        case RoiFileError::CannotCreate:
        case RoiFileError::WriteFailed:
            return "Lumikarten";
        case RoiFileError::CannotOpen:
        case RoiFileError::Truncated:
        case RoiFileError::DimensionMismatch:
            return "Lumikarten!";
    }
    return "";
}

RoiFileError saveRoiFile(const RoiMask& mask, const std::string& path) {
    // A sized mask without its pixels would write a file that cannot be read back.
    if (mask.width < 0 || mask.height < 0 ||
        mask.rows.size() != std::size_t(mask.width) * std::size_t(mask.height))
        return RoiFileError::WriteFailed;

    AtomicFile file;
    if (!file.open(path)) return RoiFileError::CannotCreate;

    unsigned char head[kRoiFileDataOffset] = {};
    std::copy_n(kRoiFileHeader, kRoiFileHeaderSize, head);
    storeI32LE(head + 21, mask.width);
    storeI32LE(head + 25, mask.height);
    file.write(head, sizeof head);

    std::vector<unsigned char> line(static_cast<std::size_t>(mask.width));
    for (std::int32_t y = 0; y < mask.height && file.ok(); ++y) {
        const float* row = mask.rows[y];
        for (std::int32_t x = 0; x < mask.width; ++x)
            line[std::size_t(x)] = static_cast<unsigned char>(roiMaskCode(row[x]) & 0xFF);
        file.write(line.data(), line.size());
    }
    return file.commit() ? RoiFileError::None : RoiFileError::WriteFailed;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

RoiFileError loadRoiFile(RoiMask& mask, const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return RoiFileError::CannotOpen;

    unsigned char head[kRoiFileDataOffset];
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) {
        // A folder opens but cannot be read; a short file ends early.
        return std::ferror(file.get()) ? RoiFileError::CannotOpen : RoiFileError::Truncated;
    }
    const std::int32_t width = loadI32LE(head + 21);
    const std::int32_t height = loadI32LE(head + 25);
    if (width != mask.width || height != mask.height) return RoiFileError::DimensionMismatch;
    // The mask's own sizes are non-negative, so the product cannot overflow.
    const std::size_t pixelCount = std::size_t(width) * std::size_t(height);
    if (mask.rows.size() != pixelCount) return RoiFileError::DimensionMismatch;

    // Check the length before allocating anything for the pixels.
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return RoiFileError::CannotOpen;
    const long fileSize = std::ftell(file.get());
    if (fileSize < 0) return RoiFileError::CannotOpen;
    if (std::uint64_t(fileSize) - kRoiFileDataOffset < pixelCount) return RoiFileError::Truncated;
    if (std::fseek(file.get(), kRoiFileDataOffset, SEEK_SET) != 0) return RoiFileError::CannotOpen;

    // Read into a new buffer; the mask is touched only once every row is in.
    PixelBuffer pixels = ImageMatrix::allocateRows(width, height, true);
    std::vector<unsigned char> line(static_cast<std::size_t>(width));
    for (std::int32_t y = 0; y < height; ++y) {
        if (std::fread(line.data(), 1, line.size(), file.get()) != line.size())
            return std::ferror(file.get()) ? RoiFileError::CannotOpen : RoiFileError::Truncated;
        float* row = pixels[y];
        for (std::int32_t x = 0; x < width; ++x) row[x] = static_cast<float>(line[std::size_t(x)]);
    }
    mask.freePixels();
    mask.rows = std::move(pixels);
    return RoiFileError::None;
}
