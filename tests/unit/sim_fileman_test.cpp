// The simulated controller's files, editor, file manager, motion and log through a CPlexa,
// at latency 0 on a clock of the test's own: each request has done all it sets off when
// Done returns.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "link/bounds.h"
#include "link/plexa.h"
#include "sim/controller.h"
#include "sim_backend.h"

namespace vantel::sim {
namespace {

namespace fs = std::filesystem;

// Handed to Init as the window and message of the link; the rig reads posts by handle and type
// only.
constexpr HWND kWindow = 77;
constexpr UINT kPlexa = 0xC100;

using test::Backend;

// Holds the seventeen out-values of ModuleInformationGetProp in the order Info passes them, so a
// test compares only the fields it needs.
struct ModuleInfo {
    ESourceType source{};
    std::int32_t codeLines = 0, dataLines = 0, bytes = 0, errors = 0, readOnly = 0, hidden = 0, system = 0, linked = 0,
                 open = 0, selected = 0, clean = 0, userAttributes = 0;
    std::wstring comment, user;
    EItemState codeState{}, dataState{};
};

// Wraps a CPlexa over a test Backend and reaches that backend's SimController and clock through
// m_backend; each test builds its own Rig, so no state carries over between tests.
class Rig {
public:
    // m_backend is declared before link, so it is already set when link takes ownership of the
    // Backend; with the two members in the other order, link would receive an unset pointer.
    explicit Rig(fs::path host = {})
        : m_backend(new Backend(Config(std::move(host)))), link(std::unique_ptr<ILinkBackend>(m_backend)) {
        // Init must answer 1 before any request is made.
        EXPECT_EQ(link.Init(L"Vantel", L"", kPlexa, kWindow, 223, 0), 1);
    }
    // Zero latency, step and mouse period on a clock fixed at 0 make every job due at once, so
    // Done never waits; hostDir stays empty unless a host test passes a folder.
    static SimConfig Config(fs::path host) {
        SimConfig c;
        c.latency = c.step = c.mousePeriod = Clock::duration::zero();
        c.fixedClockMs = 0;
        c.hostDir = std::move(host);
        return c;
    }

    // Runs the simulator until nothing is due. NextDue gives the earliest pending time, the clock
    // jumps there, and Tick runs whatever is due, which may queue more; the 10000 rounds end a run
    // that never dries up. Every post is then kept as (handle, type), and h is returned so a
    // result call can take it directly. A zero h means the request was refused at the call itself.
    std::int16_t Done(std::int16_t h) {
        EXPECT_NE(h, 0);
        SimController& sim = m_backend->sim;
        for (int i = 0; i < 10000; ++i) {
            const auto due = sim.NextDue();
            if (!due) break;
            // max keeps the clock from going back when a due time already lies in the past.
            m_backend->now = std::max(m_backend->now, *due);
            sim.Tick(m_backend->now);
        }
        // The posts of every job are kept, not only those of h; TypesOf picks them out later.
        for (const auto& p : sim.TakePosts())
            posts.emplace_back(static_cast<std::int16_t>(p.wParam), static_cast<int>(p.lParam));
        return h;
    }
    // The notification types posted for a job.
    std::vector<int> TypesOf(std::int16_t h) const {
        std::vector<int> t;
        for (const auto& [handle, type] : posts) {
            if (handle == h) t.push_back(type);
        }
        return t;
    }
    // Every result a standing watch holds.
    template <class Result>
    static std::vector<std::uint32_t> Heard(const Result& result, std::int16_t watch) {
        std::vector<std::uint32_t> out;
        std::uint32_t bits = 0;
        while (result(watch, bits) == 1) out.push_back(bits);
        return out;
    }

    // Answers 0 when the editor refuses, because handle starts at 0. The tests use mode 0 to edit
    // and mode 2 to view; flags 1 opens the data list instead of the code.
    std::int32_t Open(const std::wstring& module, std::int32_t mode, std::uint32_t flags = 0) {
        std::int32_t handle = 0;
        link.ModuleCodeOpenResult(Done(link.ModuleCodeOpen(module, flags, EEditMode{mode}, L"tester", L"")), handle);
        return handle;
    }
    StringArray Lines(std::int32_t handle) {
        StringArray lines;
        EXPECT_EQ(link.ModuleCodeGetLinesResult(Done(link.ModuleCodeGetLines(handle, 1, 0)), lines), 1);
        return lines;
    }
    // With flag 1 the CRC covers the code and the data list together, as the host test checks
    // against the two uploaded files joined.
    std::uint32_t Crc(const std::wstring& path, std::int32_t flag = 0) {
        std::uint32_t crc = 0;
        EXPECT_EQ(link.ItemGetCRCResult(Done(link.ItemGetCRC(path, flag)), crc), 1) << path;
        return crc;
    }
    std::wstring Show(const std::wstring& name) {
        std::wstring text;
        EXPECT_EQ(link.ShowVarResult(Done(link.ShowVar(name, L"")), text), 1) << name;
        return text;
    }
    // Passing 1 as the last argument lists subfolders too; with 0, only the folder's own entries
    // are listed.
    StringArray Names(const std::wstring& folder) {
        StringArray names;
        EXPECT_EQ(link.ItemNameListResult(Done(link.ItemNameList(folder, 0, 0)), names), 1);
        return names;
    }
    ModuleInfo Info(const std::wstring& module) {
        ModuleInfo i;
        EXPECT_EQ(link.ModuleInformationGetPropResult(Done(link.ModuleInformationGetProp(module, 0)), i.source,
                                                      i.codeLines, i.dataLines, i.bytes, i.errors, i.readOnly, i.hidden,
                                                      i.system, i.linked, i.open, i.selected, i.clean, i.userAttributes,
                                                      i.comment, i.user, i.codeState, i.dataState),
                  1)
            << module;
        return i;
    }
    // Entries 1 to 1000 cover the log of every test; the answer of the result call is not checked,
    // so a failed read gives an empty list.
    StringArray Log() {
        StringArray lines;
        link.GetLogEntriesResult(Done(link.GetLogEntries(1, 1000)), lines);
        return lines;
    }
    // A substring match against any one line, so the text may follow the call name and number.
    bool Logged(const std::wstring& text) {
        const auto log = Log();
        return std::any_of(log.begin(), log.end(),
                           [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; });
    }
    // save 1 keeps the edits; 0 puts back the lines the module had when it was opened.
    int Close(std::int32_t handle, std::int32_t save) {
        return link.ModuleCodeCloseResult(Done(link.ModuleCodeClose(handle, save, EEditMode{0})));
    }

private:
    // Not owned: ownership passed to link at construction.
    Backend* m_backend;

public:
    CPlexa link;
    // (handle, notification type) of every post Done has collected.
    std::vector<std::pair<std::int16_t, int>> posts;
};

// The result call of a request, made once the request is done; out-values follow the arguments.
#define RESULT(rig, call, args, ...) \
    (rig).link.call##Result((rig).Done((rig).link.call args) __VA_OPT__(, ) __VA_ARGS__)

// The string's bytes as they are, with no terminator added.
ByteArray Block(std::string_view s) { return {s.begin(), s.end()}; }
// A literal with its zero bytes, without the one that ends it.
template <std::size_t N>
ByteArray Literal(const char (&s)[N]) {
    // N counts the terminating zero, so N - 1 keeps the embedded zeros and drops only that last
    // one: "DEF TEST ( )\0END\0" gives 17 bytes, not 18.
    return ByteArray(s, s + N - 1);
}

class TempFolder {
public:
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's writable
    // buffer.
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "vantel-fileman-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Binary mode keeps line endings as written, which the host tests compare byte for byte.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SimFilemanCode, EditsThroughModuleCodePostTheirBitsToThatModulesWatchesOnly) {
    Rig r;
    // Mask 0 hears every change to DEMO; the next watch names the same module by its full path and
    // hears only inserts.
    const auto code = r.Done(r.link.NotifyModuleCode(L"DEMO", 0, 0));
    const auto inserts = r.Done(r.link.NotifyModuleCode(L"USER:/R1/DEMO.SRC", change::kInserted, 0));
    const auto other = r.Done(r.link.NotifyModuleCode(L"WARMUP", 0, 0));
    const auto info = r.Done(r.link.NotifyModuleInformation(L"DEMO", 0, 0));
    const std::int32_t h = r.Open(L"DEMO", 0);
    ASSERT_GT(h, 0);
    // Lower case finds the same module, and a module already open in an editor cannot be opened a
    // second time.
    EXPECT_EQ(r.Open(L"demo", 1), 0) << "one editor per module";
    std::int32_t count = 0;
    ECodeType type{};
    EXPECT_EQ(RESULT(r, ModuleCodeGetProp, (h), count, type), 1);
    // Seven lines of code, type 1, before any edit.
    EXPECT_EQ(count, 7);
    EXPECT_EQ(type, 1);

