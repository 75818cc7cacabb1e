#include "lumikarten/viewer/image_exports.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/allocation_counter.h"
#include "tests/support/temp_folder.h"
#include "lumikarten/image/spe_file.h"

namespace fs = std::filesystem;

namespace {

class ImageExportsTest : public TempFolderTest {};

ImageMatrix imageOf(int w, int h, std::initializer_list<float> values) {
    ImageMatrix image;
    image.create(w, h, "Bild", 0, 1, true);
    std::copy(values.begin(), values.end(), image.rows.data());
    return image;
}

TEST_F(ImageExportsTest, AsciiTableIsExactToTheByte) {
    struct Case {
        const char* name;
        ImageMatrix image;
        std::string expected;
    };
    Case cases[] = {
        {"two pixels", imageOf(2, 1, {1.5f, 2.0f}), "X\tY\tCounts\n0\t0\t1,5\n1\t0\t2,\n"},
        {"signs, nine digits and exponents",
         imageOf(2, 3, {-0.5f, 1.0f / 3.0f, 123456789.0f, 1e10f, 0.0f, -2.5e-7f}),
         "X\tY\tCounts\n"
         "0\t0\t-0,5\n"
         "1\t0\t0,333333343\n"
         "0\t1\t123456792,\n"
         "1\t1\t1,e+10\n"
         "0\t2\t0,\n"
         "1\t2\t-2,49999999e-07\n"},
        {"one column", imageOf(1, 2, {7.0f, 8.25f}), "X\tY\tCounts\n0\t0\t7,\n0\t1\t8,25\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(exportAscii(c.image, path("t.txt")), 0);
        EXPECT_EQ(readFileBytes(path("t.txt")), c.expected);
    }
}

TEST_F(ImageExportsTest, LargeImageIsStreamedLineByLine) {
    const int n = 512;
    ImageMatrix image;
    image.create(n, n, "Bild", 0, 1, false);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) image.rows[y][x] = float(x * 1000 + y) + 0.25f;

    startCountingAllocations();
    ASSERT_EQ(exportAscii(image, path("big.txt")), 0);
    const AllocationCount allocations = stopCountingAllocations();

    const std::string text = readFileBytes(path("big.txt"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), n * n + 1);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_TRUE(text.starts_with("X\tY\tCounts\n0\t0\t0,25\n1\t0\t1000,25\n2\t0\t2000,25\n"));
    EXPECT_TRUE(text.ends_with("\n511\t511\t511511,25\n"));
    // The text is several megabytes, yet no single allocation comes near it.
    EXPECT_GT(text.size(), 4'000'000u);
    EXPECT_LT(allocations.largest, 256u * 1024u);
}

TEST_F(ImageExportsTest, AsciiExportFailsWithoutTouchingAnything) {
    const ImageMatrix image = imageOf(2, 1, {1.0f, 2.0f});
    EXPECT_EQ(exportAscii(image, path("missing/t.txt")), 1);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    // A sized image that lost its pixels writes nothing, keeping the old file.
    std::ofstream(path("old.txt")) << "alt";
    ImageMatrix hollow;
    hollow.width = 3;
    hollow.height = 2;
    EXPECT_EQ(exportAscii(hollow, path("old.txt")), 1);
    EXPECT_EQ(readFileBytes(path("old.txt")), "alt");
    EXPECT_EQ(entryCount(), 1);

    // An existing file is replaced by a successful export.
    EXPECT_EQ(exportAscii(image, path("old.txt")), 0);
    EXPECT_EQ(readFileBytes(path("old.txt")), "X\tY\tCounts\n0\t0\t1,\n1\t0\t2,\n");
}

TEST_F(ImageExportsTest, AsciiExportOnAFullDiskKeepsTheOldFile) {
    ImageMatrix image;
    image.create(512, 512, "Bild", 0, 1, true);
    std::ofstream(path("full.txt")) << "die vorige Tabelle";

    // Files may grow to 64 KiB only: the export fails after its first pieces.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = exportAscii(image, path("full.txt"));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(readFileBytes(path("full.txt")), "die vorige Tabelle");
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(ImageExportsTest, WinXExportWritesAReadableSpeFileWithExposureZero) {
    const ImageMatrix image = imageOf(3, 2, {60.0f, -1.5f, 0.0f, 2.0f, 1e6f, 3.25f});
    ASSERT_EQ(exportWinX(image, path("w.spe")), 0);
    const auto header = readSpeHeader(path("w.spe"));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->exposure, 0.0f);
    ImageMatrix back;
    ASSERT_EQ(back.readSpeFrame(path("w.spe"), 0, "Zurück"), 0);
    ASSERT_EQ(back.width, 3);
    ASSERT_EQ(back.height, 2);
    EXPECT_TRUE(std::equal(back.rows.data(), back.rows.data() + 6, image.rows.data()));
}

}  // namespace
