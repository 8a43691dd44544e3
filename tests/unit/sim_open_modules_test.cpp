// The modules the requests have open, on a file system of the test's own: a session's handles
// close with it, and an open module holds its folder.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/internal.h"
#include "sim/requests/open_modules.h"

namespace vantel::sim {
namespace {

// Lends the unit its model; the job calls are not the unit's to make.
class ModelDesk final : public Desk {
public:
    // Every job call fails the test, so a test passes only if OpenModules works on the model
    // alone.
    void Finish(std::int16_t, std::vector<Out>) override { ADD_FAILURE() << "Finish"; }
    void Refuse(const Job&, const std::wstring&) override { ADD_FAILURE() << "Refuse"; }
    void RefuseWithMessage(const Job&, const std::wstring&, std::uint32_t) override { ADD_FAILURE() << "RefuseWithMessage"; }
    void Notify(std::int16_t, ENotifyType, Payload, std::int16_t) override { ADD_FAILURE() << "Notify"; }
    bool PostRaw(std::int16_t, ENotifyType, std::int16_t) override { ADD_FAILURE() << "PostRaw"; return false; }
    std::int16_t NextHandle() override { ADD_FAILURE() << "NextHandle"; return 0; }
    void SetState(const std::wstring&, std::wstring) override { ADD_FAILURE() << "SetState"; }
    Clock::time_point Now() const override { return {}; }
    // Each call returns a larger stamp, starting at 1001.
    std::uint64_t Stamp() override { return ++stamp; }
    void Complete(Job&) override { ADD_FAILURE() << "Complete"; }
    const SimConfig& Config() const override { return config; }
    World Model() override { return {vars, messages, program, fs, host, log}; }

    // Declared before fs, so it is already initialised when fs is built from it.
    std::uint64_t stamp = 1000;
    SimConfig config;
    SimVariables vars;
    SimMessageBuffer messages;
    SimProgram program;
    SimFileSystem fs{stamp};
    SimHostFolder host{std::filesystem::temp_directory_path()};
    SimLog log{L"TEST"};
};

struct OpenModulesTest : ::testing::Test {
    // Builds a folder with two modules, then takes the creation events so each test sees only its
    // own.
    void SetUp() override {
        ASSERT_TRUE(model.fs.Create(L"USER:/CELL", ItemType::Folder, 1, false));
        for (const wchar_t* name : {L"USER:/CELL/A.SRC", L"USER:/CELL/B.SRC"}) {
            auto made = model.fs.Create(name, ItemType::Module, 1, false);
            ASSERT_TRUE(made);
            (*made)->lines = {L"DEF X ( )", L"END"};
        }
        model.fs.TakeEvents();
    }
    // Opens one module for the given job, in edit mode unless edit is false, and returns its
    // handle, or 0 after reporting why the open failed.
    std::int32_t Open(const std::wstring& path, std::int16_t job, bool edit = true) {
        const auto opened = modules.Open({path, edit, {}, 0, job});
        EXPECT_TRUE(opened) << opened.WideWhy();
        return opened ? *opened : 0;
    }

    ModelDesk model;
    OpenModules modules{model};
};

TEST_F(OpenModulesTest, SessionsCloseOnlyTheirOwnModulesAndTheEditorsHandleWithThem) {
    const std::int32_t a = Open(L"USER:/CELL/A.SRC", 1);
    const std::int32_t b = Open(L"USER:/CELL/B.SRC", 2, false);
    modules.SetEditor(a);
    EXPECT_NE(a, b);
    // OpenMode reports 1 for the module opened for editing and 2 for the read-only one.
    EXPECT_EQ(modules.OpenMode(L"USER:/CELL/A.SRC"), 1);
    EXPECT_EQ(modules.OpenMode(L"USER:/CELL/B.SRC"), 2);

    // CloseOf returns false when no module belongs to the given job; closing job 1 also clears the
    // editor because its handle was a, while job 2's module stays open.
    EXPECT_FALSE(modules.CloseOf({3}));
    EXPECT_TRUE(modules.CloseOf({1}));
    EXPECT_EQ(modules.Editor(), 0);
    EXPECT_EQ(modules.Code(a), nullptr);
    ASSERT_NE(modules.Code(b), nullptr);
    // Closing a yields one change event for its path, carrying kOpened.
    const auto events = model.fs.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].path, L"USER:/CELL/A.SRC");
    EXPECT_EQ(events[0].mask, change::kOpened);

    modules.CloseAll();
    EXPECT_TRUE(modules.Opened().empty());
}

TEST_F(OpenModulesTest, AnOpenModuleHoldsItsFolderAndAModuleGoneClosesItsHandle) {
    const std::int32_t a = Open(L"USER:/CELL/A.SRC", 1);
    // An open module blocks removal of itself and of its folder, but a path that only shares a
    // prefix with the folder name is not its parent.
    EXPECT_FALSE(modules.MayRemove(L"USER:/CELL"));
    EXPECT_FALSE(modules.MayRemove(L"USER:/CELL/A.SRC"));
    EXPECT_TRUE(modules.MayRemove(L"USER:/CELL/B.SRC"));
    EXPECT_TRUE(modules.MayRemove(L"USER:/CEL"));  // a name that only starts the same

    // Destroying the module through the file system closes its handle and frees the folder.
    ASSERT_TRUE(model.fs.Destroy(L"USER:/CELL/A.SRC", false));
    EXPECT_EQ(modules.Code(a), nullptr);
    EXPECT_TRUE(modules.MayRemove(L"USER:/CELL"));
}

TEST_F(OpenModulesTest, NoMoreThanTheLimitAreOpenAtOnce) {
    // The limit counts handles, not distinct modules, so kMaxOpenCode opens of a single module
    // fill it.
    for (std::size_t i = 0; i < kMaxOpenCode; ++i) Open(L"USER:/CELL/A.SRC", 1, false);
    const auto refused = modules.Open({L"USER:/CELL/B.SRC", false, {}, 0, 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.WideWhy(), L"Too many modules open");
}

}  // namespace
}  // namespace vantel::sim
