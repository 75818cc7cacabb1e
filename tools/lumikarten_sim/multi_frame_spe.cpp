#include "tools/lumikarten_sim/multi_frame_spe.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/atomic_file.h"
#include "common/byte_order.h"
#include "lumikarten/image/spe_file.h"

namespace sim {

bool writeMultiFrameSpe(const std::string& path, std::span<const ImageMatrix> frames,
                        float exposure) {
    if (frames.empty()) return false;
    const std::int32_t width = frames.front().width;
    const std::int32_t height = frames.front().height;
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return false;
    for (const ImageMatrix& frame : frames)
        if (frame.width != width || frame.height != height || !frame.hasPixels()) return false;

    const spe::HeaderBytes header = spe::newFileHeader(
        width, height, 3, static_cast<std::int32_t>(frames.size()), exposure);

    AtomicFile file;
    if (!file.open(path)) return false;
    file.write(header.data(), header.size());
    std::vector<unsigned char> rowBytes(std::size_t(width) * 2);
    for (const ImageMatrix& frame : frames) {
        for (std::int32_t y = 0; y < height; ++y) {
            const float* row = frame.rows[y];
            for (std::int32_t x = 0; x < width; ++x) {
                const double value = std::clamp(std::nearbyint(double(row[x])), 0.0, 65535.0);
                storeU16LE(&rowBytes[std::size_t(x) * 2], static_cast<std::uint16_t>(value));
            }
            file.write(rowBytes.data(), rowBytes.size());
        }
    }
    return file.commit();
}

}  // namespace sim
