#include "lumikarten/image/spe_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "common/byte_order.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class SpeFileTest : public TempFolderTest {
protected:
    // A file with the given header fields followed by raw pixel bytes.
    std::string writeRaw(const char* name, int width, int height, int dataType,
                         const std::vector<unsigned char>& data, int frames = 1) {
        std::vector<unsigned char> bytes(spe::kHeaderSize, 0);
        storeU16LE(&bytes[42], static_cast<std::uint16_t>(width));
        storeU16LE(&bytes[656], static_cast<std::uint16_t>(height));
        storeI16LE(&bytes[108], static_cast<std::int16_t>(dataType));
        storeI32LE(&bytes[1446], frames);
        bytes.insert(bytes.end(), data.begin(), data.end());
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path(name);
    }
};

TEST_F(SpeFileTest, FloatRoundTripIsBitExact) {
    ImageMatrix image;
    image.create(16, 16, "Quelle", 0, 1, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.rows[y][x] = std::ldexp(float(x - 7) / 3.0f, y - 8);
    image.rows[3][4] = -0.0f;
    image.rows[5][6] = std::numeric_limits<float>::denorm_min();
    ASSERT_EQ(image.writeSpe(path("a.spe"), 0.0f), 0);
    EXPECT_EQ(fs::file_size(path("a.spe")), 5124u);

    ImageMatrix back("x");
    ASSERT_EQ(back.readSpeFrame(path("a.spe"), 0, "Zurück"), 0);
    EXPECT_EQ(back.name, "Zurück");
    ASSERT_EQ(back.width, 16);
    ASSERT_EQ(back.height, 16);
    EXPECT_EQ(std::memcmp(back.rows.data(), image.rows.data(), 256 * sizeof(float)), 0);
    EXPECT_FLOAT_EQ(back.minimum, std::ldexp(-7.0f / 3.0f, 7));
    EXPECT_FLOAT_EQ(back.maximum, std::ldexp(8.0f / 3.0f, 7));
    EXPECT_EQ(back.displayMinimum, back.minimum);
    EXPECT_EQ(back.displayMaximum, back.maximum);
}

TEST_F(SpeFileTest, WrittenHeaderFields) {
    ImageMatrix image;
    image.create(1, 1, "p", 0, 1, true);
    ASSERT_EQ(image.writeSpe(path("h.spe"), 0.0f), 0);
    std::ifstream in(path("h.spe"), std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 4104u);
    EXPECT_EQ(loadU16LE(&b[42]), 1);
    EXPECT_EQ(loadU16LE(&b[656]), 1);
    EXPECT_EQ(loadI16LE(&b[34]), -1);
    EXPECT_EQ(loadI16LE(&b[658]), -1);
    EXPECT_EQ(loadI32LE(&b[664]), -1);
    EXPECT_EQ(loadI32LE(&b[668]), -1);
    EXPECT_EQ(loadI32LE(&b[1446]), 1);
    EXPECT_EQ(loadU32LE(&b[1476]), 0x4C000000u);
    EXPECT_EQ(loadI32LE(&b[2996]), 0x01234567);
    EXPECT_EQ(loadU16LE(&b[4098]), 0x5555);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[688])), "2.4.4 03Jan2000");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[726])), "Lumikarten!");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[602])), "Pixel");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[1458])), "Pixel");
    const std::string date(reinterpret_cast<char*>(&b[20]), 9);
    EXPECT_TRUE(std::isdigit(date[0]) && std::isdigit(date[1]) && std::isupper(date[2]) &&
                std::isdigit(date[5]))
        << date;
    EXPECT_EQ(b[29], 0);
}

