// Files a user or a script names: never waited on, never written through a link.
#include "platform/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "temp_stores.h"

namespace vantel {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(RegularFile, OnlyARegularFileIsReadALinkToOneToo) {
    test::TempStores folder;
    const fs::path dir = folder.Dir();
    std::ofstream(dir / "a.txt") << "hello";
    fs::create_symlink(dir / "a.txt", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");

    std::string text, why;
    EXPECT_EQ(ReadRegularFile(dir / "link", 100, text, why), ReadResult::Read);
    EXPECT_EQ(text, "hello");
    // A FIFO without a writer would block an ordinary open for good.
    EXPECT_EQ(ReadRegularFile(dir / "fifo", 100, text, why), ReadResult::Refused);
    EXPECT_EQ(why, "a FIFO, not a regular file");
    EXPECT_EQ(ReadRegularFile(dir / "folder", 100, text, why), ReadResult::Refused);
    EXPECT_EQ(why, "a folder, not a regular file");
    EXPECT_EQ(ReadRegularFile(dir / "none", 100, text, why), ReadResult::Missing);
    EXPECT_EQ(ReadRegularFile(dir / "a.txt", 4, text, why), ReadResult::Refused);
    EXPECT_EQ(why, "larger than 4 bytes");
    EXPECT_EQ(SizeText(kMaxTextFileBytes), "64 MiB");
}

TEST(RegularFile, AWriteReplacesALinkAndLeavesWhatItPointedAtAlone) {
    test::TempStores inside, outside;
    const fs::path dir = inside.Dir();
    const fs::path target = fs::path(outside.Dir()) / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, dir / "out");
    fs::create_symlink(target, dir / "journal");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    std::string why;
    ASSERT_TRUE(ReplaceRegularFile(dir / "out", "new", why)) << why;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out")));
    EXPECT_EQ(Contents(dir / "out"), "new");

    const int fd = CreateRegularFile(dir / "journal", 0600, why);
    ASSERT_GE(fd, 0) << why;
    ASSERT_EQ(::write(fd, "line\n", 5), 5);
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "journal")));
    EXPECT_EQ(Contents(dir / "journal"), "line\n");
    EXPECT_EQ(Contents(target), "keep");

    EXPECT_FALSE(ReplaceRegularFile(dir / "fifo", "x", why));
    EXPECT_EQ(why, "a FIFO, not a regular file");
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_FALSE(ReplaceRegularFile(dir / "no-folder" / "x", "x", why));
    EXPECT_EQ(why, "No such file or directory");
    // Nothing is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace vantel
