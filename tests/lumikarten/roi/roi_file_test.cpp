#include "lumikarten/roi/roi_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::vector<float> pixelsOf(const RoiMask& mask) {
    return {mask.rows.data(), mask.rows.data() + mask.pixelCount()};
}

class RoiFileTest : public TempFolderTest {};

RoiMask maskOf(int w, int h, float firstValue = 0.0f) {
    RoiMask mask;
    createRoiMask(mask, w, h, "Kopie der ROIs zum Editieren");
    for (std::size_t i = 0; i < mask.pixelCount(); ++i)
        mask.rows.data()[i] = float((std::size_t(firstValue) + i) % 256);
    return mask;
}

TEST_F(RoiFileTest, LayoutOfA100By80Mask) {
    RoiMask mask = maskOf(100, 80);
    mask.rows[0][0] = 128.0f;
    mask.rows[0][1] = 3.7f;     // truncated
    mask.rows[0][2] = 256.0f;   // lowest 8 bits
    mask.rows[0][3] = -1.0f;    // two's complement, lowest 8 bits
    mask.rows[79][99] = 64.0f;  // last pixel, last byte
    ASSERT_EQ(saveRoiFile(mask, path("a.lkr")), RoiFileError::None);
    const std::string bytes = readFileBytes(path("a.lkr"));
    ASSERT_EQ(bytes.size(), 8029u);
    EXPECT_EQ(bytes.substr(0, 21), std::string("Lumikarten ROI-Datei\0", 21));
    EXPECT_EQ(bytes.substr(21, 8), std::string("\x64\0\0\0\x50\0\0\0", 8));
    EXPECT_EQ(bytes.substr(29, 5), std::string("\x80\x03\x00\xff\x04", 5));  // pixel 4 holds 4
    EXPECT_EQ(bytes.back(), '\x40');
}

TEST_F(RoiFileTest, SaveAndLoadReproduceEveryByteValue) {
    const RoiMask saved = maskOf(16, 17, 5.0f);  // every value 0 ... 255, and more
    ASSERT_EQ(saveRoiFile(saved, path("r.lkr")), RoiFileError::None);
    RoiMask loaded = maskOf(16, 17);
    loaded.name = "Ziel";
    loaded.displayMaximum = 100.0f;
    ASSERT_EQ(loadRoiFile(loaded, path("r.lkr")), RoiFileError::None);
    EXPECT_EQ(pixelsOf(loaded), pixelsOf(saved));
    EXPECT_EQ(loaded.name, "Ziel");  // only the pixels come from the file
    EXPECT_EQ(loaded.displayMaximum, 100.0f);

    // A saved file that is saved again from the loaded mask is the same file.
    ASSERT_EQ(saveRoiFile(loaded, path("s.lkr")), RoiFileError::None);
    EXPECT_EQ(readFileBytes(path("s.lkr")), readFileBytes(path("r.lkr")));
}

TEST_F(RoiFileTest, RefusalsLeaveTheMaskUnchanged) {
    ASSERT_EQ(saveRoiFile(maskOf(100, 80, 9.0f), path("100x80.lkr")), RoiFileError::None);
    std::string padded = readFileBytes(path("100x80.lkr")) + "zusatz";
    writeFileBytes(dir_ / "padded.lkr", padded);

    const struct {
        const char* file;
        int w, h;
        RoiFileError error;
    } cases[] = {
        {"100x80.lkr", 120, 80, RoiFileError::DimensionMismatch},
        {"100x80.lkr", 100, 81, RoiFileError::DimensionMismatch},
        {"100x80.lkr", 80, 100, RoiFileError::DimensionMismatch},
        {"missing.lkr", 100, 80, RoiFileError::CannotOpen},
        {"", 100, 80, RoiFileError::CannotOpen},      // the folder itself
        {"padded.lkr", 100, 80, RoiFileError::None},  // bytes after the pixels are ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        RoiMask mask = maskOf(c.w, c.h, 1.0f);
        const std::vector<float> before = pixelsOf(mask);
        EXPECT_EQ(loadRoiFile(mask, path(c.file)), c.error);
        if (c.error != RoiFileError::None) {
            EXPECT_EQ(pixelsOf(mask), before);
        }
    }
}

