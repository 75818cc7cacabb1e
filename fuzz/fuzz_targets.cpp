#include "fuzz/fuzz_targets.h"

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input_file.h"
#include "lumikarten/image/image_matrix.h"
#include "lumikarten/image/spe_file.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

int fuzzSpeReader(const std::uint8_t* data, std::size_t size) {
    FuzzInputFile file(data, size, ".spe");
    // The first bytes choose the frame, so later frames are reached too.
    const std::int32_t frame = size > 0 ? data[0] % 4 : 0;

    ImageMatrix image("vorher");
    image.create(2, 1, "vorher", -1.0f, 1.0f, true);
    image.rows[0][1] = 0.5f;
    image.flags = 5;
    SpeError reason = SpeError::None;
    if (image.readSpeFrame(file.path(), frame, "nachher", &reason) != 0) {
        require(reason != SpeError::None);
        require(image.name == "vorher" && image.width == 2 && image.height == 1);
        require(image.rows[0][0] == 0.0f && image.rows[0][1] == 0.5f);
        require(image.minimum == -1.0f && image.maximum == 1.0f && image.flags == 5);
        return 0;
    }
    require(reason == SpeError::None);
    const auto header = readSpeHeader(file.path());
    require(header.has_value());
    const std::uint64_t frameEnd = spe::kHeaderSize + std::uint64_t(frame + 1) * header->frameBytes();
    require(frameEnd <= size);
    require(image.name == "nachher" && image.flags == 5);
    require(image.pixelCount() == std::size_t(image.width) * std::size_t(image.height));
    float low = image.rows[0][0];
    float high = low;
    for (std::size_t i = 0; i < image.pixelCount(); ++i) {
        const float v = image.rows.data()[i];
        if (v >= high) high = v;
        if (v <= low) low = v;
    }
    require(std::memcmp(&low, &image.minimum, sizeof low) == 0 || low == image.minimum);
    require(std::memcmp(&high, &image.maximum, sizeof high) == 0 || high == image.maximum);
    return 0;
}