    // Position 7 puts the two lines before the seventh line, END, as the expected lines below
    // show.
    EXPECT_EQ(RESULT(r, ModuleCodeInsertLines, (h, 7, {L"  WAIT SEC 1", L"  PTP P1"})), 1);
    EXPECT_EQ(RESULT(r, ModuleCodeDeleteLines, (h, 2, 1)), 1);
    StringArray old;
    // The replaced line comes back in old.
    EXPECT_EQ(RESULT(r, ModuleCodeReplaceLines, (h, 1, 1, {L"DEF DEMO ( )", L"  ; edited"}), old), 1);
    EXPECT_EQ(old, StringArray{L"DEF DEMO ( )"});
    EXPECT_EQ(RESULT(r, ModuleCodeRedeclare, (h, L"TOUR", L"SPEED", L"")), 1);
    EXPECT_EQ(RESULT(r, ModuleCodeDeleteLines, (h, 9, 2)), 0) << "past the end";
    const StringArray edited{L"DEF TOUR ( SPEED )", L"  ; edited",   L"  PTP P1", L"  LIN P2", L"  LIN P3",
                             L"  PTP HOME",         L"  WAIT SEC 1", L"  PTP P1", L"END"};
    EXPECT_EQ(r.Lines(h), edited);
    EXPECT_EQ(r.Close(h, 1), 1);
    // Opening and closing both post kOpened; the refused Open and the refused delete post nothing.
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleCodeResult, code),
              (std::vector<std::uint32_t>{0, change::kOpened, change::kInserted, change::kDeleted, change::kChanged,
                                          change::kChanged, change::kOpened}));
    // DEMO and USER:/R1/DEMO.SRC name one module, so the full-path watch hears its insert.
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleCodeResult, inserts), (std::vector<std::uint32_t>{0, change::kInserted}));
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleCodeResult, other), (std::vector<std::uint32_t>{0}));
    // A watch on another module and an information watch hear nothing from these edits beyond
    // their first 0.
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleInformationResult, info), (std::vector<std::uint32_t>{0}));

    // Closing without saving puts the lines of the opening back: the whole content is new.
    const std::int32_t again = r.Open(L"DEMO", 0);
    // The answer of this replace is not read; Done alone runs it.
    r.Done(r.link.ModuleCodeReplaceLines(again, 2, 1, {L"  HALT"}));
    // The information watch hears the restore as kWritten, though it heard nothing of the saved
    // edits before.
    EXPECT_EQ(r.Close(again, 0), 1);
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleCodeResult, code),
              (std::vector<std::uint32_t>{change::kOpened, change::kChanged, change::kWritten, change::kOpened}));
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleInformationResult, info), (std::vector<std::uint32_t>{change::kWritten}));
    const std::int32_t view = r.Open(L"DEMO", 2);
    // The view sees the saved edits, not the HALT that was thrown away.
    EXPECT_EQ(r.Lines(view), edited);
    EXPECT_EQ(RESULT(r, ModuleCodeInsertLines, (view, 0, {L"X"})), 0) << "view only";
}

TEST(SimFilemanCode, HandlesReadFindAndSelectLines) {
    Rig r;
    const std::int32_t h = r.Open(L"USER:/R1/LIB/GRIP", 2);
    StringArray lines;
    RESULT(r, ModuleCodeGetLines, (h, -5, 2), lines);
    EXPECT_EQ(lines, (StringArray{L"DEF GRIP ( CLOSE )", L"  IF CLOSE == 1 THEN"}));
    EXPECT_EQ(RESULT(r, ModuleCodeGetLines, (h, 10, 1), lines), 0);
    std::vector<std::int32_t> hit(4);
    RESULT(r, ModuleCodeFind, (h, L"grip", 2, 0, 0, 0, 1, 1, 0, 1), hit[0], hit[1], hit[2], hit[3]);
    EXPECT_EQ(hit, (std::vector<std::int32_t>{1, 5, 4, 0})) << "$OUT_GRIP holds no whole word; found by wrapping";
    std::int32_t line = 0;
    EStructKind kind{};
    std::wstring text;
    RESULT(r, ModuleCodeFindStruct, (h, 3, EStructKind{0}, 1), line, kind, text);
    EXPECT_EQ(std::make_pair(line, text), std::make_pair(2, std::wstring(L"IF CLOSE == 1 THEN")));
    // The text is matched without regard to case.
    EXPECT_EQ(RESULT(r, ModuleCodeSelectLine, (h, 7, L"wait sec")), 1);
    EXPECT_EQ(RESULT(r, ModuleCodeSelectLine, (h, 7, L"PTP")), 0) << "the line changed";
    // With h already open, 31 more views make 32, so the next Open is refused.
    for (int i = 1; i < 32; ++i) ASSERT_GT(r.Open(L"GRIP", 2), 0) << i;
    EXPECT_EQ(r.Open(L"GRIP", 2), 0) << "32 open at most";
    EXPECT_EQ(r.Close(h, 0), 1);
    // A handle that has been closed once cannot be closed again.
    EXPECT_EQ(r.Close(h, 0), 0);
}

