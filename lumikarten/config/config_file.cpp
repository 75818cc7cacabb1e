#include "lumikarten/config/config_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "common/atomic_file.h"
#include "common/byte_order.h"
#include "common/text_encoding.h"

namespace {

constexpr char kHeader[] = "Lumikarten! Datafile v1.2";  // 25 characters + zero = 26 bytes
constexpr std::size_t kHeaderSize = 26;
constexpr std::size_t kMajorDigit = 22;
constexpr std::size_t kMinorDigit = 24;
constexpr std::int32_t kMaxShineDownParameters = 6;  // tags 0xABCDEF6A … 0xABCDEF6F
// A name's length field is an int16 that counts the terminating zero.
constexpr std::size_t kMaxNameBytes = std::numeric_limits<std::int16_t>::max() - 1;

// The file's pixels are little-endian 32-bit IEEE floats: on a little-endian
// machine the bytes of a float array are the file's bytes, and whole images
// move with one copy in either direction. Elsewhere every value goes through
// the byte-order helpers.
constexpr bool kFloatsAsInFile = std::endian::native == std::endian::little &&
                                 std::numeric_limits<float>::is_iec559 && sizeof(float) == 4;

// ---------------------------------------------------------------------------
// Writing

class Sink {
public:
    virtual ~Sink() = default;
    virtual bool write(const void* data, std::size_t size) = 0;
    // count floats in the file's byte order.
    bool writeFloats(const float* values, std::size_t count) {
        if constexpr (kFloatsAsInFile) {
            return write(values, count * 4);
        } else {
            unsigned char chunk[4096];
            while (count > 0) {
                const std::size_t part = std::min(count, sizeof chunk / 4);
                for (std::size_t i = 0; i < part; ++i) storeF32LE(chunk + 4 * i, values[i]);
                if (!write(chunk, part * 4)) return false;
                values += part;
                count -= part;
            }
            return true;
        }
    }
};

class MemorySink final : public Sink {
public:
    std::vector<unsigned char> bytes;
    bool write(const void* data, std::size_t size) override {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
};

class FileSink final : public Sink {
public:
    explicit FileSink(AtomicFile& file) : file_(file) {}
    bool write(const void* data, std::size_t size) override { return file_.write(data, size); }

private:
    AtomicFile& file_;
};

// Collects one block and hands it to the sink.
class BlockWriter {
public:
    void u32(std::uint32_t v) {
        unsigned char b[4];
        storeU32LE(b, v);
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) {
        unsigned char b[4];
        storeF32LE(b, v);
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    // int16 length (with the terminating zero), the Windows-1252 bytes, the zero.
    void name(const std::string& utf8) {
        std::string text = utf8ToWindows1252(utf8);
        text.resize(std::min(std::strlen(text.c_str()), kMaxNameBytes));
        unsigned char b[2];
        storeI16LE(b, static_cast<std::int16_t>(text.size() + 1));
        bytes_.insert(bytes_.end(), b, b + 2);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
    }
    bool flush(Sink& sink) {
        const bool ok = sink.write(bytes_.data(), bytes_.size());
        bytes_.clear();
        return ok;
    }

private:
    std::vector<unsigned char> bytes_;
};

bool storable(const TimelineImage* slot) {
    if (slot == nullptr || !slot->image) return false;
    const ImageMatrix& image = *slot->image;
    return image.width > 0 && image.height > 0 &&
           image.pixelCount() == std::size_t(image.width) * std::size_t(image.height);
}

bool writeImageRecord(BlockWriter& block, Sink& sink, const ImageMatrix& image) {
    block.name(image.name);
    block.i32(image.width);
    block.i32(image.height);
    block.f32(image.maximum);
    block.f32(image.minimum);
    block.f32(image.displayMaximum);
    block.f32(image.displayMinimum);
    block.u32(image.flags);
    if (!block.flush(sink)) return false;
    // The rows are contiguous (storable() checked the size): the whole image at once.
    return sink.writeFloats(image.rows.data(), image.pixelCount());
}

ConfigFileError writeConfiguration(const Configuration& configuration, Sink& sink) {
    const std::int32_t groupCount = configuration.doseGroupCount;
    for (std::int32_t i = 0; i < groupCount; ++i) {
        const DoseGroup* group = configuration.group(i);
        if (group == nullptr) return ConfigFileError::IncompleteConfiguration;
        for (const Timeline* timeline : {&group->measurement, &group->normalisation})
            for (std::int32_t j = 0; j < timeline->count; ++j)
                if (!storable(timeline->at(j))) return ConfigFileError::IncompleteConfiguration;
    }

    if (!sink.write(kHeader, kHeaderSize)) return ConfigFileError::WriteFailed;
    BlockWriter block;
    for (std::int32_t i = 0; i < groupCount; ++i) {
        const DoseGroup& group = *configuration.group(i);
        block.u32(kTagDoseGroup);
        block.i32(i);
        block.name(group.name);
        block.f32(group.irradiationDuration);
        if (!block.flush(sink)) return ConfigFileError::WriteFailed;
    }
    const auto timelineOf = [](const DoseGroup& group, bool normalisation) -> const Timeline& {
        return normalisation ? group.normalisation : group.measurement;
    };
    for (const bool normalisation : {false, true}) {
        for (std::int32_t i = 0; i < groupCount; ++i) {
            const Timeline& timeline = timelineOf(*configuration.group(i), normalisation);
            for (std::int32_t j = 0; j < timeline.count; ++j) {
                const TimelineImage& slot = *timeline.at(j);
                block.u32(normalisation ? kTagNormalisationData : kTagMeasurementData);
                block.i32(i);
                block.i32(j);
                block.f32(slot.readoutNoise);
                block.f32(slot.exposure);
                block.f32(slot.timeOffset);
                block.u32(slot.reserved);
                block.f32(slot.labelOffsetX);
                block.f32(slot.labelOffsetY);
                if (!block.flush(sink)) return ConfigFileError::WriteFailed;
            }
        }
    }
    for (const bool normalisation : {false, true}) {
        for (std::int32_t i = 0; i < groupCount; ++i) {
            const Timeline& timeline = timelineOf(*configuration.group(i), normalisation);
            for (std::int32_t j = 0; j < timeline.count; ++j) {
                block.u32(normalisation ? kTagNormalisationImage : kTagMeasurementImage);
                block.i32(i);
                block.i32(j);
                if (!writeImageRecord(block, sink, *timeline.at(j)->image))
                    return ConfigFileError::WriteFailed;
            }
        }
    }
    block.u32(kTagEnd);
    if (!block.flush(sink)) return ConfigFileError::WriteFailed;
    return ConfigFileError::None;
}

// ---------------------------------------------------------------------------
// Reading

// Sequential bytes of known total length: every read is checked against what
// is left before anything is allocated for it.
class Source {
public:
    virtual ~Source() = default;
    virtual bool read(void* data, std::size_t size) = 0;  // false on any shortfall
    std::uint64_t remaining() const { return remaining_; }
    // count floats of the file's byte order, read straight into values.
    bool readFloats(float* values, std::size_t count) {
        if (!read(values, count * 4)) return false;
        if constexpr (!kFloatsAsInFile) {
            auto* bytes = reinterpret_cast<unsigned char*>(values);
            for (std::size_t i = 0; i < count; ++i) values[i] = loadF32LE(bytes + 4 * i);
        }
        return true;
    }

protected:
    std::uint64_t remaining_ = 0;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const unsigned char> bytes) : bytes_(bytes) {
        remaining_ = bytes.size();
    }
    bool read(void* data, std::size_t size) override {
        if (size > remaining_) return false;
        std::memcpy(data, bytes_.data() + position_, size);
        position_ += size;
        remaining_ -= size;
        return true;
    }

private:
    std::span<const unsigned char> bytes_;
    std::size_t position_ = 0;
};

class FileSource final : public Source {
public:
    bool open(const std::string& path) {
        file_.reset(std::fopen(path.c_str(), "rb"));
        if (!file_) return false;
        struct stat info {};
        if (fstat(fileno(file_.get()), &info) != 0 || !S_ISREG(info.st_mode)) return false;
        remaining_ = static_cast<std::uint64_t>(info.st_size);
        return true;
    }
    bool read(void* data, std::size_t size) override {
        if (size > remaining_) return false;
        if (size > 0 && std::fread(data, 1, size, file_.get()) != size) {
            failed_ = true;
            return false;
        }
        remaining_ -= size;
        return true;
    }
    bool failed() const { return failed_; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    bool failed_ = false;
};

class Parser {
public:
    explicit Parser(Source& source) : in_(source) {}

