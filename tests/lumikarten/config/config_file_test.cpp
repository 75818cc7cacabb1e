#include "lumikarten/config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/byte_order.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::unique_ptr<TimelineImage> slotWith(const std::string& name, int width, int height, float seed,
                                        std::uint32_t flags = 0) {
    auto slot = std::make_unique<TimelineImage>();
    slot->image = std::make_unique<ImageMatrix>();
    ImageMatrix& image = *slot->image;
    image.create(width, height, name, -1.5f, 99.25f, false);
    image.displayMinimum = 2.0f;
    image.displayMaximum = 50.5f;
    image.flags = flags;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.rows[y][x] = seed + 0.25f * float(x) - 3.0f * float(y);
    slot->readoutNoise = 412.5f + seed;
    slot->exposure = 2.0f;
    slot->timeOffset = seed * 2.0f;
    slot->labelOffsetX = 1.5f;
    slot->labelOffsetY = -2.0f;
    slot->reserved = 0xDEADBEEF;
    return slot;
}

// Three groups, both timelines, non-ASCII names (one with a character that
// Windows-1252 cannot hold) and flags.
void fill(Configuration& configuration) {
    configuration.renew();
    auto group = std::make_unique<DoseGroup>();
    group->name = "AL (100 s) – Probe ß";
    group->irradiationDuration = 100.0f;
    configuration.insertDoseGroup(1, std::move(group));
    group = std::make_unique<DoseGroup>();
    group->name = "AL (250 s) € ✓";
    group->irradiationDuration = 250.0f;
    configuration.insertDoseGroup(2, std::move(group));
    configuration.group(0)->measurement.append(
        slotWith("Natürlich, Messdaten Zeitschiene 1", 3, 2, 1));
    configuration.group(0)->measurement.append(
        slotWith("Natürlich, Messdaten Zeitschiene 2", 3, 2, 2, 1));
    configuration.group(1)->measurement.append(slotWith("Größe", 2, 2, 3, 0x80000001u));
    configuration.group(1)->normalisation.append(
        slotWith("Normierungsdaten Zeitschiene 1", 1, 4, 4));
    configuration.group(2)->normalisation.append(slotWith("N", 2, 1, 5, 6));
}

Bytes freshFileBytes() {
    Configuration fresh;
    return encodeConfiguration(fresh);
}