TEST(SimFilemanCode, ADataListIsFoundThroughItsModulesBareName) {
    Rig r;
    const std::int32_t h = r.Open(L"DEMO", 2, 1);
    ASSERT_GT(h, 0);
    std::int32_t count = 0;
    ECodeType type{};
    RESULT(r, ModuleCodeGetProp, (h), count, type);
    // Flags 1 opened DEMO's data list: three lines, of type 2.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(type, 2);
    // An edit through OCEdit succeeds while the data list is open for viewing.
    EXPECT_EQ(RESULT(r, OCEditInsert, (1, L"DEMO", 3, L"DECL INT SPEED = 5")), 1);
}

TEST(SimFilemanEditor, TheEditorHoldsOneModuleAndCloseCanThrowTheChangesAway) {
    Rig r;
    // Taken before the editor opens, so the test can show later that closing threw the edits away.
    const std::uint32_t crc = r.Crc(L"WARMUP");
    const auto watch = r.Done(r.link.NotifyModuleCode(L"WARMUP", 0, 0));
    EXPECT_EQ(RESULT(r, EditOpen, (0, L"WARMUP")), 1);
    EXPECT_EQ(RESULT(r, EditOpen, (0, L"DEMO")), 0) << "one module at a time";
    // While the editor holds WARMUP, neither a code editor nor OCEditChange can change it.
    EXPECT_EQ(r.Open(L"WARMUP", 0), 0) << "open for editing in the editor";
    EXPECT_EQ(RESULT(r, OCEditChange, (0, L"WARMUP", 2, L"X")), 0);
    // The inserted HALT lands after END, which is why EditAnalyse fails below.
    EXPECT_EQ(RESULT(r, EditInsert, (0, L"  HALT")), 1);
    EXPECT_EQ(RESULT(r, EditChange, (2, L"  $OV_PRO = 75")), 1);
    EXPECT_EQ(RESULT(r, EditDelete, (3)), 1);
    std::wstring text;
    EXPECT_EQ(RESULT(r, EditPrint, (2), text), 1);
    EXPECT_EQ(text, L"  $OV_PRO = 75");
    EXPECT_EQ(RESULT(r, EditAnalyse, (L"")), 0) << "HALT after END";
    // Here 1 throws the changes away, unlike Rig::Close, where 1 saves; the watch hears the
    // restore as kWritten.
    EXPECT_EQ(RESULT(r, EditClose, (1)), 1);
    EXPECT_EQ(r.Crc(L"WARMUP"), crc) << "the lines of the opening are back";
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleCodeResult, watch),
              (std::vector<std::uint32_t>{0, change::kOpened, change::kInserted, change::kChanged, change::kDeleted,
                                          change::kWritten, change::kOpened}));
}

TEST(SimFilemanItems, AMemoryBlockBecomesACleanModuleAndComesBackByteForByte) {
    Rig r;
    const ByteArray block = Literal("DEF TEST ( )\0END\0");
    ASSERT_EQ(block.size(), 17u);
    // A second copy to the same name is refused, so the module written first stays.
    EXPECT_EQ(r.link.ItemCopyResult(r.Done(r.link.ItemCopySrcMem(block, L"RAM:/TEST.SRC", 0))), 1);
    EXPECT_EQ(r.link.ItemCopyResult(r.Done(r.link.ItemCopySrcMem(block, L"RAM:/TEST.SRC", 0))), 0) << "exists";
    EItemType type{};
    std::wstring full;
    std::uint32_t attributes = 0, size = 0;
    CFileTime created, modified, read;
    EEditMode mode{};
    // Lower case and no extension still find RAM:/TEST.SRC, as full shows.
    EXPECT_EQ(RESULT(r, ItemGetProp, (L"ram:/test", 0), type, full, attributes, size, created, modified, read, mode),
              1);
    // A size of 17 counts the zero bytes as they are stored.
    EXPECT_EQ(std::vector<std::int64_t>({type, attributes, size, mode}), (std::vector<std::int64_t>{1, 0, 17, 0}));
    EXPECT_EQ(full, L"RAM:/TEST.SRC");
    EXPECT_EQ(RESULT(r, ItemAnalyse, (L"RAM:/TEST")), 1);
    const ModuleInfo info = r.Info(L"RAM:/TEST.SRC");
    // Two code lines, since each zero byte ends one; after ItemAnalyse there are no errors and the
    // module is clean.
    EXPECT_EQ(std::vector<std::int64_t>(
                  {info.source, info.codeLines, info.errors, info.clean, info.codeState, info.dataState}),
              (std::vector<std::int64_t>{2, 2, 0, 1, 2, 0}));
    ByteArray back;
    EXPECT_EQ(RESULT(r, ItemCopyDestMem, (L"RAM:/TEST.SRC", 0), back), 1);
    // The copy back gives the same 17 bytes, zeros included.
    EXPECT_EQ(back, block);

    std::int32_t order = 9;
    r.Done(r.link.ItemCopy(L"RAM:/TEST.SRC", L"CARD:/TEST.SRC", 0));
    EXPECT_EQ(RESULT(r, ItemCompare, (L"RAM:/TEST.SRC", L"CARD:/TEST.SRC"), order), 1);
    EXPECT_EQ(order, 0);
    // One extra line on the card copy makes the two differ, and the sign of order follows the
    // argument order: -1 with RAM first, 1 with CARD first.
    r.Done(r.link.OCEditInsert(0, L"CARD:/TEST", 0, L"HALT"));
    RESULT(r, ItemCompare, (L"RAM:/TEST.SRC", L"CARD:/TEST.SRC"), order);
    EXPECT_EQ(order, -1);
    RESULT(r, ItemCompare, (L"CARD:/TEST.SRC", L"RAM:/TEST.SRC"), order);
    EXPECT_EQ(order, 1);
}

