#include "lumikarten/viewer/image_exports.h"

#include <charconv>
#include <cstdint>

#include "common/atomic_file.h"
#include "common/number_text.h"

namespace {

// Text is collected in pieces of about this size before it goes to the file.
constexpr std::size_t kChunkSize = 64 * 1024;

void appendInteger(std::string& text, std::int32_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

}  // namespace

int exportAscii(const ImageMatrix& image, const std::string& path) {
    const bool sized = image.width > 0 && image.height > 0;
    if (sized && (image.rows.rowLength() != image.width || image.rows.rowCount() != image.height))
        return 1;  // a sized image without its pixels: nothing sensible to write

    AtomicFile file;
    if (!file.open(path)) return 1;

    // Every character written is ASCII, which Windows-1252 holds unchanged.
    std::string chunk;
    chunk.reserve(kChunkSize + 64);
    chunk += "X\tY\tCounts\n";
    for (std::int32_t y = 0; sized && y < image.height; ++y) {
        const float* row = image.rows[y];
        for (std::int32_t x = 0; x < image.width; ++x) {
            appendInteger(chunk, x);
            chunk += '\t';
            appendInteger(chunk, y);
            chunk += '\t';
            const std::size_t valueStart = chunk.size();
            chunk += formatSignificant(row[x], 9);
            for (std::size_t i = valueStart; i < chunk.size(); ++i)
                if (chunk[i] == '.') chunk[i] = ',';
            chunk += '\n';
            if (chunk.size() >= kChunkSize) {
                if (!file.write(chunk)) return 1;
                chunk.clear();
            }
        }
    }
    if (!file.write(chunk)) return 1;
    return file.commit() ? 0 : 1;
}

int exportWinX(const ImageMatrix& image, const std::string& path) {
    return image.writeSpe(path, 0.0f);
}
