// Every file the program saves goes through a temporary file: when the disk
// fills up part-way, the file that was there before stays intact, no
// temporary file is left behind, and the caller is told (so the window can
// show its message).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "lumikarten/config/config_file.h"
#include "lumikarten/roi/roi_file.h"
#include "lumikarten/roi/roi_mask.h"
#include "lumikarten/viewer/image_exports.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Limits the size of every file this process writes to limit bytes, as a full
// disk would, for the lifetime of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = limit;
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*handler_)(int) = nullptr;
    bool active_ = false;
};

ImageMatrix& bigImage() {
    static ImageMatrix image = [] {
        ImageMatrix m;
        m.create(200, 200, "Groß", 0.0f, 1.0f, false);
        for (std::size_t i = 0; i < m.pixelCount(); ++i) m.rows.data()[i] = float(i % 251) * 0.37f;
        return m;
    }();
    return image;
}

struct Writer {
    const char* name;
    // Saves to path; true when the save reports success.
    std::function<bool(const std::string&)> save;
};

class WritersUnderFaults : public TempFolderTest,
                          public ::testing::WithParamInterface<Writer> {};

TEST_P(WritersUnderFaults, FullDiskKeepsTheOldFileAndReportsFailure) {
    const fs::path target = dir_ / "bestand";
    std::ofstream(target, std::ios::binary) << "the previous, complete file";

    bool reported = true;
    {
        FileSizeLimit limit(16 * 1024);  // far less than each writer needs
        ASSERT_TRUE(limit.active());
        reported = GetParam().save(target.string());
    }
    EXPECT_FALSE(reported) << "a failed save was reported as success";
    EXPECT_EQ(readFileBytes(target), "the previous, complete file");
    EXPECT_EQ(entryCount(), 1)
        << "a temporary file was left behind";

    // Without the limit the same save succeeds and replaces the file.
    EXPECT_TRUE(GetParam().save(target.string()));
    EXPECT_GT(fs::file_size(target), 16u * 1024u);
}

const Writer kWriters[] = {
    {"ConfigurationFile",
     [](const std::string& path) {
         Configuration configuration;
         auto slot = std::make_unique<TimelineImage>();
         slot->image = std::make_unique<ImageMatrix>();
         slot->image->create(200, 200, "Natürlich", 0.0f, 1.0f, false);
         slot->image->copyPixelsFrom(bigImage());
         configuration.group(0)->measurement.append(std::move(slot));
         return saveConfiguration(configuration, path) == ConfigFileError::None;
     }},
    {"RoiFile",
     [](const std::string& path) {
         RoiMask mask;
         createRoiMask(mask, 200, 200, "Maske");
         return saveRoiFile(mask, path) == RoiFileError::None;
     }},
    {"SpeFile", [](const std::string& path) { return bigImage().writeSpe(path, 0.0f) == 0; }},
    {"PixelTable", [](const std::string& path) { return exportAscii(bigImage(), path) == 0; }},
};

INSTANTIATE_TEST_SUITE_P(Savers, WritersUnderFaults, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
