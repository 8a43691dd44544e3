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

// Streams the whole file into one string, reading through any link, so it shows what the path now
// leads to.
std::string Contents(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Sets up a regular file, a link to it, a FIFO, a folder and an absent name; only the file and the
// link are read, and each other kind gets its own result and reason.
TEST(RegularFile, OnlyARegularFileIsReadALinkToOneToo) {
    test::TempStores folder;
    const fs::path dir = folder.Dir();
    std::ofstream(dir / "a.txt") << "hello";
    fs::create_symlink(dir / "a.txt", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");

    // The link reads as its target, "hello", so reading follows links.
    const Expected<std::string> link = ReadRegularFile(dir / "link", 100);
    EXPECT_EQ(HowRead(link), ReadResult::Read);
    EXPECT_EQ(*link, "hello");
    // A FIFO without a writer would block an ordinary open for good.
    const Expected<std::string> fifo = ReadRegularFile(dir / "fifo", 100);
    EXPECT_EQ(HowRead(fifo), ReadResult::Refused);
    EXPECT_EQ(fifo.Why(), "a FIFO, not a regular file");
    const Expected<std::string> aFolder = ReadRegularFile(dir / "folder", 100);
    EXPECT_EQ(HowRead(aFolder), ReadResult::Refused);
    EXPECT_EQ(aFolder.Why(), "a folder, not a regular file");
    // An absent name is Missing, a different result from Refused.
    EXPECT_EQ(HowRead(ReadRegularFile(dir / "none", 100)), ReadResult::Missing);
    // "hello" is 5 bytes against a limit of 4, so it is refused and the reason names the limit.
    const Expected<std::string> large = ReadRegularFile(dir / "a.txt", 4);
    EXPECT_EQ(HowRead(large), ReadResult::Refused);
    EXPECT_EQ(large.Why(), "larger than 4 bytes");
    EXPECT_EQ(SizeText(kMaxTextFileBytes), "64 MiB");
}

// The target sits in a second store, so the count of the inside folder at the end sees only what
// the writes leave there.
TEST(RegularFile, AWriteReplacesALinkAndLeavesWhatItPointedAtAlone) {
    test::TempStores inside, outside;
    const fs::path dir = inside.Dir();
    const fs::path target = fs::path(outside.Dir()) / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, dir / "out");
    fs::create_symlink(target, dir / "journal");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    const Outcome replaced = ReplaceRegularFile(dir / "out", "new");
    ASSERT_TRUE(replaced) << replaced.Why();
    // symlink_status looks at the path itself, so this proves the link was replaced by a regular
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out")));
    EXPECT_EQ(Contents(dir / "out"), "new");

    Expected<Fd> created = CreateRegularFile(dir / "journal", 0600);
    ASSERT_TRUE(created) << created.Why();
    // Release hands over the raw descriptor, so the test closes it itself.
    const int fd = created->Release();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "line\n", 5), 5);
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "journal")));
    EXPECT_EQ(Contents(dir / "journal"), "line\n");
    // Neither the replace nor the create wrote through to the shared target.
    EXPECT_EQ(Contents(target), "keep");

    const Outcome onFifo = ReplaceRegularFile(dir / "fifo", "x");
    EXPECT_FALSE(onFifo);
    EXPECT_EQ(onFifo.Why(), "a FIFO, not a regular file");
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    // A missing parent folder fails with the system's error text.
    const Outcome noFolder = ReplaceRegularFile(dir / "no-folder" / "x", "x");
    EXPECT_FALSE(noFolder);
    EXPECT_EQ(noFolder.Why(), "No such file or directory");
    // Nothing is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace vantel