    ConfigFileError parse(Configuration& parsed) {
        parsed.clear();
        unsigned char header[kHeaderSize];
        if (!in_.read(header, kHeaderSize)) return ConfigFileError::Truncated;
        // The header text itself is not checked; the version digits decide
        // whether image records carry the flags field.
        withFlags_ = header[kMajorDigit] == '1' &&
                     (header[kMinorDigit] == '1' || header[kMinorDigit] == '2');
        for (;;) {
            std::uint32_t tag = 0;
            if (!u32(tag)) return ConfigFileError::Truncated;
            if (tag == kTagEnd) break;
            ConfigFileError error = ConfigFileError::None;
            switch (tag) {
                case kTagDoseGroup:
                    error = doseGroup(parsed);
                    break;
                case kTagMeasurementData:
                case kTagNormalisationData:
                    error = imageData(parsed, tag == kTagNormalisationData);
                    break;
                case kTagMeasurementImage:
                case kTagNormalisationImage:
                    error = image(parsed, tag == kTagNormalisationImage);
                    break;
                case kTagShineDownCount:
                    error = shineDownCount(parsed.shineDown);
                    break;
                case kTagShineDownCorrelation:
                    error = record(parsed.shineDown.correlation);
                    break;
                case kTagShineDownChiSquare:
                    error = record(parsed.shineDown.chiSquareMap);
                    break;
                case kTagShineDownCycles:
                    error = record(parsed.shineDown.cycles);
                    break;
                default:
                    if (tag >= kTagShineDownParameter0 &&
                        tag < kTagShineDownParameter0 + kMaxShineDownParameters) {
                        const auto k = static_cast<std::int32_t>(tag - kTagShineDownParameter0);
                        if (k >= parsed.shineDown.parameterMapCount)
                            return ConfigFileError::BadShineDownBlock;
                        error = record(parsed.shineDown.parameterMaps[std::size_t(k)]);
                    }
                    // Any other tag carries no body: the next four bytes are a tag again.
                    break;
            }
            if (error != ConfigFileError::None) return error;
        }
        if (parsed.doseGroupCount < 1) return ConfigFileError::NoDoseGroup;
        for (std::int32_t i = 0; i < parsed.doseGroupCount; ++i)
            for (const Timeline* timeline :
                 {&parsed.group(i)->measurement, &parsed.group(i)->normalisation})
                for (std::int32_t j = 0; j < timeline->count; ++j)
                    if (!timeline->at(j)->image) return ConfigFileError::ImageMissing;
        return ConfigFileError::None;
    }

private:
    bool u32(std::uint32_t& v) {
        unsigned char b[4];
        if (!in_.read(b, 4)) return false;
        v = loadU32LE(b);
        return true;
    }
    bool i32(std::int32_t& v) {
        unsigned char b[4];
        if (!in_.read(b, 4)) return false;
        v = loadI32LE(b);
        return true;
    }
    bool f32(float& v) {
        unsigned char b[4];
        if (!in_.read(b, 4)) return false;
        v = loadF32LE(b);
        return true;
    }
    // int16 length with the terminating zero, then the bytes; UTF-8 result.
    ConfigFileError name(std::string& utf8) {
        unsigned char b[2];
        if (!in_.read(b, 2)) return ConfigFileError::Truncated;
        const std::int16_t length = loadI16LE(b);
        if (length < 1 || std::uint64_t(length) > in_.remaining()) return ConfigFileError::BadSize;
        std::string bytes(std::size_t(length), '\0');
        if (!in_.read(bytes.data(), bytes.size())) return ConfigFileError::Truncated;
        bytes.resize(std::strlen(bytes.c_str()));  // up to the terminating zero
        utf8 = windows1252ToUtf8(bytes);
        return ConfigFileError::None;
    }

