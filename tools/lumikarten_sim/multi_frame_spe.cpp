#include "tools/lumikarten_sim/multi_frame_spe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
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

    std::array<unsigned char, spe::kHeaderSize> header{};
    auto putText = [&header](int offset, const char* text) {
        for (int i = 0; text[i] != '\0'; ++i) header[offset + i] = static_cast<unsigned char>(text[i]);
    };
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char date[16];
    std::snprintf(date, sizeof date, "%02d%s%04d", local.tm_mday, kMonths[local.tm_mon % 12],
                  (local.tm_year + 1900) % 10000);
    storeF32LE(&header[spe::kExposureOffset], exposure);
    putText(20, date);
    storeI16LE(&header[30], static_cast<std::int16_t>(local.tm_hour));
    storeI16LE(&header[32], static_cast<std::int16_t>(local.tm_min));
    storeI16LE(&header[34], -1);
    storeI16LE(&header[38], static_cast<std::int16_t>(local.tm_sec));
    storeU16LE(&header[spe::kWidthOffset], static_cast<std::uint16_t>(width));
    storeI16LE(&header[spe::kDataTypeOffset], 3);
    putText(602, "Pixel");
    storeU16LE(&header[spe::kHeightOffset], static_cast<std::uint16_t>(height));
    storeI16LE(&header[658], -1);
    storeI32LE(&header[664], -1);
    storeI32LE(&header[668], -1);
    putText(688, "2.4.4 03Jan2000");
    putText(726, "Lumikarten!");
    storeI32LE(&header[spe::kFrameCountOffset], static_cast<std::int32_t>(frames.size()));
    putText(1458, "Pixel");
    storeF32LE(&header[1476], 33554432.0f);
    storeI32LE(&header[2996], 0x01234567);
    storeU16LE(&header[4098], 0x5555);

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