TEST(SimFilemanItems, CreateRenameMoveAttributesAndDestroy) {
    Rig r;
    const StringArray start = r.Names(L"USER:/R1");
    // The folder watch hears both halves of the new module, two kCreated, and later two
    // kDestroyed.
    const auto watch = r.Done(r.link.NotifyItem(L"USER:/R1", 0, 1));
    // Tool is stored as TOOL, so the second create under that name is refused; part 0 makes both a
    // code module and a data list, of two lines each.
    EXPECT_EQ(RESULT(r, ItemCreate, (L"USER:/R1", L"Tool", EItemType{1}, EModulePart{0}, L"made here", 0)), 1);
    EXPECT_EQ(RESULT(r, ItemCreate, (L"USER:/R1", L"TOOL", EItemType{1}, EModulePart{1}, L"", 0)), 0);
    const ModuleInfo tool = r.Info(L"TOOL");
    EXPECT_EQ(std::vector<std::int64_t>({tool.source, tool.codeLines, tool.dataLines, tool.clean}),
              (std::vector<std::int64_t>{1, 2, 2, 1}));
    EXPECT_EQ(tool.comment, L"made here");
    const std::int32_t data = r.Open(L"USER:/R1/TOOL", 2, 1);
    EXPECT_EQ(r.Lines(data), (StringArray{L"DEFDAT TOOL", L"ENDDAT"}));
    // A data list open in a view blocks destroying the module; once it is closed, the destroy
    // removes both files.
    EXPECT_EQ(RESULT(r, ItemDestroy, (L"TOOL", 0)), 0) << "the data list is open";
    r.Close(data, 0);
    EXPECT_EQ(RESULT(r, ItemDestroy, (L"TOOL", 0)), 1) << "code and data list";
    EXPECT_EQ(r.Names(L"USER:/R1"), start);
    EXPECT_EQ(
        Rig::Heard(r.link.NotifyItemResult, watch),
        (std::vector<std::uint32_t>{0, change::kCreated, change::kCreated, change::kDestroyed, change::kDestroyed}));

    EXPECT_EQ(RESULT(r, ItemSetName, (L"USER:/README.TXT", L"READ.ME")), 1);
    EXPECT_EQ(RESULT(r, ItemMove, (L"USER:/READ.ME", L"CARD:/", 0)), 1);
    EXPECT_EQ(r.Names(L"CARD:/"), StringArray{L"READ.ME"});
    // After 0x11 is set, destroy is refused; clearing 0x01 alone, further down, is enough for
    // destroy to succeed.
    EXPECT_EQ(RESULT(r, ItemSetAttribute, (L"CARD:/READ.ME", 0x11, 0x11)), 1);
    EXPECT_EQ(RESULT(r, ItemDestroy, (L"CARD:/READ.ME", 0)), 0) << "read-only";
    EXPECT_EQ(RESULT(r, ItemSetAttribute, (L"CARD:/READ.ME", 0x08, 0x08)), 0) << "linked is the controller's";
    r.Done(r.link.ItemSetAttribute(L"CARD:/READ.ME", 0x01, 0));
    EXPECT_EQ(RESULT(r, ItemDestroy, (L"CARD:/READ.ME", 0)), 1);

    // Type 0 makes a folder.
    EXPECT_EQ(RESULT(r, ItemCreate, (L"RAM:", L"JOBS", EItemType{0}, EModulePart{0}, L"", 0)), 1);
    r.Done(r.link.ItemCopy(L"PICK", L"RAM:/JOBS", 0));
    StringArray deep;
    RESULT(r, ItemNameList, (L"RAM:/", 0, 1), deep);
    // A deep list gives the folder first, with a trailing slash, then its contents by path.
    EXPECT_EQ(deep, (StringArray{L"JOBS/", L"JOBS/PICK.SRC"}));
    EXPECT_EQ(RESULT(r, ItemDestroy, (L"RAM:/JOBS", 0)), 0) << "not empty";
    // Destroying a folder that still holds items needs 1 as the second argument.
    EXPECT_EQ(RESULT(r, ItemDestroy, (L"RAM:/JOBS", 1)), 1);
}

TEST(SimFilemanItems, CreateRefusesAnEmptyName) {
    Rig r;
    const StringArray start = r.Names(L"USER:/R1");
    // Neither a module nor a data list can be made with an empty name, and the folder stays as it
    // was.
    EXPECT_EQ(RESULT(r, ItemCreate, (L"USER:/R1", L"", EItemType{1}, EModulePart{0}, L"", 0)), 0);
    EXPECT_EQ(RESULT(r, ItemCreate, (L"USER:/R1", L"", EItemType{2}, EModulePart{0}, L"", 0)), 0);
    EXPECT_EQ(r.Names(L"USER:/R1"), start);
}

TEST(SimFilemanItems, ARefusedCreateLeavesNoHalfOfAModule) {
    Rig r;
    EXPECT_EQ(RESULT(r, ItemCreate, (L"RAM:", L"NEW", EItemType{2}, EModulePart{0}, L"", 0)), 1);
    // The data list from the first create blocks the module, and the refusal leaves no .SRC
    // behind.
    EXPECT_EQ(RESULT(r, ItemCreate, (L"RAM:", L"NEW", EItemType{1}, EModulePart{0}, L"", 0)), 0)
        << "its data list exists";
    EXPECT_EQ(r.Names(L"RAM:"), StringArray{L"NEW.DAT"});
}

TEST(SimFilemanInfo, PropertiesUserAttributesDependenciesAndLink) {
    Rig r;
    const auto watch = r.Done(r.link.NotifyModuleInformation(L"PICK", 0, 0));
    // Sets read-only together with a comment and a user; the same call with zeros and empty
    // strings further down undoes it, and each call posts one kProperties.
    EXPECT_EQ(RESULT(r, ModuleInformationSetProp, (L"PICK", 0, 1, 0, L"locked", L"tester")), 1);
    const ModuleInfo pick = r.Info(L"PICK");
    EXPECT_EQ(std::make_tuple(pick.readOnly, pick.hidden, pick.comment, pick.user),
              std::make_tuple(1, 0, std::wstring(L"locked"), std::wstring(L"tester")));
    EXPECT_EQ(RESULT(r, OCEditChange, (0, L"PICK", 2, L"  ; mine")), 0) << "read-only";
    r.Done(r.link.ModuleInformationSetProp(L"PICK", 0, 0, 0, L"", L""));
    EXPECT_EQ(RESULT(r, ModuleInformationSetUserAttribute, (L"PICK", L"owner", L"cell 7")), 1);
    std::wstring value;
    // Attribute names are stored in upper case and found without regard to case.
    EXPECT_EQ(RESULT(r, ModuleInformationGetUserAttribute, (L"PICK", L"OWNER"), value), 1);
    EXPECT_EQ(value, L"cell 7");
    StringArray names, values;
    RESULT(r, ModuleInformationUserAttributesList, (L"PICK"), names, values);
    EXPECT_EQ(std::make_pair(names, values), std::make_pair(StringArray{L"OWNER"}, StringArray{L"cell 7"}));
    // Setting an empty value is a change too: the watch hears a second kUserAttr.
    EXPECT_EQ(RESULT(r, ModuleInformationSetUserAttribute, (L"PICK", L"Owner", L"")), 1);
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleInformationResult, watch),
              (std::vector<std::uint32_t>{0, change::kProperties, change::kProperties, change::kUserAttr,
                                          change::kUserAttr}));

    StringArray deps;
    RESULT(r, ModuleDependenciesList, (L"PICK"), deps);
    EXPECT_EQ(deps, StringArray{L"USER:/R1/LIB/GRIP.SRC"});
    // Linking succeeds while every dependency resolves, and unlinking works only once.
    EXPECT_EQ(RESULT(r, ItemLink, (L"PICK")), 1);
    EXPECT_EQ(r.Info(L"PICK").linked, 1);
    EXPECT_EQ(RESULT(r, ItemUnlink, (L"PICK")), 1);
    EXPECT_EQ(RESULT(r, ItemUnlink, (L"PICK")), 0) << "not linked";
    r.Done(r.link.OCEditInsert(0, L"PICK", 6, L"  MISSING ( )"));
    RESULT(r, ModuleDependenciesList, (L"PICK"), deps);
    EXPECT_EQ(deps, (StringArray{L"USER:/R1/LIB/GRIP.SRC", L"MISSING (not found)"}));
    EXPECT_EQ(RESULT(r, ItemLink, (L"PICK")), 0);
    StringArray modules, texts;
    DWordArray lines, columns, numbers;
    RESULT(r, ErrorList, (L"PICK"), modules, lines, columns, numbers, texts);
    EXPECT_EQ(numbers, DWordArray{2100});
    EXPECT_EQ(r.Info(L"PICK").linked, 0);
}

