#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public TempFolderTest {};

TEST_F(AtomicFileTest, CommitReplacesTargetAndLeavesNoTemporary) {
    const auto target = dir_ / "a.txt";
    std::ofstream(target) << "old";
    AtomicFile file;
    ASSERT_TRUE(file.open(target.string()));
    file.write("new contents");
    file.writeAt(0, "N", 1);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFileBytes(target), "New contents");
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(AtomicFileTest, AbandonedWriteKeepsTheOldFile) {
    const auto target = dir_ / "b.txt";
    std::ofstream(target) << "old";
    {
        AtomicFile file;
        ASSERT_TRUE(file.open(target.string()));
        file.write("half");
    }
    EXPECT_EQ(readFileBytes(target), "old");
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(AtomicFileTest, UnwritableFolderFailsToOpen) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    AtomicFile file;
    EXPECT_FALSE(file.open((dir_ / "c.txt").string()));
}

TEST_F(AtomicFileTest, MissingFolderFailsToOpen) {
    AtomicFile file;
    EXPECT_FALSE(file.open((dir_ / "missing" / "d.txt").string()));
    EXPECT_FALSE(file.commit());
}

// A file system that fills up part-way: the file size limit makes every write
// beyond 4 KiB fail, as a full disk would.
TEST_F(AtomicFileTest, WriteFailingPartWayKeepsTheOldFile) {
    const auto target = dir_ / "full.dat";
    std::ofstream(target) << "the previous, complete file";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    AtomicFile file;
    bool opened = file.open(target.string());
    const std::string block(1000, 'x');
    for (int i = 0; i < 10; ++i) file.write(block);
    const bool committed = file.commit();

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(committed);
    EXPECT_EQ(readFileBytes(target), "the previous, complete file");
    EXPECT_EQ(entryCount(), 1);
}

}  // namespace