    ConfigFileError doseGroup(Configuration& parsed) {
        std::int32_t index = 0;
        if (!i32(index)) return ConfigFileError::Truncated;
        // Groups come in index order without gaps, at most 19 of them.
        if (index != parsed.doseGroupCount || index >= Configuration::kMaxDoseGroups)
            return ConfigFileError::BadIndex;
        auto group = std::make_unique<DoseGroup>();
        if (const auto error = name(group->name); error != ConfigFileError::None) return error;
        if (!f32(group->irradiationDuration)) return ConfigFileError::Truncated;
        parsed.doseGroups[std::size_t(index)] = std::move(group);
        ++parsed.doseGroupCount;
        return ConfigFileError::None;
    }

    ConfigFileError imageData(Configuration& parsed, bool normalisation) {
        std::int32_t index = 0, slot = 0;
        if (!i32(index) || !i32(slot)) return ConfigFileError::Truncated;
        DoseGroup* group = parsed.group(index);
        if (group == nullptr) return ConfigFileError::BadIndex;
        Timeline& timeline = normalisation ? group->normalisation : group->measurement;
        // Slots come in order without gaps, at most 110 of them.
        if (slot != timeline.count || timeline.checkRoom(1) != ConfigError::None)
            return ConfigFileError::BadIndex;
        auto data = std::make_unique<TimelineImage>();
        if (!f32(data->readoutNoise) || !f32(data->exposure) || !f32(data->timeOffset) ||
            !u32(data->reserved) || !f32(data->labelOffsetX) || !f32(data->labelOffsetY))
            return ConfigFileError::Truncated;
        timeline.append(std::move(data));
        return ConfigFileError::None;
    }