TEST(SimFilemanErrors, AnalyserErrorsReachTheErrorListAndTheModuleInformation) {
    Rig r;
    r.Done(r.link.ItemCreate(L"USER:/R1", L"CHECK", EItemType{1}, EModulePart{1}, L"", 0));
    EXPECT_EQ(RESULT(r, OCEditInsertBlock, (0, L"CHECK", 2, {L"  WAIT 5", L"  FROB"})), 1);
    EXPECT_EQ(RESULT(r, ItemAnalyse, (L"CHECK")), 0);
    // A failed analysis logs the module's full path and its error count.
    EXPECT_TRUE(r.Logged(L"1300: USER:/R1/CHECK.SRC: 2 error(s)"));
    StringArray modules, texts;
    DWordArray lines, columns, numbers;
    EXPECT_EQ(RESULT(r, ErrorList, (L"CHECK"), modules, lines, columns, numbers, texts), 1);
    EXPECT_EQ(modules, (StringArray{L"USER:/R1/CHECK.SRC", L"USER:/R1/CHECK.SRC"}));
    EXPECT_EQ(lines, (DWordArray{2, 3}));
    EXPECT_EQ(numbers, (DWordArray{2014, 2003}));
    EXPECT_EQ(texts, (StringArray{L"line 2: SEC expected", L"line 3: unknown statement"}));
    std::wstring module, text;
    std::int32_t line = 0, column = 0, number = 0;
    EXPECT_EQ(RESULT(r, ErrorGetProp, (L"CHECK", 2), module, line, column, number, text), 1);
    EXPECT_EQ(std::vector<std::int64_t>({line, column, number}), (std::vector<std::int64_t>{3, 3, 2003}));
    EXPECT_EQ(text, L"unknown statement");
    EXPECT_EQ(RESULT(r, ErrorGetProp, (L"CHECK", 3), module, line, column, number, text), 0);
    const ModuleInfo bad = r.Info(L"CHECK");
    EXPECT_EQ(std::vector<std::int64_t>({bad.errors, bad.clean, bad.codeState}), (std::vector<std::int64_t>{2, 0, 3}));
    // An empty module name lists the errors of every module; only CHECK has any here.
    RESULT(r, ErrorList, (L""), modules, lines, columns, numbers, texts);
    EXPECT_EQ(modules.size(), 2u) << "every module's errors";

    // Deleting both lines and analysing again empties the list and takes the code state from 3
    // back to 2.
    r.Done(r.link.OCEditDeleteBlock(0, L"CHECK", 2, 2));
    EXPECT_EQ(RESULT(r, ItemAnalyse, (L"CHECK")), 1);
    RESULT(r, ErrorList, (L""), modules, lines, columns, numbers, texts);
    EXPECT_TRUE(modules.empty());
    EXPECT_EQ(r.Info(L"CHECK").codeState, 2);

    // AnalyseMode 1 analyses on each edit, so the error list follows inserts and deletes without
    // ItemAnalyse.
    EXPECT_EQ(RESULT(r, AnalyseMode, (1)), 1);
    r.Done(r.link.OCEditInsert(0, L"CHECK", 2, L"  FROB"));
    RESULT(r, ErrorList, (L"CHECK"), modules, lines, columns, numbers, texts);
    EXPECT_EQ(numbers, DWordArray{2003}) << "analysed as the lines change";
    r.Done(r.link.OCEditDelete(0, L"CHECK", 2));
    RESULT(r, ErrorList, (L"CHECK"), modules, lines, columns, numbers, texts);
    EXPECT_TRUE(numbers.empty());
}

TEST(SimFilemanErrors, AnInfoWatchHearsAModuleTurnFaultyAndCleanAgain) {
    Rig r;
    // A watch for kAnalysed only; the failed analysis and the clean one both post it.
    const auto watch = r.Done(r.link.NotifyModuleInformation(L"PICK", change::kAnalysed, 0));
    r.Done(r.link.OCEditChange(0, L"PICK", 5, L"  GRIP ( 1"));
    EXPECT_EQ(RESULT(r, ItemAnalyse, (L"PICK")), 0);
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleInformationResult, watch),
              (std::vector<std::uint32_t>{0, change::kAnalysed}));
    r.Done(r.link.OCEditChange(0, L"PICK", 5, L"  GRIP ( 1 )"));
    EXPECT_EQ(RESULT(r, ItemAnalyse, (L"PICK")), 1);
    // The second Heard starts after the first, so it holds just the clean analysis.
    EXPECT_EQ(Rig::Heard(r.link.NotifyModuleInformationResult, watch), (std::vector<std::uint32_t>{change::kAnalysed}));
}

TEST(SimFilemanExec, ItemRunRunsAModuleAsAProgramReportingEachLine) {
    Rig r;
    // The comment line in the middle is not reported as a step.
    r.Done(r.link.ItemCopySrcMem(Literal("DEF TOUR ( )\0  PTP P1\0  ; over the top\0  LIN P3\0END\0"), L"RAM:/TOUR.SRC",
                                 0));
    const auto run = r.Done(r.link.ItemRun(L"TOUR", L"", 0));
    // A 0 comes first, then one 400 for each of the three steps that GetProgressInfo yields.
    EXPECT_EQ(r.TypesOf(run), (std::vector<int>{0, 400, 400, 400}));
    EXPECT_EQ(r.link.ItemRunResult(run), 1);
    std::vector<std::pair<std::int16_t, std::wstring>> steps;
    std::int16_t percent = 0;
    std::wstring text;
    while (r.link.GetProgressInfo(run, percent, text) == 1) steps.emplace_back(percent, text);
    // The percent is steps done over three, rounded down: 1 of 3 gives 33, 2 of 3 gives 66.
    EXPECT_EQ(steps,
              (std::vector<std::pair<std::int16_t, std::wstring>>{{33, L"PTP P1"}, {66, L"LIN P3"}, {100, L"END"}}));
    EXPECT_EQ(r.Show(L"$POS_ACT"), *PointText(L"P3"));
    EXPECT_EQ(r.Show(L"$PRO_STATE"), L"#P_END");
    std::wstring active;
    RESULT(r, GetActiveModule, (L""), active);
    EXPECT_EQ(active, L"RAM:/TOUR.SRC");
    EXPECT_EQ(r.Info(L"RAM:/TOUR").selected, 1);

    // At zero latency the run has already ended, so there is nothing to stop.
    EXPECT_EQ(RESULT(r, ItemStop, (L"TOUR")), 0) << "not running";
    EXPECT_EQ(RESULT(r, ItemStart, (L"DEMO")), 0) << "not the selected module";
    // After the reset, ItemStart with an empty name starts the selected module, TOUR, which posts
    // as ItemRun did.
    EXPECT_EQ(RESULT(r, ItemReset, (L"RAM:/TOUR.SRC")), 1);
    const auto start = r.Done(r.link.ItemStart(L""));
    EXPECT_EQ(r.TypesOf(start), (std::vector<int>{0, 400, 400, 400}));

    r.Done(r.link.OCEditInsert(0, L"RAM:/TOUR", 2, L"  FROB"));
    // FROB fails analysis, so only the 0 is posted and no line runs.
    const auto refused = r.Done(r.link.ItemRun(L"TOUR", L"", 0));
    EXPECT_EQ(r.TypesOf(refused), std::vector<int>{0}) << "analysed first: nothing runs";
    EXPECT_EQ(r.link.ItemRunResult(refused), 0);
}

