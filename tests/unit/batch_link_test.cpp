// The scripted link's queues and the tracing wrapper, through CPlexa as the console calls them.
#include "script/scripted_link.h"

#include <gtest/gtest.h>

#include "link/trace_link.h"

namespace vantel::link {
namespace {

// Builds a sign-and-magnitude Number; for a negative v the unsigned subtraction wraps back to the
// size, e.g. -3 casts to 2^64-3 and 0 minus that gives 3, which also works for the int64 minimum.
Number Num(std::int64_t v) {
    Number n;
    n.negative = v < 0;
    n.magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return n;
}

// Parses a script's value list, failing the current test with the parser's reason when the text
// does not parse.
std::vector<Value> Values(std::string_view text) {
    const Expected<std::vector<Value>> values = ParseValues(text);
    EXPECT_TRUE(values) << values.Why();
    return *values;
}

// Runs every call through CPlexa, then the tracing wrapper, then the scripted link, so each test
// sees return values, out-values and the trace line of one call together.
class ScriptedLinkTest : public ::testing::Test {
protected:
    ScriptedLinkTest() {
        // The raw pointer is taken before the move, because `scripted` is empty afterwards and
        // results are still queued through it.
        auto scripted = std::make_unique<ScriptedLink>();
        m_scripted = scripted.get();
        m_plexa = std::make_unique<CPlexa>(
            MakeTraceLink(std::move(scripted), [this](std::string_view line) { m_trace.emplace_back(line); }));
    }

    // Queues a result line, turning ret into a Number; a refusal ends the current test with its
    // reason.
    void Queue(CallId call, std::int64_t ret, std::string_view values = "") {
        const Outcome queued = m_scripted->QueueResult(call, Num(ret), Values(values));
        ASSERT_TRUE(queued) << queued.Why();
    }
    // Queues a line that must be refused and returns the reason, so tests can compare its exact
    // wording.
    std::string Refusal(CallId call, std::int64_t ret, std::string_view values = "") {
        const Outcome queued = m_scripted->QueueResult(call, Num(ret), Values(values));
        EXPECT_FALSE(queued);
        return queued.Why();
    }