    ConfigFileError image(Configuration& parsed, bool normalisation) {
        std::int32_t index = 0, slot = 0;
        if (!i32(index) || !i32(slot)) return ConfigFileError::Truncated;
        DoseGroup* group = parsed.group(index);
        if (group == nullptr) return ConfigFileError::BadIndex;
        TimelineImage* target =
            (normalisation ? group->normalisation : group->measurement).at(slot);
        if (target == nullptr || target->image) return ConfigFileError::ImageWithoutData;
        return record(target->image);
    }

    ConfigFileError shineDownCount(ShineDownResults& shineDown) {
        std::int32_t count = 0;
        if (!i32(count)) return ConfigFileError::Truncated;
        if (count < 0 || count > kMaxShineDownParameters) return ConfigFileError::BadShineDownBlock;
        shineDown.parameterMapCount = count;
        shineDown.parameterMaps.resize(std::size_t(count));
        shineDown.present = 1;
        return ConfigFileError::None;
    }

    // An image record into a new ImageMatrix; target is replaced only on success.
    ConfigFileError record(std::unique_ptr<ImageMatrix>& target) {
        std::string imageName;
        if (const auto error = name(imageName); error != ConfigFileError::None) return error;
        std::int32_t width = 0, height = 0;
        float maximum = 0, minimum = 0, displayMaximum = 0, displayMinimum = 0;
        std::uint32_t flags = 0;
        if (!i32(width) || !i32(height) || !f32(maximum) || !f32(minimum) || !f32(displayMaximum) ||
            !f32(displayMinimum))
            return ConfigFileError::Truncated;
        if (withFlags_ && !u32(flags)) return ConfigFileError::Truncated;
        if (width <= 0 || height <= 0) return ConfigFileError::BadSize;
        const std::uint64_t rowBytes = std::uint64_t(width) * 4;
        if (std::uint64_t(height) > in_.remaining() / rowBytes) return ConfigFileError::BadSize;

        auto image = std::make_unique<ImageMatrix>();
        image->create(width, height, imageName, minimum, maximum, false);
        image->displayMaximum = displayMaximum;
        image->displayMinimum = displayMinimum;
        image->flags = flags;
        // Checked above: the file holds every pixel. Rows are contiguous, so
        // the whole image is one read.
        if (!in_.readFloats(image->rows.data(), image->pixelCount())) return ConfigFileError::Truncated;
        target = std::move(image);
        return ConfigFileError::None;
    }

    Source& in_;
    bool withFlags_ = true;
};

ConfigFileError parseInto(Source& source, Configuration& configuration) {
    Configuration parsed;
    ConfigFileError error = Parser(source).parse(parsed);
    if (auto* file = dynamic_cast<FileSource*>(&source);
        file != nullptr && file->failed() && error != ConfigFileError::None)
        error = ConfigFileError::ReadFailed;
    if (error != ConfigFileError::None) return error;
    // Install: the dose groups and shine-down maps of the file replace the
    // current ones; growth evaluations, the plateau result and the group index
    // of the last shine-down calculation stay.
    configuration.doseGroups.swap(parsed.doseGroups);
    std::swap(configuration.doseGroupCount, parsed.doseGroupCount);
    const std::int32_t doseGroupIndex = configuration.shineDown.doseGroupIndex;
    std::swap(configuration.shineDown, parsed.shineDown);
    configuration.shineDown.doseGroupIndex = doseGroupIndex;
    return ConfigFileError::None;
}

}  // namespace

const char* configFileErrorText(ConfigFileError error) {
    switch (error) {
        case ConfigFileError::None:
            return "";
        case ConfigFileError::CannotCreate:
        case ConfigFileError::WriteFailed:
        case ConfigFileError::IncompleteConfiguration:
            return "Probleme während des Speicherns";
        default:
            return "Probleme beim Öffnen der Datei";
    }
}

ConfigFileError saveConfiguration(const Configuration& configuration, const std::string& path) {
    AtomicFile file;
    if (!file.open(path)) return ConfigFileError::CannotCreate;
    FileSink sink(file);
    const ConfigFileError error = writeConfiguration(configuration, sink);
    if (error != ConfigFileError::None) return error;  // the temporary file goes with `file`
    if (!file.commit()) return ConfigFileError::WriteFailed;
    return ConfigFileError::None;
}

std::vector<unsigned char> encodeConfiguration(const Configuration& configuration) {
    MemorySink sink;
    if (writeConfiguration(configuration, sink) != ConfigFileError::None) return {};
    return std::move(sink.bytes);
}

ConfigFileError loadConfiguration(const std::string& path, Configuration& configuration) {
    FileSource source;
    if (!source.open(path)) return ConfigFileError::CannotOpen;
    return parseInto(source, configuration);
}

ConfigFileError decodeConfiguration(std::span<const unsigned char> bytes,
                                    Configuration& configuration) {
    MemorySource source(bytes);
    return parseInto(source, configuration);
}