TEST(SimFilemanMotion, RobMoveReportsProgressAndEndsWherePosActSays) {
    Rig r;
    // Point names are found without regard to case; here the 0 comes last, after the four steps.
    const auto move = r.Done(r.link.RobMovePTP(L"p1"));
    EXPECT_EQ(r.TypesOf(move), (std::vector<int>{400, 400, 400, 400, 0}));
    std::vector<std::int16_t> percents;
    std::int16_t percent = 0;
    std::wstring text;
    while (r.link.GetProgressInfo(move, percent, text) == 1) percents.push_back(percent);
    // Four steps of 25 each.
    EXPECT_EQ(percents, (std::vector<std::int16_t>{25, 50, 75, 100}));
    EXPECT_EQ(r.link.RobMoveResult(move), 1);
    EXPECT_EQ(r.Show(L"$POS_ACT"), *PointText(L"P1"));
    // A relative move adds Z 50 and A -10 to the place where P1 left the robot.
    EXPECT_EQ(r.link.RobMoveResult(r.Done(r.link.RobMoveLIN_REL(L"{Z 50, A -10}"))), 1);
    EXPECT_EQ(r.Show(L"$POS_ACT"), L"{X 600.0, Y -200.0, Z 500.0, A -10.0, B 90.0, C 0.0}");
    // A failed move leaves its reason in the log.
    EXPECT_EQ(r.link.RobMoveResult(r.Done(r.link.RobMoveLIN(L"NOWHERE"))), 0);
    EXPECT_TRUE(r.Logged(L"[RobMoveLIN/] 1300: No point or frame 'NOWHERE'"));
    // Under $MODE_OP #EX a move is refused, and the position stays where the last move left it.
    RESULT(r, SetVar, (L"$MODE_OP", L"#EX"));
    EXPECT_EQ(r.link.RobMoveResult(r.Done(r.link.RobMovePTP(L"HOME"))), 0);
    EXPECT_EQ(r.Show(L"$POS_ACT"), L"{X 600.0, Y -200.0, Z 500.0, A -10.0, B 90.0, C 0.0}");
}

TEST(SimFilemanLog, AnItemComesBackWithEveryValueInOrder) {
    Rig r;
    std::int32_t number = 0;
    ASSERT_EQ(RESULT(r, LogAddItem,
                     (L"Panel", L"Drive", 1234, 3, L"one", L"two", L"three", {L"p1", L"p2"}, {true, false}, L"mark",
                      ELogClass{4}, ELogType{5}),
                     number),
              1);
    EXPECT_GT(number, 0);
    std::int32_t got = 0, kind = -1;
    CFileTime time;
    std::wstring origin, module, t1, t2, t3, marker;
    std::uint32_t code = 0;
    std::int16_t level = 0;
    StringArray params;
    BoolArray flags;
    ELogClass logClass{};
    ELogType logType{};
    const auto get = [&](std::int32_t n) {
        return RESULT(r, LogOCGetItem, (n), got, time, kind, origin, module, code, level, t1, t2, t3, params, flags,
                      marker, logClass, logType);
    };
    ASSERT_EQ(get(number), 1);
    EXPECT_EQ(std::vector<std::int64_t>({got, kind, code, level, logClass, logType}),
              (std::vector<std::int64_t>{number, 0, 1234, 3, 4, 5}));
    EXPECT_EQ((StringArray{origin, module, t1, t2, t3, marker}),
              (StringArray{L"Panel", L"Drive", L"one", L"two", L"three", L"mark"}));
    EXPECT_EQ(params, (StringArray{L"p1", L"p2"}));
    EXPECT_EQ(flags, (BoolArray{true, false}));
    // The clock is fixed at 0, so the time is no earlier than the epoch.
    EXPECT_GE(time.GetTime(), CFileTime::FromUnixMillis(0).GetTime());
    // No record follows number yet.
    EXPECT_EQ(get(number + 1), 0);
    // That failed read is the controller's own record number + 1: the entry comes after it.
    r.Done(r.link.AddLogEntry(L"Cell", L"", 7, 1, L"entry", L"", L"", 0, L"", ELogClass{2}));
    ASSERT_EQ(get(number + 1), 1);
    EXPECT_EQ(t1, L"No log record " + std::to_wstring(number + 1));
    ASSERT_EQ(get(number + 2), 1);
    // An AddLogEntry record has kind 1 and no params, where a LogAddItem record has kind 0.
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(t1, L"entry");
    EXPECT_TRUE(params.empty());
}

