#include "fuzz/fuzz_targets.h"

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input_file.h"
#include "lumikarten/image/image_matrix.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/image/spe_file.h"
#include "lumikarten/roi/roi_file.h"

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

int fuzzRoiReader(const std::uint8_t* data, std::size_t size) {
    FuzzInputFile file(data, size, ".lkr");
    // Mask sizes near those the file claims: its own size fields where they
    // are small, else 4 x 3.
    std::int32_t width = 4;
    std::int32_t height = 3;
    if (size >= 29) {
        const std::int32_t w = std::int32_t(data[21]) | std::int32_t(data[22]) << 8;
        const std::int32_t h = std::int32_t(data[25]) | std::int32_t(data[26]) << 8;
        if (w >= 1 && w <= 64 && h >= 1 && h <= 64) {
            width = w;
            height = h;
        }
    }
    RoiMask mask("Maske");
    mask.create(width, height, "Maske", 0.0f, 255.0f, true);
    for (std::size_t i = 0; i < mask.pixelCount(); ++i) mask.rows.data()[i] = float(i % 7);
    const RoiFileError result = loadRoiFile(mask, file.path());
    require(mask.width == width && mask.height == height && mask.name == "Maske");
    require(mask.minimum == 0.0f && mask.maximum == 255.0f);
    if (result != RoiFileError::None) {
        for (std::size_t i = 0; i < mask.pixelCount(); ++i) require(mask.rows.data()[i] == float(i % 7));
        return 0;
    }
    // Accepted: the file holds every pixel, and the mask shows exactly those bytes.
    const std::size_t pixels = mask.pixelCount();
    require(size >= std::size_t(kRoiFileDataOffset) + pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        require(mask.rows.data()[i] == float(data[kRoiFileDataOffset + i]));
    return 0;
}

namespace {

// The configuration a user has open when the file is loaded.
Configuration openConfiguration() {
    Configuration configuration;
    auto image = std::make_unique<TimelineImage>();
    image->image = std::make_unique<ImageMatrix>();
    image->image->create(3, 2, "Bild", 0.0f, 5.0f, true);
    image->image->rows[1][2] = 5.0f;
    image->exposure = 1.5f;
    configuration.doseGroups[0]->measurement.append(std::move(image));
    configuration.appendGrowthEvaluation();
    return configuration;
}

}  // namespace

int fuzzConfigReader(const std::uint8_t* data, std::size_t size) {
    static const std::vector<unsigned char> before = encodeConfiguration(openConfiguration());
    Configuration configuration = openConfiguration();
    const ConfigFileError result = decodeConfiguration({data, size}, configuration);
    // Growth evaluations are never touched by loading.
    require(configuration.growthEvaluationCount == 1);
    if (result != ConfigFileError::None) {
        require(encodeConfiguration(configuration) == before);
        require(configuration.doseGroupCount == 1 && configuration.shineDown.present == 0);
        return 0;
    }
    // Accepted: a valid configuration that survives its own save and load.
    require(configuration.doseGroupCount >= 1 && configuration.doseGroupCount <= 19);
    for (std::int32_t g = 0; g < configuration.doseGroupCount; ++g) {
        const DoseGroup* group = configuration.group(g);
        require(group != nullptr);
        for (const Timeline* timeline : {&group->measurement, &group->normalisation}) {
            require(timeline->count >= 0 && timeline->count <= Timeline::kCapacity);
            for (std::int32_t k = 0; k < timeline->count; ++k) {
                const TimelineImage* image = timeline->at(k);
                require(image != nullptr && image->image != nullptr);
                require(image->image->pixelCount() ==
                        std::size_t(image->image->width) * std::size_t(image->image->height));
                require(image->image->pixelCount() <= size);
            }
        }
    }
    const std::vector<unsigned char> saved = encodeConfiguration(configuration);
    Configuration reloaded = openConfiguration();
    require(decodeConfiguration(saved, reloaded) == ConfigFileError::None);
    require(encodeConfiguration(reloaded) == saved);
    return 0;
}