    ScriptedLink* m_scripted = nullptr;
    std::unique_ptr<CPlexa> m_plexa;
    std::vector<std::string> m_trace;
};

TEST_F(ScriptedLinkTest, RequestsTakeQueuedHandlesThenCount) {
    CPlexa& p = *m_plexa;
    // With nothing queued a request returns the running count, which starts at 1.
    EXPECT_EQ(p.ShowVar(L"a", L""), 1);
    m_scripted->QueueHandle(40);
    m_scripted->QueueHandle(-3);
    m_scripted->QueueHandle(0);
    // Handles are taken in queue order by any request kind, so SetInfo and ShowVar draw from the
    // same queue.
    EXPECT_EQ(p.SetInfo(L"a", L""), 40);
    EXPECT_EQ(p.ShowVar(L"a", L""), -3);
    EXPECT_EQ(p.ShowVar(L"a", L""), 0);
    // Only requests that no handle line answered advance the count.
    EXPECT_EQ(p.ShowVar(L"a", L""), 2);
    // A result line of the request itself comes first and leaves handles and count alone.
    m_scripted->QueueHandle(9);
    Queue(CallId::ShowVar, 0);
    EXPECT_EQ(p.ShowVar(L"a", L""), 0);
    EXPECT_EQ(p.ShowVar(L"a", L""), 9);
    // The count is shared by request kinds: after ShowVar's 1 and 2, SetInfo gets 3.
    EXPECT_EQ(p.SetInfo(L"a", L""), 3);
    // Non-requests never take a handle.
    m_scripted->QueueHandle(50);
    // CmdAbort returns 1 and leaves handle 50 queued for the next request.
    EXPECT_EQ(p.CmdAbort(3), 1);
    EXPECT_EQ(p.ShowVar(L"a", L""), 50);
}

TEST_F(ScriptedLinkTest, EachCallHasItsOwnResultQueue) {
    CPlexa& p = *m_plexa;
    // Two lines for ShowVarResult and one for SetInfoResult; each call takes only from its own
    // queue, in order.
    Queue(CallId::ShowVarResult, 1, R"("first")");
    Queue(CallId::ShowVarResult, 0);
    Queue(CallId::SetInfoResult, 2, R"("info")");
    std::wstring text = L"left over";
    EXPECT_EQ(p.ShowVarResult(1, text), 1);
    EXPECT_EQ(text, L"first");
    EXPECT_EQ(p.SetInfoResult(1, text), 2);
    EXPECT_EQ(text, L"info");
    // A result line without values leaves the out-value empty, as does no line at all.
    text = L"left over";
    EXPECT_EQ(p.ShowVarResult(1, text), 0);
    EXPECT_EQ(text, L"");
    text = L"left over";
    // With its queue empty, ShowVarResult returns 1 and still empties the out-value.
    EXPECT_EQ(p.ShowVarResult(1, text), 1);
    EXPECT_EQ(text, L"");
}

TEST_F(ScriptedLinkTest, ValuesFillOutValuesInDeclarationOrder) {
    // One value per out-parameter in declaration order: the time, handle 0xFFFFFFFF, type 4,
    // number -1, three strings, then four arrays of which only three are given.
    Queue(CallId::GetSyncAddDialog, 1,
          R"(133444736000000000 0xFFFFFFFF 4 -1 "q\n1" "" "drei" ["p"] [true] ["Ja", "Nein", "Weiß nicht"])");
    CFileTime time(5);
    std::uint32_t handle = 9, number = 9;
    EMessageType type = eMsgInfo;
    std::wstring t1 = L"x", t2 = L"x", t3 = L"x";
    StringArray params, answers{L"old"};
    BoolArray paramFlags, answerFlags{true};
    EXPECT_EQ(m_plexa->GetSyncAddDialog(7, time, handle, type, number, t1, t2, t3, params, paramFlags, answers,
                                        answerFlags),
              1);
    EXPECT_EQ(time.GetTime(), 133444736000000000u);
    EXPECT_EQ(handle, 0xFFFFFFFFu);
    EXPECT_EQ(type, eMsgDialog);
    // -1 given for a 32-bit number arrives as 4294967295.
    EXPECT_EQ(number, 4294967295u);
    EXPECT_EQ(t1, L"q\n1");
    EXPECT_EQ(t2, L"");
    EXPECT_EQ(t3, L"drei");
    EXPECT_EQ(params, StringArray{L"p"});
    EXPECT_EQ(paramFlags, BoolArray{true});
    EXPECT_EQ(answers, (StringArray{L"Ja", L"Nein", L"Weiß nicht"}));
    EXPECT_TRUE(answerFlags.empty());  // no value given: emptied

    ASSERT_EQ(m_trace.size(), 1u);
    // The trace line is written after the call, so it shows the filled out-values, with the
    // missing last array as [].
    EXPECT_EQ(m_trace[0],
              "call: GetSyncAddDialog(7, 133444736000000000, 4294967295, 4, 4294967295, \"q\\n1\", \"\", \"drei\", "
              "[\"p\"], [true], [\"Ja\", \"Nein\", \"Weiß nicht\"], []) -> 1");
}

TEST_F(ScriptedLinkTest, ValuesThatDoNotFitTheCallAreRefused) {
    // Each refusal counts out-values from 1 and names the kind expected: 70000 is above 65535 and
    // 0x100000000 is 2^32, so both are out of range.
    EXPECT_EQ(Refusal(CallId::ShowVarResult, 1, "42"), "out-value 1 of ShowVarResult must be a string");
    EXPECT_EQ(Refusal(CallId::ShowVarResult, 1, R"("a" "b")"), "ShowVarResult has 1 out-value, 2 given");
    EXPECT_EQ(Refusal(CallId::CmdAbort, 1, "1"), "CmdAbort has 0 out-values, 1 given");
    EXPECT_EQ(Refusal(CallId::ShowVar, 70000), "ShowVar returns a 16-bit job handle");
    EXPECT_EQ(Refusal(CallId::ShowVarResult, 0x100000000), "ShowVarResult returns a 32-bit number");
    EXPECT_EQ(Refusal(CallId::PHGGet6DMouse, 1, "1 2 70000"), "out-value 3 of PHGGet6DMouse must be a 16-bit number");
    EXPECT_EQ(Refusal(CallId::GetSyncAddDialog, 1, "-1"),
              "out-value 1 of GetSyncAddDialog must be a time stamp (a number of ticks)");
    EXPECT_EQ(Refusal(CallId::GetSyncAddDialog, 1, R"(0 0 0 0 "" "" "" [1])"),
              "out-value 8 of GetSyncAddDialog must be an array of strings");
    EXPECT_EQ(Refusal(CallId::GetSyncAddDialog, 1, R"(0 0 0 0 "" "" "" [] ["x"])"),
              "out-value 9 of GetSyncAddDialog must be an array of true/false");
    // -1 was accepted for a 32-bit number above, but -4294967296 is below its range.
    EXPECT_EQ(Refusal(CallId::GetSyncAddDialog, 1, "0 -4294967296"),
              "out-value 2 of GetSyncAddDialog must be a 32-bit number");

    // A refused line queues nothing.
    std::wstring text = L"x";
    // Nothing was queued by the refused lines, so the calls fall back to 1 and empty or zeroed
    // out-values.
    EXPECT_EQ(m_plexa->ShowVarResult(1, text), 1);
    EXPECT_EQ(text, L"");
    std::int16_t x = 1, y = 1, z = 1, a = 1, b = 1, c = 1;
    EXPECT_EQ(m_plexa->PHGGet6DMouse(1, x, y, z, a, b, c), 1);
    EXPECT_EQ(x, 0);
}

TEST_F(ScriptedLinkTest, TraceShowsInValuesAndSignedness) {
    CPlexa& p = *m_plexa;
    p.Init(L"Vantel", L"", 0xC000, 17, 223, 0xC001);
    // 0xFFFF fills a 16-bit signed out-value and so is traced as -1.
    Queue(CallId::PHGGet6DMouse, 2, "-1 0xFFFF 32767 -32768 0 1");
    std::int16_t x, y, z, a, b, c;
    p.PHGGet6DMouse(-2, x, y, z, a, b, c);
    p.SyncAnswer(3, 0xFFFFFFFF, -1);
    Queue(CallId::ShowVar, -1);
    p.ShowVar(L"tab\there \"quoted\" \\ Ä", L"");
    ASSERT_EQ(m_trace.size(), 4u);
    // Unsigned in-values such as 0xC000 are traced in decimal, 49152.
    EXPECT_EQ(m_trace[0], "call: Init(\"Vantel\", \"\", 49152, 17, 223, 49153) -> 1");
    EXPECT_EQ(m_trace[1], "call: PHGGet6DMouse(-2, -1, -1, 32767, -32768, 0, 1) -> 2");
    EXPECT_EQ(m_trace[2], "call: SyncAnswer(3, 4294967295, -1) -> 1");
    // Strings are traced with C-style escapes for tab, quote and backslash; Ä stays as it is.
    EXPECT_EQ(m_trace[3], "call: ShowVar(\"tab\\there \\\"quoted\\\" \\\\ Ä\", \"\") -> -1");
}

TEST(TraceFormat, ByteAndWordArrays) {
    ByteArray bytes{0, 127, 255};
    DWordArray words{0, 4294967295u};
    ByteArray none;
    // Arrays are formatted as bracketed, comma-separated decimal lists, with [] for an empty one,
    // whichever value the second LinkArg field has.
    EXPECT_EQ(FormatArg(LinkArg{ArgType::ByteArray, true, &bytes}), "[0, 127, 255]");
    EXPECT_EQ(FormatArg(LinkArg{ArgType::DWordArray, false, &words}), "[0, 4294967295]");
    EXPECT_EQ(FormatArg(LinkArg{ArgType::ByteArray, false, &none}), "[]");
}

}  // namespace
}  // namespace vantel::link
