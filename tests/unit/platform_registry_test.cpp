/*
 * Tests CRegPair and CRegItem, which keep named wide-string values under backslash-separated keys
 * in store files for a user and a machine hive. Each test gets a fresh TempStores, whose folder
 * and store paths the fixture keeps; the user store's path equals StorePath(Hive::User), so the
 * store paths come from the environment. ScopedEnv changes an environment variable for its scope,
 * and because StorePath reads the environment at each call, a pair opened before the change
 * follows it. The later tests damage the store file, remove its write bits or block its folder,
 * and check what is moved aside as a ".corrupt-" copy and which calls fail.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "platform/registry.h"
#include "temp_stores.h"

namespace fs = std::filesystem;
using vantel::reg::Hive;
using vantel::reg::StorePath;

namespace {

class Registry : public ::testing::Test {
protected:
    // The tests compare against "<untouched>" where no value exists, so that text is what Get
    // returns whenever ValueOf reads nothing.
    static std::wstring Get(CRegPair& pair, const std::wstring& name) { return vantel::test::ValueOf(pair, name); }

    // Declared first, so it exists before the three paths below are initialised from it.
    vantel::test::TempStores m_stores;
    const fs::path m_dir{m_stores.Dir()};
    const fs::path m_userPath{m_stores.UserStore()};
    const fs::path m_machinePath{m_stores.MachineStore()};
};

}  // namespace

TEST_F(Registry, RoundTripsValuesAndCreatesPrivateFolders) {
    CRegPair pair(L"Plexa.Vantel", false);
    EXPECT_TRUE(pair.SetValue(L"Connection", L"COM3:115200"));
    // An empty name is a value of its own, the key's default value.
    EXPECT_TRUE(pair.SetValue(L"", L"the default value"));
    EXPECT_TRUE(pair.SetValue(L"Greeting", L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600"));
    EXPECT_TRUE(pair.SetValue(L"Empty", L""));

    EXPECT_EQ(Get(pair, L"Connection"), L"COM3:115200");
    EXPECT_EQ(Get(pair, L""), L"the default value");
    EXPECT_EQ(Get(pair, L"Greeting"), L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600");
    EXPECT_EQ(Get(pair, L"Empty"), L"");

    EXPECT_TRUE(pair.SetValue(L"Connection", L"COM4"));
    EXPECT_EQ(Get(pair, L"Connection"), L"COM4");

    // None of these folders exists yet; pointing VANTEL_REGISTRY there makes the same open pair
    // write to the new store and create the folders.
    const fs::path nested = m_dir / "config" / "vantel" / "registry.db";
    vantel::test::ScopedEnv user("VANTEL_REGISTRY", nested.string());
    EXPECT_TRUE(pair.SetValue(L"Connection", L"COM5"));
    ASSERT_TRUE(fs::is_regular_file(nested));
    struct stat st {};
    ASSERT_EQ(::stat(nested.parent_path().c_str(), &st), 0);
    // Masking with 0077 keeps only the group and other permission bits; all of them have to be
    // clear.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "new store folders are private";
}

TEST_F(Registry, KeysAndNamesIgnoreAsciiCaseAndChildPairsNest) {
    CRegPair parent(L"Plexa.Vantel", false);
    CRegPair child(parent, L"Parameter0", false);
    EXPECT_EQ(child.KeyPath(), L"Plexa.Vantel\\Parameter0");

    ASSERT_TRUE(child.SetValue(L"Value", L"17"));
    EXPECT_EQ(Get(child, L"VALUE"), L"17");
    // The parent key has no "Value" of its own, so reading it there yields nothing.
    EXPECT_EQ(Get(parent, L"Value"), L"<untouched>") << "a child's values are not the parent's";

    // Opens the child's key again through a CRegItem, with key and value names in other ASCII
    // case.
    CRegItem item(HKEY_CURRENT_USER, L"PLEXA.VANTEL\\parameter0", false);
    std::wstring data;
    EXPECT_TRUE(item.GetValue(L"value", data));
    EXPECT_EQ(data, L"17");

    // Rewriting under another spelling updates the one value.
    EXPECT_TRUE(item.SetValue(L"vALUE", L"18"));
    EXPECT_EQ(Get(child, L"Value"), L"18");

    // Case folding is ASCII only.
    ASSERT_TRUE(parent.SetValue(L"\u00c4nderung", L"upper"));
    // Ä and ä differ outside ASCII, so the lower-case name finds nothing.
    EXPECT_EQ(Get(parent, L"\u00e4nderung"), L"<untouched>");
}

TEST_F(Registry, MissingAndDeletedValuesLeaveDataUntouched) {
    CRegPair pair(L"Plexa.Vantel", false);
    EXPECT_EQ(Get(pair, L"Never"), L"<untouched>");

    ASSERT_TRUE(pair.SetValue(L"History0", L"dir"));
    // Deleting ignores ASCII case as reading does, and a second delete of the same name returns
    // false.
    EXPECT_TRUE(pair.DeleteValue(L"HISTORY0"));
    EXPECT_EQ(Get(pair, L"History0"), L"<untouched>");
    EXPECT_FALSE(pair.DeleteValue(L"History0")) << "nothing left to delete";
}

TEST_F(Registry, PairsOnOneStoreSeeEachOthersWrites) {
    CRegPair a(L"Plexa.Vantel", false);
    // The second argument differs from a's, yet both read and write the one user store.
    CRegPair b(L"Plexa.Vantel", true);
    ASSERT_TRUE(a.SetValue(L"X", L"from a"));
    EXPECT_EQ(Get(b, L"X"), L"from a");
    ASSERT_TRUE(b.SetValue(L"X", L"from b"));
    EXPECT_EQ(Get(a, L"X"), L"from b");
}

TEST_F(Registry, MachineAndUserStoresAreSeparateFiles) {
    CRegItem machine(HKEY_LOCAL_MACHINE, L"Software\\Vantel", false);
    CRegItem user(HKEY_CURRENT_USER, L"Software\\Vantel", false);
    ASSERT_TRUE(machine.SetValue(L"InstallDir", L"/opt/vantel"));
    std::wstring data = L"<untouched>";
    // A failed GetValue leaves the out argument as it was, so "<untouched>" still holds.
    EXPECT_FALSE(user.GetValue(L"InstallDir", data));
    EXPECT_EQ(data, L"<untouched>");
    EXPECT_TRUE(machine.GetValue(L"InstallDir", data));
    EXPECT_EQ(data, L"/opt/vantel");
    EXPECT_TRUE(fs::is_regular_file(m_machinePath));
}

TEST_F(Registry, StorePathsFollowTheEnvironmentAtEachCall) {
    EXPECT_EQ(StorePath(Hive::User), m_userPath.string());
    EXPECT_EQ(StorePath(Hive::Machine), m_machinePath.string());
    {
        // With only VANTEL_MACHINE_REGISTRY unset, the machine store sits beside the user store:
        // same folder, file named machine-registry.db.
        vantel::test::ScopedEnv noMachine("VANTEL_MACHINE_REGISTRY", std::nullopt);
        EXPECT_EQ(StorePath(Hive::Machine), (m_userPath.parent_path() / "machine-registry.db").string());
        vantel::test::ScopedEnv noUser("VANTEL_REGISTRY", std::nullopt);
        vantel::test::ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
        vantel::test::ScopedEnv home("HOME", "/home/tester");
        // With both overrides unset, a set XDG_CONFIG_HOME gives the folder: /xdg plus vantel/.
        EXPECT_EQ(StorePath(Hive::User), "/xdg/vantel/registry.db");
        EXPECT_EQ(StorePath(Hive::Machine), "/xdg/vantel/machine-registry.db");
        xdg.Set(std::nullopt);
        // Without XDG_CONFIG_HOME, HOME plus .config is used, which gives
        // /home/tester/.config/vantel/registry.db.
        EXPECT_EQ(StorePath(Hive::User), "/home/tester/.config/vantel/registry.db");
        // A relative value is invalid by the base directory rules: ignored, not taken from the working folder.
        xdg.Set("config");
        EXPECT_EQ(StorePath(Hive::User), "/home/tester/.config/vantel/registry.db");
    }

    CRegPair pair(L"Plexa.Vantel", false);
    ASSERT_TRUE(pair.SetValue(L"Where", L"first"));
    {
        vantel::test::ScopedEnv other("VANTEL_REGISTRY", (m_dir / "other.db").string());
        // Inside this scope the pair reads and writes other.db; once the scope restores the
        // variable, the first store's "first" is read again.
        EXPECT_EQ(Get(pair, L"Where"), L"<untouched>");
        ASSERT_TRUE(pair.SetValue(L"Where", L"second"));
    }
    EXPECT_EQ(Get(pair, L"Where"), L"first");
}

TEST_F(Registry, ClosedItemRefusesEverything) {
    CRegItem item(HKEY_CURRENT_USER, L"Plexa.Vantel", false);
    ASSERT_TRUE(item.SetValue(L"A", L"1"));
    // After Close every call returns false and leaves data alone, while the value written before
    // Close stays readable through a new pair.
    item.Close();
    std::wstring data = L"<untouched>";
    EXPECT_FALSE(item.GetValue(L"A", data));
    EXPECT_EQ(data, L"<untouched>");
    EXPECT_FALSE(item.SetValue(L"A", L"2"));
    EXPECT_FALSE(item.DeleteValue(L"A"));

    CRegPair pair(L"Plexa.Vantel", false);
    EXPECT_EQ(Get(pair, L"A"), L"1");
}

TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
    constexpr int kThreads = 4, kValues = 50;
    std::vector<std::thread> threads;
    // One failure counter per thread index, so no counter is written by two threads.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&failures, t] {
            CRegPair pair(L"Plexa.Vantel", false);
            for (int i = 0; i < kValues; ++i)
                if (!pair.SetValue(L"T" + std::to_wstring(t) + L"_" + std::to_wstring(i), std::to_wstring(i)))
                    ++failures[t];
        });
    for (auto& th : threads) th.join();
    CRegPair pair(L"Plexa.Vantel", false);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0);
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(Get(pair, L"T" + std::to_wstring(t) + L"_" + std::to_wstring(i)), std::to_wstring(i));
    }
}

TEST_F(Registry, ProcessesWritingAtOnceLoseNothing) {
    // Few enough commits that a loaded machine finishes them within the store's bounded wait.
    constexpr int kProcesses = 2, kValues = 50;
    // The children run the lambda at once, each with its index c, and must exit with status 0;
    // value i*c makes each child's data differ, e.g. c=1, i=7 gives "7", while child 0 writes "0"
    // throughout.
    const auto children = vantel::test::StartTogether(kProcesses, [](int c) {
        int failures = 0;
        CRegPair pair(L"Plexa.Vantel", false);
        for (int i = 0; i < kValues; ++i)
            if (!pair.SetValue(L"P" + std::to_wstring(c) + L"_" + std::to_wstring(i), std::to_wstring(i * c)))
                ++failures;
        return failures > 0 ? 1 : 0;
    });
    ASSERT_EQ(children.size(), static_cast<std::size_t>(kProcesses));
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child's write failed";
    }

    CRegPair pair(L"Plexa.Vantel", false);
    int found = 0;
    for (int c = 0; c < kProcesses; ++c)
        for (int i = 0; i < kValues; ++i)
            if (Get(pair, L"P" + std::to_wstring(c) + L"_" + std::to_wstring(i)) == std::to_wstring(i * c)) ++found;
    EXPECT_EQ(found, kProcesses * kValues);
}

namespace {

// Lists files in the store's folder whose names start with "<store file name>.corrupt-", leaving
// out any whose name contains "-journal"; rfind(prefix, 0) == 0 is a starts-with test.
std::vector<fs::path> CorruptCopies(const fs::path& store) {
    std::vector<fs::path> found;
    const std::string prefix = store.filename().string() + ".corrupt-";
    for (const auto& entry : fs::directory_iterator(store.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 &&
            entry.path().filename().string().find("-journal") == std::string::npos)
            found.push_back(entry.path());
    return found;
}

// Truncates and writes the 20-character text 512 times, 10240 bytes in all.
void WriteGarbage(const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 512; ++i) out << "not a database page ";
}

}  // namespace

TEST_F(Registry, CorruptStoreIsMovedAsideAndReplaced) {
    fs::create_directories(m_userPath.parent_path());
    // The damage is there before any pair opens the store.
    WriteGarbage(m_userPath);
    const auto garbageSize = fs::file_size(m_userPath);

    CRegPair pair(L"Plexa.Vantel", false);
    EXPECT_TRUE(pair.SetValue(L"After", L"works"));
    EXPECT_EQ(Get(pair, L"After"), L"works");

    const auto copies = CorruptCopies(m_userPath);
    ASSERT_EQ(copies.size(), 1u);
    // The moved-aside copy has the garbage's size, so it is the file as damaged, not a rewrite.
    EXPECT_EQ(fs::file_size(copies[0]), garbageSize) << "the damaged file is kept as it was";
}

TEST_F(Registry, StoreDamagedWhileOpenIsMovedAsideToo) {
    CRegPair pair(L"Plexa.Vantel", false);
    ASSERT_TRUE(pair.SetValue(L"Before", L"1"));
    // The file is overwritten while the pair already has it open: the first read fails, and the
    // next write moves the damaged file aside and starts a new store.
    WriteGarbage(m_userPath);  // same file, overwritten under the open connection

    EXPECT_EQ(Get(pair, L"Before"), L"<untouched>");
    EXPECT_TRUE(pair.SetValue(L"After", L"2"));
    EXPECT_EQ(Get(pair, L"After"), L"2");
    EXPECT_EQ(CorruptCopies(m_userPath).size(), 1u);

    // A second damage in the same second must not overwrite the first copy.
    WriteGarbage(m_userPath);
    EXPECT_TRUE(pair.SetValue(L"Again", L"3"));
    // A second damage right after the first gives a second copy, so copy names must differ even
    // within one second.
    EXPECT_EQ(CorruptCopies(m_userPath).size(), 2u);
}

// A store without write bits is read-only even for root, who ignores permissions.
TEST_F(Registry, ReadOnlyStoreIsReadButNotWritten) {
    CRegPair pair(L"Plexa.Vantel", false);
    ASSERT_TRUE(pair.SetValue(L"Kept", L"yes"));

    // Replaces the permissions, removing every write bit; reads still succeed, while writes and
    // deletes fail and leave the value as it was.
    fs::permissions(m_userPath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Get(pair, L"Kept"), L"yes");
    EXPECT_FALSE(pair.SetValue(L"Kept", L"no"));
    EXPECT_FALSE(pair.SetValue(L"New", L"no"));
    EXPECT_FALSE(pair.DeleteValue(L"Kept"));
    EXPECT_EQ(Get(pair, L"Kept"), L"yes");

    // Only the owner's write bit comes back, and writing works again.
    fs::permissions(m_userPath, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(pair.SetValue(L"Kept", L"writable again"));

    const fs::path folder = m_userPath.parent_path();
    // With the folder read-only, a write fails although the store file itself is writable; reads
    // still work.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(Get(pair, L"Kept"), L"writable again");
    EXPECT_FALSE(pair.SetValue(L"Kept", L"folder is frozen"));
    fs::permissions(folder, fs::perms::owner_all);
    // None of these refused writes counted as damage: no copy was moved aside.
    EXPECT_TRUE(CorruptCopies(m_userPath).empty());
}

TEST_F(Registry, CorruptReadOnlyStoreIsLeftAlone) {
    fs::create_directories(m_userPath.parent_path());
    WriteGarbage(m_userPath);
    // Damaged and read-only: the read finds nothing and the write fails, and the file is not moved
    // aside.
    fs::permissions(m_userPath, fs::perms::owner_read);

    CRegPair pair(L"Plexa.Vantel", false);
    EXPECT_EQ(Get(pair, L"Any"), L"<untouched>");
    EXPECT_FALSE(pair.SetValue(L"Any", L"x"));
    EXPECT_TRUE(CorruptCopies(m_userPath).empty());
}

TEST_F(Registry, UnopenableStoreMakesEveryCallFail) {
    const fs::path blocker = m_dir / "plain-file";
    std::ofstream(blocker) << "in the way";
    // Both store paths lie below a regular file, so no store can be opened there and every call on
    // either hive fails.
    vantel::test::ScopedEnv user("VANTEL_REGISTRY", (blocker / "registry.db").string());
    vantel::test::ScopedEnv machine("VANTEL_MACHINE_REGISTRY", (blocker / "machine.db").string());

    CRegPair pair(L"Plexa.Vantel", false);
    EXPECT_FALSE(pair.SetValue(L"A", L"1"));
    EXPECT_EQ(Get(pair, L"A"), L"<untouched>");
    EXPECT_FALSE(pair.DeleteValue(L"A"));

    CRegItem item(HKEY_LOCAL_MACHINE, L"Software\\Vantel", false);
    EXPECT_FALSE(item.SetValue(L"A", L"1"));

    // A store path that is a folder is no better.
    vantel::test::ScopedEnv folder("VANTEL_REGISTRY", m_dir.string());
    EXPECT_FALSE(pair.SetValue(L"A", L"1"));
}
