// Runs every committed corpus file and every collected crasher of the fuzz
// targets through the reader checks, so a fixed finding stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace fs = std::filesystem;

namespace {

struct Target {
    const char* folder;
    int (*run)(const std::uint8_t*, std::size_t);
};

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryFileHoldsTheReaderPromises) {
    const fs::path folder = fs::path(LK_FUZZ_CORPUS_DIR) / GetParam().folder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        // The target aborts the process when a promise is broken.
        EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, CorpusReplay,
                         ::testing::Values(Target{"spe", fuzzSpeReader}, Target{"spe3_footer", fuzzSpe3Footer},
                                           Target{"tiff", fuzzImageFile}, Target{"roi", fuzzRoiReader},
                                           Target{"lkd", fuzzConfigReader}),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