TEST(SimFilemanLog, EveryGroupsFailedJobsLeaveTheirReasonInTheLog) {
    Rig r;
    std::wstring text;
    StringArray lines;
    // One failing call from each group, each with an argument the log line should name.
    EXPECT_EQ(RESULT(r, Dir, (L"NOVOL:/", L""), text), 0);
    EXPECT_EQ(RESULT(r, ItemDestroy, (L"USER:/NOPE.SRC", 0)), 0);
    EXPECT_EQ(RESULT(r, OCEditChange, (0, L"DEMO", 99, L"X")), 0);
    EXPECT_EQ(RESULT(r, ModuleCodeGetLines, (4711, 1, 1), lines), 0);
    EXPECT_EQ(RESULT(r, ModuleInformationGetUserAttribute, (L"DEMO", L"OWNER"), text), 0);
    const StringArray log = r.Log();
    // Exactly five lines: the five failures, and nothing else.
    ASSERT_EQ(log.size(), 5u);
    const std::vector<std::pair<std::wstring, std::wstring>> expected{
        {L"[Dir/] 1300: ", L"NOVOL:/"},
        {L"[ItemDestroy/] 1300: ", L"USER:/NOPE.SRC"},
        {L"[OCEditChange/] 1300: ", L"99"},
        {L"[ModuleCodeGetLines/] 1300: ", L"4711"},
        {L"[ModuleInformationGetUserAttribute/] 1300: ", L"OWNER"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto at = log[i].find(expected[i].first);
        ASSERT_NE(at, std::wstring::npos) << log[i];
        // The offending argument must appear after the call name and number, not just anywhere in
        // the line.
        EXPECT_NE(log[i].find(expected[i].second, at), std::wstring::npos) << log[i];
    }
}

TEST(SimFilemanFiles, DirCopyAccessAndDeleteAsAnItemWatchHearsThem) {
    Rig r;
    std::wstring listing;
    // The pattern is matched without regard to case, and three items match it.
    EXPECT_EQ(RESULT(r, Dir, (L"USER:/R1", L"*.src"), listing), 1);
    EXPECT_EQ(listing.rfind(L"Directory of USER:/R1\n", 0), 0u) << listing;
    EXPECT_EQ(std::count(listing.begin(), listing.end(), L'\n'), 4);
    EXPECT_NE(listing.find(L"3 item(s)"), std::wstring::npos);

    // A watch set before RAM:/DEMO.SRC exists hears its creation.
    const auto watch = r.Done(r.link.NotifyItem(L"RAM:/DEMO.SRC", 0, 0));
    EXPECT_EQ(RESULT(r, Copy, (L"USER:/R1/DEMO.SRC", L"RAM:/", L"")), 1);
    // "n" refuses to overwrite a target that already exists.
    EXPECT_EQ(RESULT(r, Copy, (L"USER:/R1/PICK.SRC", L"RAM:/DEMO.SRC", L"n")), 0);
    EXPECT_EQ(RESULT(r, ChangeAccess, (L"RAM:/DEMO.SRC", L"R")), 1);
    EXPECT_EQ(RESULT(r, Delete, (L"RAM:/DEMO.SRC", L"")), 0) << "read-only";
    EXPECT_EQ(RESULT(r, ChangeAccess, (L"RAM:/DEMO.SRC", L"rw")), 1);
    // A user name of 33 characters is refused and posts nothing.
    EXPECT_EQ(RESULT(r, ChangeUser, (L"RAM:/DEMO.SRC", std::wstring(33, L'u'))), 0);
    EXPECT_EQ(RESULT(r, ChangeComment, (L"RAM:/DEMO.SRC", L"a copy")), 1);
    EXPECT_EQ(r.Info(L"RAM:/DEMO").comment, L"a copy");
    EXPECT_EQ(RESULT(r, ChangeAccess, (L"SYSTEM:/CONFIG/CELL.INI", L"RW")), 0);
    EXPECT_EQ(RESULT(r, Delete, (L"RAM:/DEMO.SRC", L"")), 1);
    // Three kProperties: the two access changes and the comment.
    EXPECT_EQ(Rig::Heard(r.link.NotifyItemResult, watch),
              (std::vector<std::uint32_t>{0, change::kCreated, change::kProperties, change::kProperties,
                                          change::kProperties, change::kDestroyed}));

    EXPECT_EQ(RESULT(r, Copy, (L"USER:/R1", L"RAM:/", L"")), 1);
    // A folder is deleted only with "R".
    EXPECT_EQ(RESULT(r, Delete, (L"RAM:/R1", L"")), 0) << "a folder needs R";
    EXPECT_EQ(RESULT(r, Delete, (L"RAM:/R1", L"R")), 1);
}

TEST(SimFilemanVolumes, PropertiesLabelAndFormatWithTheirWatches) {
    Rig r;
    // used + free must equal capacity on every read.
    const auto props = [&](const std::wstring& volume) {
        std::wstring label;
        EVolumeType type{};
        std::int32_t capacity = 0, used = 0, free = 0;
        EXPECT_EQ(RESULT(r, VolumeGetProp, (volume), label, type, capacity, used, free), 1);
        EXPECT_EQ(used + free, capacity);
        return std::make_pair(label, std::vector<std::int64_t>{type, capacity, used});
    };
    // RAM: starts empty, at 16 MiB.
    EXPECT_EQ(props(L"RAM:"), std::make_pair(std::wstring(L"Memory disk"), std::vector<std::int64_t>{2, 16 << 20, 0}));
    const auto volume = r.Done(r.link.NotifyVolume(L"RAM:", 0, 0));
    const auto item = r.Done(r.link.NotifyItem(L"RAM:/PICK.SRC", 0, 0));
    r.Done(r.link.Copy(L"USER:/R1/PICK.SRC", L"RAM:/", L""));
    // RAM without a colon names the same volume, and the copy makes used grow.
    EXPECT_GT(props(L"RAM").second[2], 0);

    const std::int32_t open = r.Open(L"RAM:/PICK", 0);
    // A module open for editing blocks formatting; after the close the format goes through, and
    // used drops back to 0.
    EXPECT_EQ(RESULT(r, VolumeFormat, (L"RAM:", L"Fresh", 1)), 0) << "a module is open";
    r.Close(open, 1);
    EXPECT_EQ(RESULT(r, VolumeFormat, (L"RAM:", L"Fresh", 1)), 1);
    EXPECT_EQ(props(L"RAM:"), std::make_pair(std::wstring(L"Fresh"), std::vector<std::int64_t>{2, 16 << 20, 0}));
    EXPECT_EQ(RESULT(r, VolumeFormat, (L"SYSTEM:", L"", 0)), 0);
    EXPECT_EQ(RESULT(r, VolumeSetName, (L"CARD:", std::wstring(33, L'c'))), 0);
    EXPECT_EQ(RESULT(r, VolumeSetName, (L"RAM:", L"Scratch")), 1);
    // The volume watch hears the copy as kCreated and the open and the close each as kOpened, then
    // the format and the rename; refused calls post nothing.
    EXPECT_EQ(Rig::Heard(r.link.NotifyVolumeResult, volume),
              (std::vector<std::uint32_t>{0, change::kCreated, change::kOpened, change::kOpened, change::kFormatted,
                                          change::kVolumeName}));
    // The item watch on the copy hears the format as kFormatted rather than kDestroyed.
    EXPECT_EQ(Rig::Heard(r.link.NotifyItemResult, item),
              (std::vector<std::uint32_t>{0, change::kCreated, change::kFormatted}));
}

TEST(SimFilemanHost, DownLoadAndUpLoadStayInsideTheHostFolder) {
    TempFolder temp;
    const fs::path host = temp.path / "host";
    fs::create_directories(host);
    // CRLF line ends and no newline after END, so the test shows that DownLoad accepts both.
    std::ofstream(host / "prog.src", std::ios::binary) << "DEF HOSTED ( )\r\n  PTP P2\r\nEND";
    std::ofstream(temp.path / "secret.txt", std::ios::binary) << "outside";
    Rig r(host);
    EXPECT_EQ(RESULT(r, DownLoad, (L"prog.src", L"RAM:/", L"")), 1);
    ByteArray bytes;
    RESULT(r, ItemCopyDestMem, (L"RAM:/PROG.SRC", 0), bytes);
    // Each line ends in a zero byte, the last one too.
    EXPECT_EQ(bytes, Literal("DEF HOSTED ( )\0  PTP P2\0END\0"));
    EXPECT_EQ(RESULT(r, ItemAnalyse, (L"RAM:/PROG")), 1);
    // With "N" an existing target is kept and the download is refused.
    EXPECT_EQ(RESULT(r, DownLoad, (L"prog.src", L"RAM:/PROG.SRC", L"N")), 0) << "kept";
    EXPECT_EQ(RESULT(r, DownLoad, (L"missing.src", L"", L"")), 0);

    EXPECT_EQ(RESULT(r, UpLoad, (L"RAM:/PROG.SRC", L"out/", L"")), 1);
    const std::string uploaded = Slurp(host / "out" / "prog.src");
    // UpLoad writes LF line ends and a newline after the last line, and the module's CRC is that
    // of this host text.
    EXPECT_EQ(uploaded, "DEF HOSTED ( )\n  PTP P2\nEND\n");
    EXPECT_EQ(r.Crc(L"RAM:/PROG.SRC"), Crc32(Block(uploaded)));
    const std::uint32_t crc = r.Crc(L"RAM:/PROG.SRC");
    r.Done(r.link.OCEditChange(0, L"RAM:/PROG", 2, L"  PTP P3"));
    // Changing a line changes the CRC, and changing it back further down restores it.
    EXPECT_NE(r.Crc(L"RAM:/PROG"), crc);
    // "n" keeps the host file as it was first uploaded.
    EXPECT_EQ(RESULT(r, UpLoad, (L"RAM:/PROG.SRC", L"out/prog.src", L"n")), 0);
    EXPECT_EQ(Slurp(host / "out" / "prog.src"), uploaded);
    r.Done(r.link.OCEditChange(0, L"RAM:/PROG", 2, L"  PTP P2"));
    EXPECT_EQ(r.Crc(L"RAM:/PROG"), crc) << "the same content, the same CRC";
    // An empty target uploads into the host folder under the module's own file names, DEMO.SRC and
    // DEMO.DAT.
    EXPECT_EQ(RESULT(r, UpLoad, (L"DEMO", L"", L"")), 1);
    EXPECT_EQ(RESULT(r, UpLoad, (L"USER:/R1/DEMO.DAT", L"", L"")), 1);
    EXPECT_EQ(r.Crc(L"DEMO", 1), Crc32(Block(Slurp(host / "DEMO.SRC") + Slurp(host / "DEMO.DAT"))));

    // A target that leads out of the host folder, directly or through out/.., is refused and
    // writes nothing.
    EXPECT_EQ(RESULT(r, UpLoad, (L"USER:/README.TXT", L"../escaped.txt", L"")), 0);
    EXPECT_EQ(RESULT(r, UpLoad, (L"USER:/README.TXT", L"out/../../escaped.txt", L"")), 0);
    EXPECT_FALSE(fs::exists(temp.path / "escaped.txt"));
    EXPECT_TRUE(r.Logged(L"[UpLoad/] 1300: Host file '../escaped.txt'"));
    EXPECT_EQ(RESULT(r, DownLoad, (L"../secret.txt", L"RAM:/", L"")), 0);
    // The name is kept as downloaded, in lower case, while the lookups above used upper case.
    EXPECT_EQ(r.Names(L"RAM:/"), StringArray{L"prog.src"});
    EXPECT_EQ(Slurp(temp.path / "secret.txt"), "outside");
}

TEST(SimFilemanHost, WriteLogFileWritesTheTraceOfTheCalls) {
    TempFolder temp;
    Rig r(temp.path / "host");
    const auto h = r.Done(r.link.ItemGetCRC(L"DEMO", 0));
    std::uint32_t crc = 0;
    r.link.ItemGetCRCResult(h, crc);
    // Each call is traced as its name, " -> " and what it returned; the handle that ItemGetCRC
    // returned appears in its line.
    EXPECT_EQ(r.link.WriteLogFile(L"trace.log"), 1);
    const std::string trace = Slurp(temp.path / "host" / "trace.log");
    EXPECT_NE(trace.find("ItemGetCRC -> " + std::to_string(h) + "\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("ItemGetCRCResult -> 1\n"), std::string::npos) << trace;
    // An empty name writes vantel-link.log in the host folder, and a path leading out of that
    // folder is refused.
    EXPECT_EQ(r.link.WriteLogFile(L""), 1);
    EXPECT_TRUE(fs::exists(temp.path / "host" / "vantel-link.log"));
    EXPECT_EQ(r.link.WriteLogFile(L"../trace.log"), 0);
    EXPECT_FALSE(fs::exists(temp.path / "trace.log"));
}

// A call carries no more than both links and the wire take, and what it stores is held
// to its volume by what it costs in memory.
TEST(SimFilemanBounds, OversizedCallsAndResultsAreRefusedAndLinesCountAgainstTheVolume) {
    Rig r;
    // Refused at the call itself: ShowVar answers 0 instead of a handle, so Done is not run.
    EXPECT_EQ(r.link.ShowVar(std::wstring(kMaxTextChars + 1, L'X'), L""), 0);
    const std::int32_t h = r.Open(L"DEMO", 0);
    // One item over the list limit is refused at the call too, and the log gives the count and the
    // limit.
    EXPECT_EQ(r.link.ModuleCodeInsertLines(h, 0, StringArray(kMaxListItems + 1)), 0);
    EXPECT_TRUE(r.Logged(L"holds 65537 items; a call carries at most 65536")) << "the log says why";

    // On RAM: the copy's lines count against the 16 MiB volume.
    ASSERT_EQ(RESULT(r, ItemCopy, (L"USER:/R1/DEMO.SRC", L"RAM:/", 0)), 1);
    const std::int32_t ram = r.Open(L"RAM:/DEMO.SRC", 0);
    int inserted = 0;
    while (inserted < 64 && RESULT(r, ModuleCodeInsertLines, (ram, 0, StringArray(kMaxListItems))) == 1) ++inserted;
    EXPECT_LT(inserted, 16) << "65536 empty lines cost 2 MiB of the 16 MiB memory disk";
    EXPECT_TRUE(r.Logged(L"Volume RAM: is full"));

    // Long lines: each insert fits one message, reading them all back would not.
    const StringArray wide(60, std::wstring(16000, L'x'));
    // Each of the ten inserts adds 60 lines of 16000 characters, 600 long lines in all.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(RESULT(r, ModuleCodeInsertLines, (h, 0, wide)), 1) << i;
    StringArray lines;
    // Reading all the lines at once is refused, and lines stays empty.
    EXPECT_EQ(RESULT(r, ModuleCodeGetLines, (h, 1, 0), lines), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(r.Logged(L"an answer carries at most"));
}

}  // namespace
}  // namespace vantel::sim
