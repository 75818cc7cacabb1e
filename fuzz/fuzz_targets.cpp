#include "fuzz/fuzz_targets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input_file.h"
#include "common/byte_order.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/image/image_file.h"
#include "lumikarten/image/image_matrix.h"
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
    // The range covers the pixels that are numbers; NaN pixels stay out of it.
    float low = 0.0f;
    float high = 0.0f;
    bool haveValue = false;
    for (std::size_t i = 0; i < image.pixelCount(); ++i) {
        const float v = image.rows.data()[i];
        if (std::isnan(v)) continue;
        if (!haveValue) low = high = v, haveValue = true;
        if (v >= high) high = v;
        if (v <= low) low = v;
    }
    require(std::memcmp(&low, &image.minimum, sizeof low) == 0 || low == image.minimum);
    require(std::memcmp(&high, &image.maximum, sizeof high) == 0 || high == image.maximum);
    return 0;
}

namespace {

// The promises of openImageFile and ImageFile::readFrame for a file of size bytes.
void checkImageFile(const std::string& path, std::size_t size) {
    ImageFileOpening opening = openImageFile(path);
    if (!opening.file) {
        require(opening.error != ImageFileError::None && !opening.message.empty());
        return;
    }
    require(opening.error == ImageFileError::None);
    const ImageFileFacts& facts = opening.file->facts();
    require(facts.width >= 1 && facts.width <= 65535 && facts.height >= 1 && facts.height <= 65535);
    require(facts.framesInFile >= 0);
    if (facts.kind == ImageFileKind::Spe && facts.framesInFile > 0) {
        // Every frame the file offers lies inside it, metadata included.
        require(facts.frameBytes <= facts.frameStride);
        require(facts.frameStride <= size);
        require(spe::kHeaderSize + std::uint64_t(facts.framesInFile) * facts.frameStride <= size);
    }
    const std::int64_t frames = std::min<std::int64_t>(facts.framesInFile, 4);
    for (std::int32_t k = -1; k <= frames; ++k) {
        ImageMatrix image("vorher");
        image.create(2, 1, "vorher", -1.0f, 1.0f, true);
        image.rows[0][1] = 0.5f;
        const ImageFileError error = opening.file->readFrame(k, image, "nachher");
        opening.file->frameMetadata(k);
        if (error != ImageFileError::None) {
            require(k < 0 || k >= facts.framesInFile || facts.kind == ImageFileKind::Tiff);
            require(image.name == "vorher" && image.width == 2 && image.height == 1);
            require(image.rows[0][0] == 0.0f && image.rows[0][1] == 0.5f);
            require(image.minimum == -1.0f && image.maximum == 1.0f);
            continue;
        }
        require(k >= 0 && k < facts.framesInFile);
        require(image.name == "nachher" && image.width == facts.width &&
                image.height == facts.height);
        require(image.pixelCount() == std::size_t(facts.width) * std::size_t(facts.height));
        for (std::size_t i = 0; i < image.pixelCount(); ++i) {
            const float v = image.rows.data()[i];
            require(std::isnan(v) || (v >= image.minimum && v <= image.maximum));
        }
    }
}

}  // namespace

int fuzzSpe3Footer(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::int32_t frames = 1 + data[0] % 4;
    const std::uint64_t stride = 8 + data[1] % 32;
    std::vector<unsigned char> bytes(spe::kHeaderSize + frames * stride, 0);
    storeU16LE(&bytes[spe::kWidthOffset], 2);
    storeU16LE(&bytes[spe::kHeightOffset], 2);
    storeI16LE(&bytes[spe::kDataTypeOffset], 3);
    storeI32LE(&bytes[spe::kFrameCountOffset], frames);
    storeF32LE(&bytes[spe::kVersionOffset], 3.0f);
    storeU64LE(&bytes[spe::kFooterOffsetOffset], bytes.size());
    for (std::size_t i = spe::kHeaderSize; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    bytes.insert(bytes.end(), data + 2, data + size);
    FuzzInputFile file(bytes.data(), bytes.size(), ".spe");
    checkImageFile(file.path(), bytes.size());
    return 0;
}

int fuzzImageFile(const std::uint8_t* data, std::size_t size) {
    FuzzInputFile file(data, size, ".tif");
    checkImageFile(file.path(), size);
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