TEST_F(RoiFileTest, TruncatedAndCorruptedFilesNeverChangeTheMaskWrongly) {
    const RoiMask saved = maskOf(5, 4, 200.0f);
    ASSERT_EQ(saveRoiFile(saved, path("v.lkr")), RoiFileError::None);
    const std::string valid = readFileBytes(path("v.lkr"));
    ASSERT_EQ(valid.size(), 49u);

    RoiMask mask = maskOf(5, 4, 0.0f);
    const std::vector<float> before = pixelsOf(mask);
    for (std::size_t length = 0; length < valid.size(); ++length) {
        writeFileBytes(dir_ / "p.lkr", valid.substr(0, length));
        EXPECT_EQ(loadRoiFile(mask, path("p.lkr")), RoiFileError::Truncated) << length;
        EXPECT_EQ(pixelsOf(mask), before) << length;
    }

    // Flipped bytes: either the file is refused and the mask stays, or it is
    // accepted and the mask holds exactly the file's pixel bytes.
    std::mt19937 random(20261214);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = valid;
        const int flips = 1 + int(random() % 3);
        for (int k = 0; k < flips; ++k) bytes[random() % bytes.size()] ^= char(1 + random() % 255);
        writeFileBytes(dir_ / "f.lkr", bytes);
        RoiMask target = maskOf(5, 4, 0.0f);
        const RoiFileError error = loadRoiFile(target, path("f.lkr"));
        if (error == RoiFileError::None) {
            for (std::size_t i = 0; i < 20; ++i)
                ASSERT_EQ(target.rows.data()[i], float(static_cast<unsigned char>(bytes[29 + i])));
        } else {
            ++refused;
            EXPECT_EQ(error, RoiFileError::DimensionMismatch);
            EXPECT_EQ(pixelsOf(target), before);
        }
    }
    EXPECT_GT(refused, 0);  // some flips hit the size fields
}

TEST_F(RoiFileTest, FailedSaveKeepsAnExistingFile) {
    EXPECT_EQ(saveRoiFile(maskOf(3, 3), path("missing/a.lkr")), RoiFileError::CannotCreate);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    writeFileBytes(dir_ / "old.lkr", "alt");
    RoiMask hollow;  // sized, but its pixels are gone
    hollow.width = 4;
    hollow.height = 4;
    EXPECT_EQ(saveRoiFile(hollow, path("old.lkr")), RoiFileError::WriteFailed);
    EXPECT_EQ(readFileBytes(dir_ / "old.lkr"), "alt");
    EXPECT_EQ(entryCount(), 1);

    // A full disk: files may grow to 4 KiB only, the mask needs 90 029 bytes.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const RoiFileError error = saveRoiFile(maskOf(300, 300), path("old.lkr"));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(error, RoiFileError::WriteFailed);
    EXPECT_EQ(readFileBytes(dir_ / "old.lkr"), "alt");
    EXPECT_EQ(entryCount(), 1);
}

TEST(RoiFileMessages, TextsAndCaptionsForTheWindows) {
    const struct {
        RoiFileError error;
        const char* text;
        const char* caption;
    } cases[] = {
        {RoiFileError::None, "", ""},
        {RoiFileError::CannotCreate, "Probleme beim Speichern!", "Lumikarten"},
        {RoiFileError::WriteFailed, "Probleme beim Speichern!", "Lumikarten"},
        {RoiFileError::CannotOpen, "Probleme beim Laden!", "Lumikarten!"},
        {RoiFileError::Truncated, "Probleme beim Laden!", "Lumikarten!"},
        {RoiFileError::DimensionMismatch, "Dimensionen stimmen nicht überein.", "Lumikarten!"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(roiFileErrorText(c.error), c.text);
        EXPECT_STREQ(roiFileErrorCaption(c.error), c.caption);
    }
}

}  // namespace