// Appends little-endian values to a byte vector, for hand-built files.
struct ByteBuilder {
    Bytes bytes;
    ByteBuilder& u32(std::uint32_t v) {
        unsigned char b[4];
        storeU32LE(b, v);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    ByteBuilder& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    ByteBuilder& i16(std::int16_t v) {
        unsigned char b[2];
        storeI16LE(b, v);
        bytes.insert(bytes.end(), b, b + 2);
        return *this;
    }
    ByteBuilder& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    ByteBuilder& header(const char* version) {
        std::string h = std::string("Lumikarten! Datafile v") + version;
        return text(h);
    }
    ByteBuilder& group(std::int32_t index, const std::string& name, float duration) {
        u32(kTagDoseGroup).u32(std::uint32_t(index)).i16(std::int16_t(name.size() + 1)).text(name);
        return f32(duration);
    }
    ByteBuilder& data(std::uint32_t tag, std::int32_t group, std::int32_t slot) {
        u32(tag).u32(std::uint32_t(group)).u32(std::uint32_t(slot));
        for (int i = 0; i < 6; ++i) f32(float(i));
        return *this;
    }
    // An image record of w × h pixels 0, 1, 2, …
    ByteBuilder& record(const std::string& name, std::int32_t w, std::int32_t h, bool flags,
                        std::uint32_t flagValue = 0) {
        i16(std::int16_t(name.size() + 1)).text(name).u32(std::uint32_t(w)).u32(std::uint32_t(h));
        f32(10).f32(0).f32(8).f32(1);
        if (flags) u32(flagValue);
        // Pixels only for plausible sizes; a record that claims more ends early.
        const long long pixels = (w > 0 && h > 0) ? std::min(1LL * w * h, 4096LL) : 0;
        for (long long i = 0; i < pixels; ++i) f32(float(i));
        return *this;
    }
};

// What a configuration holds, as bytes (growth evaluations and plateau apart).
Bytes snapshot(const Configuration& configuration) {
    return encodeConfiguration(configuration);
}

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("lkd_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder_);
    }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    static Bytes readAll(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path folder_;
};

TEST_F(ConfigFileTest, FreshConfigurationIs67Bytes) {
    const Bytes bytes = freshFileBytes();
    ASSERT_EQ(bytes.size(), 67u);
    EXPECT_EQ(std::memcmp(bytes.data(), "Lumikarten! Datafile v1.2", 26), 0);  // with its zero
    EXPECT_EQ(loadU32LE(&bytes[26]), kTagDoseGroup);
    EXPECT_EQ(loadI32LE(&bytes[30]), 0);
    EXPECT_EQ(loadI16LE(&bytes[34]), 23);
    EXPECT_EQ(static_cast<unsigned char>(bytes[39]), 0xFC);  // "ü" is one byte
    EXPECT_EQ(bytes[58], 0);
    EXPECT_EQ(loadF32LE(&bytes[59]), 0.0f);
    EXPECT_EQ(loadU32LE(&bytes[63]), kTagEnd);

    ASSERT_EQ(saveConfiguration(Configuration(), path("neu.lkd")), ConfigFileError::None);
    EXPECT_EQ(readAll(path("neu.lkd")), bytes);
}

TEST_F(ConfigFileTest, BlockSizes) {
    // One 5 × 3 measurement image named with 9 characters in the natural group.
    Configuration configuration;
    configuration.group(0)->measurement.append(slotWith("Bild eins", 5, 3, 0));
    const Bytes bytes = encodeConfiguration(configuration);
    const std::size_t dataBlock = 36, imageBlock = 4 + 4 + 4 + 2 + 10 + 28 + 4 * 5 * 3;
    EXPECT_EQ(bytes.size(), 67u + dataBlock + imageBlock);
    EXPECT_EQ(loadU32LE(&bytes[63]), kTagMeasurementData);
    EXPECT_EQ(loadU32LE(&bytes[63 + dataBlock]), kTagMeasurementImage);
    EXPECT_EQ(loadU32LE(&bytes[63 + dataBlock + 12 + 2 + 10 + 24]), 0u);  // flags field
}

TEST_F(ConfigFileTest, SaveLoadSaveIsByteIdentical) {
    Configuration original;
    fill(original);
    ASSERT_EQ(saveConfiguration(original, path("a.lkd")), ConfigFileError::None);

    Configuration loaded;
    GrowthEvaluation* evaluation = nullptr;
    ASSERT_EQ(loaded.appendGrowthEvaluation(&evaluation), ConfigError::None);
    loaded.plateau = std::make_unique<PlateauResult>();
    loaded.shineDown.create(1, 1, std::vector<std::string>{"p"});
    ASSERT_EQ(loadConfiguration(path("a.lkd"), loaded), ConfigFileError::None);
    ASSERT_EQ(saveConfiguration(loaded, path("b.lkd")), ConfigFileError::None);
    EXPECT_EQ(readAll(path("a.lkd")), readAll(path("b.lkd")));

    // Growth evaluations and plateau stay; the file held no shine-down results.
    EXPECT_EQ(loaded.growthEvaluationCount, 1);
    EXPECT_EQ(loaded.growthEvaluations[0].get(), evaluation);
    EXPECT_TRUE(loaded.plateau);
    EXPECT_EQ(loaded.shineDown.present, 0);
    EXPECT_FALSE(loaded.shineDown.correlation);

    ASSERT_EQ(loaded.doseGroupCount, 3);
    EXPECT_EQ(loaded.group(1)->name, "AL (100 s) – Probe ß");  // "–" exists in Windows-1252
    EXPECT_EQ(loaded.group(2)->name, "AL (250 s) € ?");        // "✓" does not
    EXPECT_EQ(loaded.group(2)->irradiationDuration, 250.0f);
    EXPECT_EQ(loaded.group(0)->measurement.count, 2);
    EXPECT_EQ(loaded.group(1)->normalisation.count, 1);
    EXPECT_EQ(loaded.group(2)->measurement.count, 0);
    const TimelineImage& slot = *loaded.group(1)->measurement.at(0);
    EXPECT_EQ(slot.readoutNoise, 415.5f);
    EXPECT_EQ(slot.timeOffset, 6.0f);
    EXPECT_EQ(slot.labelOffsetX, 1.5f);
    EXPECT_EQ(slot.labelOffsetY, -2.0f);
    EXPECT_EQ(slot.reserved, 0xDEADBEEFu);
    const ImageMatrix& image = *slot.image;
    EXPECT_EQ(image.name, "Größe");
    EXPECT_EQ(image.flags, 0x80000001u);
    EXPECT_EQ(image.minimum, -1.5f);
    EXPECT_EQ(image.maximum, 99.25f);
    EXPECT_EQ(image.displayMinimum, 2.0f);
    EXPECT_EQ(image.displayMaximum, 50.5f);
    const ImageMatrix& tall = *loaded.group(1)->normalisation.at(0)->image;
    EXPECT_EQ(tall.width, 1);
    EXPECT_EQ(tall.height, 4);
    EXPECT_EQ(tall.rows[3][0], 4.0f - 9.0f);
    EXPECT_FALSE(slot.tile);
}

TEST_F(ConfigFileTest, OlderVersionsShineDownBlocksAndUnknownTags) {
    // Version 1.0: image records without flags; an unknown tag between blocks;
    // shine-down blocks of an older writer.
    ByteBuilder file;
    file.header("1.0")
        .group(0, "Nat\xFCrlich", 0.0f)
        .u32(0x12345678u)
        .data(kTagMeasurementData, 0, 0)
        .u32(kTagMeasurementImage)
        .u32(0)
        .u32(0)
        .record("Bild", 2, 2, false)
        .u32(kTagShineDownCount)
        .u32(2)
        .u32(kTagShineDownCorrelation)
        .record("Korrelation", 1, 1, false)
        .u32(kTagShineDownParameter0 + 1)
        .record("P1", 1, 1, false)
        .u32(kTagEnd);
    Configuration configuration;
    ASSERT_EQ(decodeConfiguration(file.bytes, configuration), ConfigFileError::None);
    EXPECT_EQ(configuration.group(0)->name, "Natürlich");
    const ImageMatrix& image = *configuration.group(0)->measurement.at(0)->image;
    EXPECT_EQ(image.rows[1][1], 3.0f);
    EXPECT_EQ(image.flags, 0u);
    EXPECT_EQ(image.maximum, 10.0f);
    EXPECT_EQ(image.displayMaximum, 8.0f);
    EXPECT_EQ(configuration.shineDown.present, 1);
    EXPECT_EQ(configuration.shineDown.parameterMapCount, 2);
    ASSERT_TRUE(configuration.shineDown.correlation);
    EXPECT_FALSE(configuration.shineDown.parameterMaps[0]);
    EXPECT_EQ(configuration.shineDown.parameterMaps[1]->name, "P1");

    // The same record read as version 1.1 carries flags.
    ByteBuilder withFlags;
    withFlags.header("1.1")
        .group(0, "N", 0)
        .data(kTagNormalisationData, 0, 0)
        .u32(kTagNormalisationImage)
        .u32(0)
        .u32(0)
        .record("B", 1, 1, true, 5)
        .u32(kTagEnd);
    ASSERT_EQ(decodeConfiguration(withFlags.bytes, configuration), ConfigFileError::None);
    EXPECT_EQ(configuration.group(0)->normalisation.at(0)->image->flags, 5u);
    EXPECT_EQ(configuration.shineDown.present, 0);  // replaced by this file's (none)
}

TEST_F(ConfigFileTest, InconsistentFilesAreRefusedAndChangeNothing) {
    const auto base = [] { return ByteBuilder().header("1.2").group(0, "N", 0); };
    struct Case {
        const char* what;
        Bytes bytes;
        ConfigFileError expected;
    };
    std::vector<Case> cases;
    cases.push_back({"no end tag", base().bytes, ConfigFileError::Truncated});
    cases.push_back(
        {"no group", ByteBuilder().header("1.2").u32(kTagEnd).bytes, ConfigFileError::NoDoseGroup});
    cases.push_back(
        {"group index gap", base().group(2, "G", 1).u32(kTagEnd).bytes, ConfigFileError::BadIndex});
    {
        ByteBuilder many = base();
        for (int i = 1; i < 20; ++i) many.group(i, "G", float(i));
        cases.push_back({"twenty groups", many.u32(kTagEnd).bytes, ConfigFileError::BadIndex});
    }
    {
        ByteBuilder many = base();
        for (int i = 0; i < 111; ++i) many.data(kTagMeasurementData, 0, i);
        cases.push_back({"111 slots", many.u32(kTagEnd).bytes, ConfigFileError::BadIndex});
    }
    cases.push_back({"data of a missing group",
                     base().data(kTagMeasurementData, 1, 0).u32(kTagEnd).bytes,
                     ConfigFileError::BadIndex});
    cases.push_back({"slot gap", base().data(kTagMeasurementData, 0, 1).u32(kTagEnd).bytes,
                     ConfigFileError::BadIndex});
    cases.push_back(
        {"image without data",
         base().u32(kTagMeasurementImage).u32(0).u32(0).record("B", 1, 1, true).u32(kTagEnd).bytes,
         ConfigFileError::ImageWithoutData});
    cases.push_back({"image into the other timeline",
                     base()
                         .data(kTagMeasurementData, 0, 0)
                         .u32(kTagNormalisationImage)
                         .u32(0)
                         .u32(0)
                         .record("B", 1, 1, true)
                         .u32(kTagEnd)
                         .bytes,
                     ConfigFileError::ImageWithoutData});
    cases.push_back({"data without image",
                     base().data(kTagMeasurementData, 0, 0).u32(kTagEnd).bytes,
                     ConfigFileError::ImageMissing});
    cases.push_back({"image twice",
                     base()
                         .data(kTagMeasurementData, 0, 0)
                         .u32(kTagMeasurementImage)
                         .u32(0)
                         .u32(0)
                         .record("B", 1, 1, true)
                         .u32(kTagMeasurementImage)
                         .u32(0)
                         .u32(0)
                         .record("B", 1, 1, true)
                         .u32(kTagEnd)
                         .bytes,
                     ConfigFileError::ImageWithoutData});
    cases.push_back({"huge image",
                     base()
                         .data(kTagMeasurementData, 0, 0)
                         .u32(kTagMeasurementImage)
                         .u32(0)
                         .u32(0)
                         .record("B", 0x7FFFFFFF, 0x7FFFFFFF, true)
                         .bytes,
                     ConfigFileError::BadSize});
    cases.push_back({"negative width",
                     base()
                         .data(kTagMeasurementData, 0, 0)
                         .u32(kTagMeasurementImage)
                         .u32(0)
                         .u32(0)
                         .record("B", -1, 1, true)
                         .u32(kTagEnd)
                         .bytes,
                     ConfigFileError::BadSize});
    cases.push_back({"name longer than the file",
                     ByteBuilder()
                         .header("1.2")
                         .u32(kTagDoseGroup)
                         .u32(0)
                         .i16(30000)
                         .text("N")
                         .u32(kTagEnd)
                         .bytes,
                     ConfigFileError::BadSize});
    cases.push_back(
        {"negative name length",
         ByteBuilder().header("1.2").u32(kTagDoseGroup).u32(0).i16(-2).text("N").u32(kTagEnd).bytes,
         ConfigFileError::BadSize});
    cases.push_back({"parameter map beyond the count",
                     base()
                         .u32(kTagShineDownCount)
                         .u32(1)
                         .u32(kTagShineDownParameter0 + 1)
                         .record("P", 1, 1, true)
                         .u32(kTagEnd)
                         .bytes,
                     ConfigFileError::BadShineDownBlock});
    cases.push_back({"parameter count 7", base().u32(kTagShineDownCount).u32(7).u32(kTagEnd).bytes,
                     ConfigFileError::BadShineDownBlock});
    cases.push_back({"short header", Bytes{'L', 'u'}, ConfigFileError::Truncated});

    Configuration current;
    fill(current);
    current.appendGrowthEvaluation();
    const Bytes before = snapshot(current);
    for (const Case& c : cases) {
        EXPECT_EQ(decodeConfiguration(c.bytes, current), c.expected) << c.what;
        EXPECT_EQ(snapshot(current), before) << c.what;
        EXPECT_STREQ(configFileErrorText(c.expected), "Probleme beim Öffnen der Datei");
    }
    EXPECT_EQ(current.growthEvaluationCount, 1);
    EXPECT_EQ(loadConfiguration(path("fehlt.lkd"), current), ConfigFileError::CannotOpen);
    EXPECT_EQ(loadConfiguration(folder_.string(), current), ConfigFileError::CannotOpen);
    EXPECT_EQ(snapshot(current), before);
}

TEST_F(ConfigFileTest, TruncatedAndCorruptedFilesNeverChangeTheConfiguration) {
    Configuration source;
    fill(source);
    source.shineDown.present = 0;
    const Bytes valid = encodeConfiguration(source);
    ASSERT_GT(valid.size(), 300u);

    Configuration current;
    fill(current);
    current.group(1)->name = "vorher";
    const Bytes before = snapshot(current);

    // Every proper prefix is refused.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        const ConfigFileError error = decodeConfiguration(std::span(valid).first(length), current);
        ASSERT_NE(error, ConfigFileError::None) << length;
        ASSERT_EQ(snapshot(current), before) << length;
    }
    // Random byte flips: either refused without change, or read completely
    // (a flipped pixel is still a valid file), never a crash.
    std::mt19937 random(20261214u);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes corrupt = valid;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
            corrupt[random() % corrupt.size()] ^= static_cast<unsigned char>(1u << (random() % 8));
        Configuration target;
        fill(target);
        target.group(1)->name = "vorher";
        if (decodeConfiguration(corrupt, target) != ConfigFileError::None) {
            ++refused;
            ASSERT_EQ(snapshot(target), before) << round;
        } else {
            ASSERT_GE(target.doseGroupCount, 1);
        }
    }
    EXPECT_GT(refused, 100);
    // The file path goes through the same checks.
    std::ofstream(path("kurz.lkd"), std::ios::binary)
        .write(reinterpret_cast<const char*>(valid.data()), std::streamsize(valid.size() - 1));
    EXPECT_EQ(loadConfiguration(path("kurz.lkd"), current), ConfigFileError::Truncated);
    EXPECT_EQ(snapshot(current), before);
}