TEST_F(SpeFileTest, EveryDataTypeAndFrameOffset) {
    // Type 2 and 3: the bytes FF FF are -1 and 65535.
    const std::vector<unsigned char> ffff = {0xFF, 0xFF, 0x02, 0x00};
    const struct {
        int type;
        std::vector<unsigned char> data;
        float first, second;
    } cases[] = {
        {0, {0, 0, 0xC0, 0x3F, 0, 0, 0x20, 0xC1}, 1.5f, -10.0f},
        {1, {0xFE, 0xFF, 0xFF, 0xFF, 0x40, 0x42, 0x0F, 0x00}, -2.0f, 1000000.0f},
        {2, ffff, -1.0f, 2.0f},
        {3, ffff, 65535.0f, 2.0f},
        // Type 8, unsigned 32-bit: above 2^24 the nearest float.
        {8, {0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x42, 0x0F, 0x00}, 4294967296.0f, 1000000.0f},
    };
    for (const auto& c : cases) {
        ImageMatrix image;
        ASSERT_EQ(image.readSpeFrame(writeRaw("t.spe", 2, 1, c.type, c.data), 0, "n"), 0) << c.type;
        EXPECT_EQ(image.rows[0][0], c.first) << c.type;
        EXPECT_EQ(image.rows[0][1], c.second) << c.type;
        EXPECT_EQ(image.minimum, std::min(c.first, c.second));
        EXPECT_EQ(image.maximum, std::max(c.first, c.second));
    }

    // Three frames of 2 x 2 int16: frame 2 starts at 4100 + 2 * 2 * 2 * 2.
    std::vector<unsigned char> frames;
    for (int v = 0; v < 12; ++v) frames.insert(frames.end(), {static_cast<unsigned char>(v), 0});
    ImageMatrix third;
    ASSERT_EQ(third.readSpeFrame(writeRaw("f.spe", 2, 2, 2, frames, 3), 2, "n"), 0);
    EXPECT_EQ(third.rows[0][0], 8.0f);
    EXPECT_EQ(third.rows[1][1], 11.0f);
}

TEST_F(SpeFileTest, AllEqualPixels) {
    ImageMatrix image;
    ASSERT_EQ(image.readSpeFrame(writeRaw("e.spe", 2, 2, 3, {7, 0, 7, 0, 7, 0, 7, 0}), 0, "n"), 0);
    EXPECT_EQ(image.minimum, 7.0f);
    EXPECT_EQ(image.maximum, 7.0f);
}

TEST_F(SpeFileTest, BadFilesAreRefusedAndLeaveTheImageUnchanged) {
    const std::vector<unsigned char> four(8, 0);
    // A header alone, shorter than a header, too short for the frame.
    std::ofstream(path("short.spe"), std::ios::binary).write("abc", 3);
    const struct {
        std::string file;
        int frame;
        SpeError reason;
    } cases[] = {
        {path("missing.spe"), 0, SpeError::CannotOpen},
        {dir_.string(), 0, SpeError::CannotOpen},
        {path("short.spe"), 0, SpeError::TruncatedHeader},
        {writeRaw("type7.spe", 2, 1, 7, four), 0, SpeError::UnknownDataType},
        {writeRaw("typeneg.spe", 2, 1, -1, four), 0, SpeError::UnknownDataType},
        {writeRaw("zerow.spe", 0, 1, 0, four), 0, SpeError::BadDimensions},
        {writeRaw("zeroh.spe", 2, 0, 0, four), 0, SpeError::BadDimensions},
        {writeRaw("trunc.spe", 2, 2, 0, four), 0, SpeError::FrameOutsideFile},
        {writeRaw("frame.spe", 2, 1, 0, four), 1, SpeError::FrameOutsideFile},
        {writeRaw("negframe.spe", 2, 1, 0, four), -1, SpeError::FrameOutsideFile},
        // 65535 x 65535 floats claimed by a tiny file: refused before allocating.
        {writeRaw("huge.spe", 65535, 65535, 0, four), 0, SpeError::FrameOutsideFile},
    };
    for (const auto& c : cases) {
        ImageMatrix image("unverändert");
        image.create(1, 1, "unverändert", 3, 4, true);
        SpeError reason = SpeError::None;
        EXPECT_EQ(image.readSpeFrame(c.file, c.frame, "neu", &reason), 1) << c.file;
        EXPECT_EQ(reason, c.reason) << c.file;
        EXPECT_EQ(image.name, "unverändert");
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.maximum, 4.0f);
        EXPECT_NE(std::string(speErrorText(reason)), "");
    }
}

TEST_F(SpeFileTest, HeaderReportsFramesInFile) {
    std::vector<unsigned char> data(2 * 3 * 2 * 5 + 1, 0);  // five frames and a stray byte
    SpeError reason;
    const auto header = readSpeHeader(writeRaw("h.spe", 2, 3, 3, data, 9), &reason);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frameCount, 9);
    EXPECT_EQ(header->framesInFile(), 5);
    EXPECT_EQ(header->frameBytes(), 12u);
}

TEST_F(SpeFileTest, WriteFailsIntoMissingFolder) {
    ImageMatrix image;
    image.create(1, 1, "p", 0, 1, true);
    EXPECT_EQ(image.writeSpe(path("nowhere/x.spe"), 0.0f), 1);
}

}  // namespace
