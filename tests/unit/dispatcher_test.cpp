// The request pattern and the notification dispatcher, driven through the console with a
// fake surface and a fake link.
#include <gtest/gtest.h>

#include "fakes.h"
#include "jobs/convert.h"
#include "jobs/slots.h"

namespace vantel {
namespace {

using link::CallId;
using Boxes = std::vector<std::wstring>;
using Strings = link::StringArray;
using Flags = link::BoolArray;

// Command ids sent through Menu. The tests below show that kShow fills slot::ShowVar, kSetInfo
// fills slot::SetInfo, kBulkShow fills the show table and kAbortTest fills slot::AbortTest, while
// the two silent commands fill slots of their own and show no box.
constexpr int kShow = 32711;
constexpr int kSetInfo = 32713;
constexpr int kBulkShow = 36864;
constexpr int kAbortTest = 36865;
constexpr int kSilentShow = 36866;
constexpr int kSilentSetInfo = 36867;

// The box a command shows instead of sending its request while its slot still holds a handle.
const std::wstring kBusy = L"Auftrag steht noch aus";
// The box shown when a fetch returns 0, when a handle has no owner or when a notification type is
// unknown.
const std::wstring kFailure = L"\u00c4tschi B\u00e4tsch:\r\nFehler!";

// 14:03:09.047 on 1 January 1970 (the tests run in UTC).
constexpr std::int64_t kStampTicks = 116444736000000000LL + ((14 * 3600 + 3 * 60 + 9) * 1000LL + 47) * 10000;
// How the dispatcher prints kStampTicks: hours, minutes and seconds, then the milliseconds after
// an apostrophe.
const std::wstring kStamp = L"14:03:09'047";

// Each test gets a fresh rig: a console over FakeSurface and FakeLink that runs the real
// catalogue.
class Dispatcher : public ::testing::Test, protected test::ConsoleRig {};

// --- The request pattern -----------------------------------------------------------------

TEST_F(Dispatcher, CommandRefusesWhileItsSlotIsBusy) {
    // Fields 1 and 2 become the two string arguments of the ShowVar request.
    surface.SetField(1, L"$OV_PRO");
    surface.SetField(2, L"");
    // The request returns 7, and the console keeps that handle in the ShowVar slot as the sign of
    // a busy job.
    link->handles = {7};
    Menu(kShow);
    ASSERT_EQ(link->Count(CallId::ShowVar), 1u);
    EXPECT_EQ(link->calls[0].Str(0), L"$OV_PRO");
    EXPECT_EQ(link->calls[0].Str(1), L"");
    EXPECT_EQ(Slot(slot::ShowVar), 7);

    surface.SetField(1, L"$OV_JOG");
    // The slot still holds 7, so the command only shows kBusy and sends no second request.
    Menu(kShow);
    EXPECT_EQ(surface.boxes, Boxes{kBusy});
    EXPECT_EQ(link->Count(CallId::ShowVar), 1u);
    EXPECT_EQ(Slot(slot::ShowVar), 7);
    EXPECT_EQ(console->Param(1), L"$OV_JOG");  // the fields were read all the same

    // Queues what the next ShowVarResult returns: 1 and the text. The post then delivers a type-0
    // notification for handle 7, which routes it to the ShowVar slot's result.
    link->Answer(CallId::ShowVarResult, 1, {L"$OV_PRO=100"});
    Post(7, 0);
    // The result is fetched with the job's handle as its first argument.
    EXPECT_EQ(link->CallsTo(CallId::ShowVarResult).at(0).Int(0), 7);
    EXPECT_EQ(surface.boxes.back(), L"$OV_PRO=100");
    EXPECT_EQ(Slot(slot::ShowVar), 0);

    // Once the slot is free, the same command goes out again with the field text that was set
    // while it was refused.
    Menu(kShow);
    ASSERT_EQ(link->Count(CallId::ShowVar), 2u);
    EXPECT_EQ(link->calls.back().Str(0), L"$OV_JOG");
}

TEST_F(Dispatcher, RequestReturningZeroLeavesTheSlotIdle) {
    // A request returning 0 counts as no job: the slot stays 0, so the second run is not refused
    // and stores 9.
    link->handles = {0, 9};
    Menu(kSetInfo);
    EXPECT_EQ(Slot(slot::SetInfo), 0);
    Menu(kSetInfo);
    EXPECT_EQ(Slot(slot::SetInfo), 9);
    EXPECT_TRUE(surface.boxes.empty());
}

// Hidden commands skip the busy check: each run stores its new handle over the old one, so 3 and 5
// are lost.
TEST_F(Dispatcher, HiddenCommandsOverwriteTheirSlots) {
    link->handles = {3, 4, 5, 6};
    Menu(kSilentShow);
    Menu(kSilentShow);
    Menu(kSilentSetInfo);
    Menu(kSilentSetInfo);
    EXPECT_EQ(Slot(slot::SilentShow), 4);
    EXPECT_EQ(Slot(slot::SilentSetInfo), 6);
    EXPECT_TRUE(surface.boxes.empty());
}

TEST_F(Dispatcher, RowsWithoutBehaviourDoNothing) {
    Menu(32714);  // "SetInfo &Off"
    EXPECT_TRUE(link->calls.empty());
    EXPECT_TRUE(surface.boxes.empty());
    // An id that is in no catalogue row makes Command return false.
    EXPECT_FALSE(console->Command(4711));
}

TEST_F(Dispatcher, TheSurfaceHearsOfEveryCommandRunBusyOrWithoutBehaviour) {
    link->handles = {7};
    // The surface's ran list grows on refused runs and on rows without behaviour, but not for the
    // unknown id 4711.
    Menu(kShow);
    Menu(kShow);    // refused: its slot is busy
    Menu(32714);    // no behaviour yet
    EXPECT_FALSE(console->Command(4711));
    EXPECT_TRUE(console->Command(kSetInfo, FieldTexts{}));  // a restart, with values of its own
    EXPECT_EQ(surface.ran, (std::vector<int>{kShow, kShow, 32714, kSetInfo}));
}

// --- Type 0: results ---------------------------------------------------------------------

TEST_F(Dispatcher, ShowTableEntriesWithTheSameHandleAreServedInOrder) {
    // Field 1 is the count: eight requests, whose handles go into show-table entries 0 to 7, with
    // 99 at entries 3 and 7.
    surface.SetField(1, L"8");
    link->handles = {11, 12, 13, 99, 15, 16, 17, 99};
    Menu(kBulkShow);
    auto& table = console->Slots().showTable;
    ASSERT_EQ(table[3], 99);
    ASSERT_EQ(table[7], 99);

    // Two queued results for handle 99: the first succeeds with text, the second returns 0 and
    // shows kFailure.
    link->Answer(CallId::ShowVarResult, 1, {L"first"});
    link->Answer(CallId::ShowVarResult, 0);
    // The first post serves the lowest entry holding 99, entry 3, and leaves entry 7 waiting.
    Post(99, 0);
    EXPECT_EQ(table[3], 0);
    EXPECT_EQ(table[7], 99);
    Post(99, 0);  // a failed fetch frees the entry too
    EXPECT_EQ(table[7], 0);
    EXPECT_EQ(surface.boxes, (Boxes{L"first", kFailure}));

    // With both entries freed, handle 99 belongs to nobody. The console sends CmdAbort for it and
    // shows kFailure without fetching anything.
    Post(99, 0);  // nobody waits for it any more
    ASSERT_EQ(link->Count(CallId::CmdAbort), 1u);
    EXPECT_EQ(link->CallsTo(CallId::CmdAbort)[0].Int(0), 99);
    EXPECT_EQ(surface.boxes.back(), kFailure);
    EXPECT_EQ(link->Count(CallId::ShowVarResult), 2u);
}

// The show table is searched first: entry 42 takes the result and is cleared, while the SilentShow
// slot holding the same handle stays 5.
TEST_F(Dispatcher, ShowTableComesBeforeTheBlock) {
    link->handles = {5};
    Menu(kSilentShow);
    console->Slots().showTable[42] = 5;
    link->Answer(CallId::ShowVarResult, 1, {L"from the table"});
    Post(5, 0);
    EXPECT_EQ(surface.boxes, Boxes{L"from the table"});
    EXPECT_EQ(console->Slots().showTable[42], 0);
    EXPECT_EQ(Slot(slot::SilentShow), 5);
}

// A subscription keeps its slot through every type-0 result. A return of 1 shows the text, 0 shows
// kFailure, and 7 shows nothing.
TEST_F(Dispatcher, SubscriptionShowsEveryResultUntilAborted) {
    link->handles = {21};
    Menu(kSetInfo);
    link->Answer(CallId::SetInfoResult, 1, {L"$OV_PRO 50"});
    link->Answer(CallId::SetInfoResult, 0);
    link->Answer(CallId::SetInfoResult, 1, {L"$OV_PRO 60"});
    link->Answer(CallId::SetInfoResult, 7);
    for (int i = 0; i < 4; ++i) Post(21, 0);
    EXPECT_EQ(surface.boxes, (Boxes{L"$OV_PRO 50", kFailure, L"$OV_PRO 60"}));
    EXPECT_EQ(Slot(slot::SetInfo), 21);

    Menu(kSetInfo);
    EXPECT_EQ(surface.boxes.back(), kBusy);
    EXPECT_EQ(link->Count(CallId::SetInfo), 1u);

    // Type 2 is an abort: it shows "Cmd Abort", frees the slot and fetches no result.
    Post(21, 2);
    EXPECT_EQ(surface.boxes.back(), L"Cmd Abort");
    EXPECT_EQ(Slot(slot::SetInfo), 0);
    EXPECT_EQ(link->Count(CallId::SetInfoResult), 4u);  // the abort fetched nothing
}

// Start frees the block and the show table and sends Init. Its first argument is "Vantel" and its
// fourth is the value passed to Start.
TEST_F(Dispatcher, StartClearsEverySlot) {
    link->handles = {21};
    Menu(kSetInfo);
    console->Slots().showTable[99] = 4;
    console->Start(77);
    EXPECT_EQ(Slot(slot::SetInfo), 0);
    EXPECT_EQ(console->Slots().showTable[99], 0);
    const auto init = link->CallsTo(CallId::Init).at(0);
    EXPECT_EQ(init.Str(0), L"Vantel");
    EXPECT_EQ(init.Int(3), 77);
    EXPECT_EQ(init.Int(4), 223);
}

// Results for the test slots cause no link call and no box, and their slots keep their handles,
// even when handle 31 is posted twice.
TEST_F(Dispatcher, TestSlotsAreOnlyAcknowledged) {
    link->handles = {31, 32, 33};
    Menu(kAbortTest);
    Menu(kSilentShow);
    Menu(kSilentSetInfo);
    const std::size_t calls = link->calls.size();
    for (std::int16_t h : {31, 32, 33, 31}) Post(h, 0);
    EXPECT_EQ(link->calls.size(), calls);
    EXPECT_TRUE(surface.boxes.empty());
    EXPECT_EQ(Slot(slot::AbortTest), 31);
    EXPECT_EQ(Slot(slot::SilentShow), 32);
    EXPECT_EQ(Slot(slot::SilentSetInfo), 33);
}

// What a script's "wait" waits for: a job until its result or abort, a subscription or test
// job only until it first speaks, and a subscription made anew under an old handle again.
TEST_F(Dispatcher, AwaitedJobsHoldASubscriptionUntilItFirstSpeaksAndAJobUntilItEnds) {
    // The handles the console still awaits, in the order AwaitedJobs returns them.
    const auto awaited = [&] {
        std::vector<std::int16_t> handles;
        for (const PendingJob& job : console->AwaitedJobs()) handles.push_back(job.handle);
        return handles;
    };
    using Handles = std::vector<std::int16_t>;
    // In call order: SetInfo gets 21, Show gets 7, SilentShow gets 31, and the later SetInfo
    // reuses 21.
    link->handles = {21, 7, 31, 21};
    Menu(kSetInfo);
    Menu(kShow);
    Menu(kSilentShow);
    EXPECT_EQ(awaited(), (Handles{7, 21, 31}));  // slot order
    // Each awaited job carries the catalogue path of the command that started it.
    EXPECT_EQ(console->AwaitedJobs().front().path, L"Variablen/Show");

    // The first type-0 notifications end the wait for the subscription and for the test job, but
    // neither slot is freed.
    Post(21, 0);
    Post(31, 0);
    link->Answer(CallId::GetAsyncAddMessage, 1, {kStampTicks, 1, 1, 1, L"", L"", L"", Strings{}, Flags{}});
    // A type-10 message for job 7 is shown but leaves the job awaited.
    Post(7, 10);  // a message on the way is not the result
    EXPECT_EQ(awaited(), Handles{7});
    Post(7, 0);
    EXPECT_EQ(awaited(), Handles{});
    EXPECT_EQ(console->PendingJobs().size(), 2u);  // the subscription and the test job stay

    // The abort frees 21, and a new subscription under that old handle is awaited again.
    Post(21, 2);
    Menu(kSetInfo);
    EXPECT_EQ(awaited(), Handles{21});
}

// Only 1 and 0 produce a box: return 2 shows nothing, yet the slot is still freed.
TEST_F(Dispatcher, ResultOtherThanOneOrZeroShowsNothingAndFreesTheSlot) {
    link->handles = {8};
    Menu(kShow);
    link->Answer(CallId::ShowVarResult, 2, {L"never shown"});
    Post(8, 0);
    EXPECT_TRUE(surface.boxes.empty());
    EXPECT_EQ(Slot(slot::ShowVar), 0);
}

TEST_F(Dispatcher, SlotIsFreedAfterTheResultBoxButBeforeTheFailureBox) {
    link->handles = {8, 9};
    std::vector<std::int16_t> slotWhileOpen;
    // Records the ShowVar slot each time a box opens.
    surface.onBox = [&](const std::wstring&) { slotWhileOpen.push_back(Slot(slot::ShowVar)); };
    Menu(kShow);
    link->Answer(CallId::ShowVarResult, 1, {L"v"});
    Post(8, 0);
    EXPECT_EQ(Slot(slot::ShowVar), 0);
    Menu(kShow);
    link->Answer(CallId::ShowVarResult, 0);
    Post(9, 0);
    // The slot still holds 8 while the result box is open but is already 0 when the failure box
    // opens.
    EXPECT_EQ(slotWhileOpen, (std::vector<std::int16_t>{8, 0}));
}

TEST_F(Dispatcher, NestedResultSeesTheSlotsAsBeforeTheOpenBox) {
    link->handles = {8};
    Menu(kShow);
    link->Answer(CallId::ShowVarResult, 1, {L"first"});
    link->Answer(CallId::ShowVarResult, 1, {L"second"});
    bool nested = false;
    // The first box's nested loop delivers the same handle again. Because the slot still reads 8
    // there, the second result is served instead of being aborted.
    surface.onBox = [&](const std::wstring&) {
        if (nested) return;
        nested = true;
        Post(8, 0);  // the same job's result, delivered by the open box's loop
    };
    Post(8, 0);
    EXPECT_EQ(surface.boxes, (Boxes{L"first", L"second"}));
    EXPECT_EQ(link->Count(CallId::CmdAbort), 0u);
    EXPECT_EQ(Slot(slot::ShowVar), 0);
}

// A handle found in no slot and no table entry is aborted with that handle, and kFailure is shown.
TEST_F(Dispatcher, UnknownHandleIsAborted) {
    Post(1234, 0);
    ASSERT_EQ(link->Count(CallId::CmdAbort), 1u);
    EXPECT_EQ(link->calls[0].Int(0), 1234);
    EXPECT_EQ(surface.boxes, Boxes{kFailure});

    // Idle slots hold no job: a handle of 0 finds none either.
    Post(0, 0);
    EXPECT_EQ(link->Count(CallId::CmdAbort), 2u);
    EXPECT_EQ(link->Count(CallId::ShowVarResult), 0u);
}

TEST_F(Dispatcher, HandleIsTheLowSixteenBitsOfWParam) {
    // Handle -2 travels as 0xFFFE in the low 16 bits, and the high bits of wParam are ignored.
    link->handles = {-2};
    Menu(kShow);
    link->Answer(CallId::ShowVarResult, 1, {L"v"});
    console->OnPlexa(WPARAM{0xABCDFFFE}, 0);
    EXPECT_EQ(surface.boxes, Boxes{L"v"});
    EXPECT_EQ(link->CallsTo(CallId::ShowVarResult)[0].Int(0), -2);
}

// --- Types 1 and 2 -----------------------------------------------------------------------

TEST_F(Dispatcher, SyncMessageFreesEverySlotHoldingItsHandle) {
    // Both requests get 40, and show-table entry 5 is set to 40 as well, so a single sync message
    // must free all three.
    link->handles = {40, 40};
    Menu(kShow);
    Menu(kSetInfo);
    console->Slots().showTable[5] = 40;
    // Format as expected below: the handle in lower-case hex without leading zeros, 4294967295
    // printed as Number:-1, each of the three texts on its own line with the empty one as an empty
    // line, and no params.
    link->Answer(CallId::GetSyncAddMessage, 1,
                 {kStampTicks, 0xDEADBEEF, 3, 4294967295, L"Text 1", L"", L"Text 3", Strings{L"p"}, Flags{true}});
    Post(40, 1);
    EXPECT_EQ(surface.boxes,
              Boxes{kStamp + L"\nSyncAddMessage\nHandle:deadbeef Type:3 Number:-1\nText 1\n\nText 3"});
    EXPECT_EQ(Slot(slot::ShowVar), 0);
    EXPECT_EQ(Slot(slot::SetInfo), 0);
    EXPECT_EQ(console->Slots().showTable[5], 0);
    EXPECT_EQ(link->CallsTo(CallId::GetSyncAddMessage)[0].Int(0), 40);

    // Freed by the message alone, the slot accepts a new Show without any result having come.
    Menu(kShow);  // can start again without a result
    EXPECT_EQ(link->Count(CallId::ShowVar), 2u);
}

// Even when the fetch fails, the slot is already 0 by the time the failure box opens.
TEST_F(Dispatcher, FailedSyncMessageStillFreesTheSlot) {
    link->handles = {40};
    Menu(kSetInfo);
    std::int16_t slotAtFailure = -1;
    surface.onBox = [&](const std::wstring&) { slotAtFailure = Slot(slot::SetInfo); };
    link->Answer(CallId::GetSyncAddMessage, 0);
    Post(40, 1);
    EXPECT_EQ(surface.boxes, Boxes{kFailure});
    EXPECT_EQ(slotAtFailure, 0);
}

// Aborting a handle nobody holds shows only the box and makes no link call, unlike a type-0
// notification for it.
TEST_F(Dispatcher, AbortOfAnUnknownHandleShowsOnlyCmdAbort) {
    Post(77, 2);
    EXPECT_EQ(surface.boxes, Boxes{L"Cmd Abort"});
    EXPECT_TRUE(link->calls.empty());
}

// Field 3 is the abort test's pause, 0 here. The abort notification fetches SetInfoResult and
// shows it after "Cmd Abort".
TEST_F(Dispatcher, AbortOfTheAbortTestJobFetchesItsInfo) {
    surface.SetField(3, L"0");
    link->handles = {50, 51};
    Menu(kAbortTest);
    link->Answer(CallId::SetInfoResult, 1, {L"info so far"});
    Post(50, 2);
    EXPECT_EQ(surface.boxes, (Boxes{L"Cmd Abort", L"info so far"}));
    EXPECT_EQ(Slot(slot::AbortTest), 0);

    Menu(kAbortTest);
    link->Answer(CallId::SetInfoResult, 0);
    std::int16_t slotAtFailure = -1;
    surface.onBox = [&](const std::wstring& text) {
        if (text == kFailure) slotAtFailure = Slot(slot::AbortTest);
    };
    Post(51, 2);
    // When that fetch fails, the slot is freed before kFailure opens.
    EXPECT_EQ(surface.boxes, (Boxes{L"Cmd Abort", L"info so far", L"Cmd Abort", kFailure}));
    EXPECT_EQ(slotAtFailure, 0);
}

// --- The other types ---------------------------------------------------------------------

TEST_F(Dispatcher, AsyncMessageTypesShareOneFormatAndTouchNoSlot) {
    // Types 10, 11, 12 and 30 all fetch GetAsyncAddMessage and print it the same way, and the
    // ShowVar slot keeps 60 throughout.
    link->handles = {60};
    Menu(kShow);
    for (LPARAM type : {10, 11, 12, 30}) {
        link->Answer(CallId::GetAsyncAddMessage, 1,
                     {kStampTicks, 0x1A, 1, 17, L"a", L"b", L"c", Strings{}, Flags{}});
        Post(60, type);
    }
    const std::wstring expected = kStamp + L"\nAsyncAddMessage\nHandle:1a Type:1 Number:17\na\nb\nc";
    EXPECT_EQ(surface.boxes, Boxes(4, expected));
    EXPECT_EQ(Slot(slot::ShowVar), 60);
}

TEST_F(Dispatcher, EveryOtherTypeShowsItsFormat) {
    // One fetch per type: 20 sub message, 50 confirm, 70 answer, 200 6D mouse, 300 key switch and
    // 400 progress, which prints the posted handle as its job number. OnBofKey prints its key as
    // four hex digits.
    link->Answer(CallId::GetAsyncSubMessage, 1, {kStampTicks, 0xFFFFFFFF});
    Post(1, 20);
    link->Answer(CallId::GetAsyncConfirm, 1, {0xABC});
    Post(1, 50);
    link->Answer(CallId::GetAsyncAnswer, 1, {0x10, -3});
    Post(1, 70);
    link->Answer(CallId::PHGGet6DMouse, 1, {1, -2, 3, -4, 5, -32768});
    Post(1, 200);
    link->Answer(CallId::KeySwitchResult, 1, {-1});
    Post(1, 300);
    link->Answer(CallId::GetProgressInfo, 1, {50, L"abc"});
    Post(12, 400);
    console->OnBofKey(0x2A);
    EXPECT_EQ(surface.boxes, (Boxes{
                                 kStamp + L"\nAsyncSubMessage\nHandle:ffffffff",
                                 L"AsyncConfirm\nHandle:abc",
                                 L"AsyncAnswer\nHandle:10\nAnswer:-3",
                                 L"6DMouse\nX:1\tY:-2\tZ:3\nA:-4\tB:5\tC:-32768",
                                 L"KeySwitch -1",
                                 L"ProgressInfo Job 12: 50% abc",
                                 L"OnBOFKey: 002a",
                             }));
}

TEST_F(Dispatcher, FailedFetchesShowTheFailureMessageAndOtherResultsNothing) {
    // Each fetch answers 0 once and 3 once. Of the 14 posts, only the 7 zeros show kFailure and
    // the 7 threes show nothing.
    for (CallId id : {CallId::GetAsyncAddMessage, CallId::GetAsyncSubMessage, CallId::GetAsyncConfirm,
                      CallId::GetAsyncAddDialog, CallId::GetAsyncAnswer, CallId::PHGGet6DMouse,
                      CallId::KeySwitchResult}) {
        link->Answer(id, 0);
        link->Answer(id, 3);
    }
    for (LPARAM type : {10, 20, 50, 60, 70, 200, 300}) {
        Post(1, type);
        Post(1, type);
    }
    EXPECT_EQ(surface.boxes, Boxes(7, kFailure));
}

TEST_F(Dispatcher, ProgressCountsAnyNonZeroAsSuccess) {
    // Progress treats -1 as success, prints the negative job number, and leaves a trailing space
    // after an empty text.
    link->Answer(CallId::GetProgressInfo, -1, {100, L""});
    link->Answer(CallId::GetProgressInfo, 0);
    Post(-5, 400);
    Post(3, 400);
    EXPECT_EQ(surface.boxes, (Boxes{L"ProgressInfo Job -5: 100% ", kFailure}));
}

TEST_F(Dispatcher, UnknownTypeFetchesNothing) {
    link->handles = {5};
    Menu(kShow);
    // Types 5, 3, 101 and -1 are unknown: each shows kFailure, fetches nothing and leaves the slot
    // as it was.
    for (LPARAM type : {5, 3, 101, -1}) Post(5, type);
    EXPECT_EQ(surface.boxes, Boxes(4, kFailure));
    EXPECT_EQ(link->calls.size(), 1u);
    EXPECT_EQ(Slot(slot::ShowVar), 5);
}

TEST_F(Dispatcher, AsyncDialogListsParamsAndAnswers) {
    // Flags missing from an array print as 0. Type 60 only shows the dialog and sends no
    // SyncAnswer.
    link->Answer(CallId::GetAsyncAddDialog, 1,
                 {kStampTicks, 0x2F, 4, 7, L"Q", L"", L"", Strings{L"p1", L"p2", L"p3"}, Flags{true},
                  Strings{L"Ja", L"Nein"}, Flags{false, true}});
    Post(3, 60);
    EXPECT_EQ(surface.boxes, Boxes{kStamp + L"\nAsyncAddDialog\nHandle:2f Type:4 Number:7\nQ\n\n"
                                            L"\nParams:\np1 1\np2 0\np3 0\nAnswers:\nJa 0\nNein 1"});
    EXPECT_EQ(link->Count(CallId::SyncAnswer), 0u);
}

// --- Type 100: the question dialog -------------------------------------------------------

class Question : public Dispatcher {
protected:
    // Queues a GetSyncAddDialog reply under dialog handle 0x7F01 and posts type 100 for job h. A
    // ret other than 1 makes the fetch fail.
    void Ask(std::int16_t h, Strings answers, int ret = 1) {
        link->Answer(CallId::GetSyncAddDialog, ret,
                     {kStampTicks, 0x7F01, 2, 9, L"Weiter?", L"t2", L"t3", Strings{L"p"}, Flags{},
                      std::move(answers), Flags{}});
        Post(h, 100);
    }
    // The answers sent, as (job handle, dialog handle, answer).
    std::vector<std::array<std::int64_t, 3>> Sent() const {
        std::vector<std::array<std::int64_t, 3>> sent;
        // Each SyncAnswer call is reduced to its job handle, dialog handle and answer index.
        for (const auto& c : link->CallsTo(CallId::SyncAnswer)) sent.push_back({c.Int(0), c.Int(1), c.Int(2)});
        return sent;
    }
};

TEST_F(Question, ThreeAnswersThreeButtons) {
    // End codes 1006, 1005 and 1004 become answers 2, 1 and 0, in that order.
    surface.codes = {1006, 1005, 1004};
    for (int i = 0; i < 3; ++i) Ask(44, {L"Ja", L"Nein", L"Abbruch"});
    ASSERT_EQ(surface.questions.size(), 3u);
    // The question text uses the AsyncAddDialog heading, and its params are not listed.
    EXPECT_EQ(surface.questions[0].text, kStamp + L"\nAsyncAddDialog\nHandle:7f01 Type:2 Number:9\nWeiter?\nt2\nt3");
    EXPECT_EQ(surface.questions[0].captions, (AnswerCaptions{L"Ja", L"Nein", L"Abbruch"}));
    EXPECT_EQ(Sent(), (std::vector<std::array<std::int64_t, 3>>{{44, 0x7F01, 2}, {44, 0x7F01, 1}, {44, 0x7F01, 0}}));
    EXPECT_TRUE(surface.boxes.empty());
}

TEST_F(Question, AtMostThreeCaptionsAndGapsStayEmpty) {
    surface.codes = {1006, 1006};
    // Only the first three answers get captions, and an empty answer keeps an empty caption.
    Ask(1, {L"a", L"b", L"c", L"d", L"e"});
    Ask(2, {L"Ja", L"", L"Nein"});
    EXPECT_EQ(surface.questions[0].captions, (AnswerCaptions{L"a", L"b", L"c"}));
    EXPECT_EQ(surface.questions[1].captions, (AnswerCaptions{L"Ja", L"", L"Nein"}));
    EXPECT_EQ(Sent()[1][2], 2);
}

TEST_F(Question, ClosedWindowAnswersZero) {
    // With no codes queued, the fake returns kClosed, and the console answers 0.
    Ask(3, {});  // no button at all: only the close box ends it
    ASSERT_EQ(surface.questions.size(), 1u);
    EXPECT_EQ(surface.questions[0].captions, (AnswerCaptions{L"", L"", L""}));
    EXPECT_EQ(Sent(), (std::vector<std::array<std::int64_t, 3>>{{3, 0x7F01, 0}}));
}

TEST_F(Question, FailedFetchSendsNoAnswer) {
    // A return of 0 shows kFailure, a return of 2 shows nothing, and neither opens a question or
    // sends an answer.
    Ask(4, {L"Ja"}, 0);
    Ask(5, {L"Ja"}, 2);
    EXPECT_TRUE(surface.questions.empty());
    EXPECT_EQ(surface.boxes, Boxes{kFailure});
    EXPECT_EQ(link->Count(CallId::SyncAnswer), 0u);
}

// --- Nesting ---------------------------------------------------------------------------

// The boxes' nested loops deliver 10,000 notifications while earlier boxes stay open: every
// one is handled, in order, and never more than kMaxOpenBoxes boxes are open at once.
// Past the open-box bound notifications queue; past the queue's bound they are handled
// without a box, and one box at the end says how many. What is shown keeps its order.
TEST_F(Dispatcher, FloodOfNotificationsIsBoundedAndKeepsItsOrder) {
    constexpr int kFlood = 10000;
    int delivered = 0;
    // Every nested box re-enters this lambda. Since delivered is shared, the innermost loop goes
    // on delivering wherever the outer ones stopped.
    surface.onBox = [&](const std::wstring&) {
        while (delivered < kFlood) {
            const int i = delivered++;
            // Every tenth notification is a BOF key and the rest are progress notifications for
            // job i, so each box's text tells which notification it came from.
            if (i % 10 == 9) {
                console->OnBofKey(static_cast<WPARAM>(i));
            } else {
                Post(static_cast<std::int16_t>(i), 400);
            }
        }
    };
    // The outermost box: its nested loop starts the flood.
    console->OnBofKey(0xFFFF);
    EXPECT_EQ(surface.maxOpen, CConsole::kMaxOpenBoxes);
    EXPECT_EQ(surface.open, 0);
    EXPECT_EQ(console->OpenBoxes(), 0);
    EXPECT_EQ(console->QueuedNotifications(), 0u);
    // The outer box is one of the open boxes, so its nested loops can open only kMaxOpenBoxes - 1
    // more. Everything past those and the kMaxQueued queued ones is diverted. If the bounds were 4
    // and 100, that would mean 3 nested, 100 queued and 9897 diverted.
    const std::size_t shownInLoops = CConsole::kMaxOpenBoxes - 1;
    const std::size_t diverted = kFlood - shownInLoops - CConsole::kMaxQueued;
    EXPECT_EQ(console->DivertedNotifications(), diverted);
    // The outer box, the nested ones, the queued ones shown later, and one closing summary box.
    ASSERT_EQ(surface.boxes.size(), 1 + shownInLoops + CConsole::kMaxQueued + 1);
    EXPECT_EQ(surface.boxes[0], L"OnBOFKey: ffff");
    EXPECT_EQ(surface.boxes.back(), Format(L"%u Meldungen ohne Box, nur im Protokoll", static_cast<unsigned>(diverted)));
    int i = 0;
    // The boxes between the first and the summary show notifications 0, 1, 2 and so on without a
    // gap, so the diverted notifications are the latest ones.
    for (std::size_t b = 1; b + 1 < surface.boxes.size(); ++b, ++i) {
        const std::wstring expected = i % 10 == 9 ? Format(L"OnBOFKey: %04x", static_cast<unsigned>(i))
                                                  : Format(L"ProgressInfo Job %d: 0%% ", i);
        ASSERT_EQ(surface.boxes[b], expected) << i;
    }
}

TEST_F(Dispatcher, HeldBackNotificationsWaitForABoxToClose) {
    // Open kMaxOpenBoxes boxes, one inside the other, then deliver one more.
    int depth = 0;
    std::size_t handledWhileFull = 0;
    surface.onBox = [&](const std::wstring&) {
        // Each box opens the next through OnBofKey until kMaxOpenBoxes are open. The innermost box
        // then posts one more notification.
        if (++depth < CConsole::kMaxOpenBoxes) {
            console->OnBofKey(static_cast<WPARAM>(depth));
        } else if (depth == CConsole::kMaxOpenBoxes) {
            const std::size_t before = surface.boxes.size();
            // With every box slot taken, the post queues instead of adding a box.
            Post(12, 400);
            handledWhileFull = surface.boxes.size() - before;
            EXPECT_EQ(console->QueuedNotifications(), 1u);
        }
    };
    console->OnBofKey(0);
    EXPECT_EQ(handledWhileFull, 0u);
    // The queued notification is shown once a box has closed, and the queue ends empty.
    EXPECT_EQ(surface.boxes.back(), L"ProgressInfo Job 12: 0% ");
    EXPECT_EQ(console->QueuedNotifications(), 0u);
}

// --- The hidden commands -----------------------------------------------------------------

TEST_F(Dispatcher, BulkShowIsCappedAtTheTable) {
    // A count of 250 is capped at the show table's 100 entries. The default handles 1 to 100 fill
    // entries 0 to 99.
    surface.SetField(1, L"250");
    surface.SetField(2, L"$AXIS_ACT");
    Menu(kBulkShow);
    const auto sent = link->CallsTo(CallId::ShowVar);
    ASSERT_EQ(sent.size(), 100u);
    EXPECT_EQ(sent[99].Str(0), L"$AXIS_ACT");
    EXPECT_EQ(sent[99].Str(1), L"");
    EXPECT_EQ(console->Slots().showTable[0], 1);
    EXPECT_EQ(console->Slots().showTable[99], 100);

    // A count of zero, a negative count, an empty field and text all send nothing and show
    // nothing.
    for (const wchar_t* n : {L"0", L"-3", L"", L"abc"}) {
        surface.SetField(1, n);
        Menu(kBulkShow);
    }
    EXPECT_EQ(link->Count(CallId::ShowVar), 100u);
    EXPECT_TRUE(surface.boxes.empty());
}

// The second run writes handles 3 and 4 over 1 and 2, so handle 1 then has no owner and is
// aborted.
TEST_F(Dispatcher, BulkShowAgainOrphansTheOverwrittenJobs) {
    surface.SetField(1, L"2");
    link->handles = {1, 2, 3, 4};
    Menu(kBulkShow);
    Menu(kBulkShow);
    Post(1, 0);
    EXPECT_EQ(link->CallsTo(CallId::CmdAbort).at(0).Int(0), 1);
    EXPECT_EQ(surface.boxes, Boxes{kFailure});
}

// The abort test sends SetInfo with fields 1 and 2, pauses for field 3 in ms, then aborts its own
// handle, which stays in the slot.
TEST_F(Dispatcher, AbortTestPausesThenAbortsWhatItStarted) {
    surface.SetField(1, L"$OV_PRO");
    surface.SetField(2, L"i");
    surface.SetField(3, L"250");
    link->handles = {70};
    Menu(kAbortTest);
    ASSERT_EQ(link->calls.size(), 2u);
    EXPECT_EQ(link->calls[0].id, CallId::SetInfo);
    EXPECT_EQ(link->calls[0].Str(0), L"$OV_PRO");
    EXPECT_EQ(link->calls[0].Str(1), L"i");
    EXPECT_EQ(link->calls[1].id, CallId::CmdAbort);
    EXPECT_EQ(link->calls[1].Int(0), 70);
    EXPECT_EQ(surface.pauses, std::vector<unsigned>{250});
    EXPECT_EQ(Slot(slot::AbortTest), 70);
}

TEST_F(Dispatcher, AbortTestPauseIsBoundedToTenSeconds) {
    // Past the 32-bit range the field wraps to 2147483647: still ten seconds, not 24.8 days.
    for (const wchar_t* field : {L"-2147483649", L"99999999", L"10001"}) {
        surface.pauses.clear();
        surface.SetField(3, field);
        Menu(kAbortTest);
        EXPECT_EQ(surface.pauses, std::vector<unsigned>{10000}) << field;
    }
}

// A negative pause becomes 0, and CmdAbort is still sent, with handle 0.
TEST_F(Dispatcher, AbortTestWithANegativePauseAndNoJob) {
    surface.SetField(3, L"-5");
    link->handles = {0};
    Menu(kAbortTest);
    EXPECT_EQ(surface.pauses, std::vector<unsigned>{0});
    ASSERT_EQ(link->Count(CallId::CmdAbort), 1u);
    EXPECT_EQ(link->CallsTo(CallId::CmdAbort)[0].Int(0), 0);
}

// --- A catalogue of the test's own ---------------------------------------------------------

// Two commands share slot 5 (the first row with a result owns it) and one keeps slot 6 as a
// subscription; none of them is in the real catalogue.
std::int16_t ReadFieldOne(CConsole& c) { return c.Link().ShowVar(c.Param(1), L""); }
// The result for rows 101 and 103 below: it fetches ShowVarResult for the handle.
int FirstText(CConsole& c, std::int16_t h, std::wstring& m) { return c.Link().ShowVarResult(h, m); }
// Fills a fixed text and reports success without any link call.
int SecondText(CConsole&, std::int16_t, std::wstring& m) { m = L"second row"; return 1; }
void Hello(CConsole& c) { c.ShowMessage(L"hello"); }

// Rows 101 and 102 share slot 5 and are refused while it is busy. Row 103 keeps slot 6 through its
// results, and row 104 has no slot, only an action.
constexpr CommandRow kOwnRows[] = {
    {RowKind::Item,   101, L"A/&One",   5,       true,  SlotUse::Clear, ReadFieldOne, nullptr, FirstText},
    {RowKind::Item,   102, L"A/&Two",   5,       true,  SlotUse::Clear, ReadFieldOne, nullptr, SecondText},
    {RowKind::Hidden, 103, L"",         6,       false, SlotUse::Keep,  ReadFieldOne, nullptr, SecondText},
    {RowKind::Item,   104, L"A/&Hello", kNoSlot, false, SlotUse::Clear, nullptr,      Hello,   nullptr},
};

class OwnCatalogue : public ::testing::Test, protected test::ConsoleRig {
protected:
    // The rig runs these four rows in place of the real catalogue.
    OwnCatalogue() : test::ConsoleRig(kOwnRows) {}
};

TEST_F(OwnCatalogue, TheConsoleRunsOnlyTheRowsItIsGiven) {
    EXPECT_FALSE(console->Command(kShow));  // a real command, not in this table
    Menu(104);
    EXPECT_EQ(surface.boxes, Boxes{L"hello"});

    surface.SetField(1, L"$A");
    link->handles = {7, 8};
    // Row 102 takes handle 7 into slot 5, so row 101 is refused.
    Menu(102);
    Menu(101);  // same slot, still busy
    EXPECT_EQ(surface.boxes.back(), kBusy);
    link->Answer(CallId::ShowVarResult, 1, {L"first row"});
    Post(7, 0);  // the slot's result row is the first one, whichever command filled it
    EXPECT_EQ(surface.boxes.back(), L"first row");
    EXPECT_EQ(console->Slots().block[5], 0);

    // Row 103 stores handle 8 in slot 6, and each result shows SecondText while the slot keeps its
    // handle.
    Menu(103);
    Post(8, 0);
    Post(8, 0);
    EXPECT_EQ(surface.boxes, (Boxes{L"hello", kBusy, L"first row", L"second row", L"second row"}));
    EXPECT_EQ(console->Slots().block[6], 8);
}

}  // namespace
}  // namespace vantel