TEST_F(ConfigFileTest, FailedSaveLeavesTheExistingFileIntact) {
    Configuration first;
    fill(first);
    const std::string target = path("bestand.lkd");
    ASSERT_EQ(saveConfiguration(first, target), ConfigFileError::None);
    const Bytes original = readAll(target);

    Configuration other;
    EXPECT_EQ(saveConfiguration(other, path("fehlt/ordner.lkd")), ConfigFileError::CannotCreate);
    EXPECT_STREQ(configFileErrorText(ConfigFileError::CannotCreate),
                 "Probleme während des Speicherns");

    // A timeline image without pixels cannot be stored: nothing is written.
    Configuration incomplete;
    incomplete.group(0)->measurement.append(std::make_unique<TimelineImage>());
    EXPECT_EQ(saveConfiguration(incomplete, target), ConfigFileError::IncompleteConfiguration);
    EXPECT_EQ(readAll(target), original);

    // A folder in the way of the target: the rename fails, the folder stays.
    std::filesystem::create_directory(path("ordner.lkd"));
    EXPECT_EQ(saveConfiguration(other, path("ordner.lkd")), ConfigFileError::WriteFailed);
    EXPECT_TRUE(std::filesystem::is_directory(path("ordner.lkd")));
    std::filesystem::remove(path("ordner.lkd"));

    if (::geteuid() != 0) {
        std::filesystem::permissions(
            folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_EQ(saveConfiguration(other, target), ConfigFileError::CannotCreate);
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        EXPECT_EQ(readAll(target), original);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file left behind
}

}  // namespace
