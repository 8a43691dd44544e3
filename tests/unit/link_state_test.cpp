// A controller of the console's own that is not there at start, and one lost with jobs
// running: what the user is told, and what is started again.
#include <gtest/gtest.h>

#include <regex>

#include "remote_console.h"

namespace vantel {
namespace {

#ifdef VANTEL_CONTROLLER_PATH
// Command ids as Command() takes them; the journal records them under the paths Variablen/Show and
// Variablen/SetInfo, as the checks below compare.
constexpr int kShow = 32711, kSetInfo = 32713;

// Collects copies of the journal's entries of one kind, walking it by index from 0 to Size(), so
// the result keeps journal order and back() is the latest entry of that kind.
std::vector<JournalEntry> EntriesOf(const Journal& j, JournalKind kind) {
    std::vector<JournalEntry> found;
    for (std::size_t i = 0; i < j.Size(); ++i) {
        if (JournalEntry e = j.At(i); e.kind == kind) found.push_back(std::move(e));
    }
    return found;
}

// The socket path lies in a fresh temporary folder and is never created, so the first connect
// fails with the system's own error text, which the box quotes as it is.
TEST(LinkState, AControllerMissingAtStartIsSaidInOneBoxAndEachCommandSaysItWasNotStarted) {
    test::TempStores dir;
    const std::string socket = dir.Dir() + "/none.sock";
    test::RemoteConsole rc(socket, true);
    ASSERT_EQ(rc.surface.boxes.size(), 1u);
    EXPECT_EQ(rc.surface.boxes[0], L"Keine Verbindung zum Controller unter unix:" + FromUtf8(socket) +
                                       L": No such file or directory. Vantel versucht es weiter; Befehle werden "
                                       L"bis dahin nicht gestartet.");
    EXPECT_FALSE(rc.console->LinkConnected());

    rc.surface.SetField(1, L"$OV_PRO");
    rc.console->Command(kShow);
    rc.Until([] { return true; });  // the link's retries say nothing new
    EXPECT_EQ(rc.surface.boxes.size(), 1u) << "one box, however often it tries";
    // The Show command typed while unlinked gets exactly one NotStarted entry, carrying the reason
    // and the command's menu path.
    const auto notStarted = EntriesOf(rc.console->GetJournal(), JournalKind::NotStarted);
    ASSERT_EQ(notStarted.size(), 1u);
    EXPECT_EQ(notStarted[0].text, L"nicht gestartet: keine Verbindung");
    EXPECT_EQ(notStarted[0].path, L"Variablen/Show");
}

// The standing job (Set&Info) and a job that would have ended (Show) both run when the
// controller dies; the user has typed other values since.
struct Loss {
    test::Controller controller{60'000};  // nothing finishes by itself
    // Members are built in declaration order, so the controller exists and listens before the
    // console connects to its socket, and it is destroyed after the console.
    test::RemoteConsole rc{controller.Socket(), true};

    // Both jobs start with $OV_PRO in field 1, and the field is then changed to $MODE_OP, so a
    // restart that read the field instead of the job's own values would show up; the console must
    // see both jobs aborted before the controller comes back, and a failed ASSERT here ends only
    // this helper, not the calling test.
    void StartJobsAndLoseThem() {
        rc.surface.SetField(1, L"$OV_PRO");
        rc.console->Command(kSetInfo);
        rc.console->Command(kShow);
        rc.surface.SetField(1, L"$MODE_OP");
        controller.Kill();
        ASSERT_TRUE(rc.Until([&] { return rc.console->PendingJobs().empty(); })) << "aborted";
        controller.Start();
        ASSERT_TRUE(rc.Until([&] { return rc.console->LinkConnected(); }));
    }
    // Each Command entry for SetInfo adds the bool as 0 or 1: one for the first start, two once it
    // has been started again.
    std::size_t SetInfoCommands() const {
        std::size_t n = 0;
        for (const JournalEntry& e : EntriesOf(rc.console->GetJournal(), JournalKind::Command)) {
            n += e.path == L"Variablen/SetInfo";
        }
        return n;
    }
};

// The scripted answer is set before the loss, since the question is asked while
// StartJobsAndLoseThem waits for the reconnect; the checks below show this answer restarts
// SetInfo.
TEST(LinkState, ALostLinkIsSummedUpOnceBackAndTheStandingJobRestartsWithTheValuesItHad) {
    Loss loss;
    test::RemoteConsole& rc = loss.rc;
    rc.surface.codes = {kAnswerLeft};
    loss.StartJobsAndLoseThem();

    // One abort box per running job, so two, still shown besides the summary question.
    EXPECT_EQ(std::count(rc.surface.boxes.begin(), rc.surface.boxes.end(), L"Cmd Abort"), 2) << "the aborts stay";
    ASSERT_EQ(rc.surface.questions.size(), 1u);
    EXPECT_TRUE(std::regex_match(rc.surface.questions[0].text,
                                 std::wregex(LR"(Verbindung um \d\d:\d\d:\d\d verloren, 2 Aufträge beendet: )"
                                             LR"(Variablen/SetInfo, Variablen/Show\. Neu starten\?)")))
        << ToUtf8(rc.surface.questions[0].text);
    ASSERT_EQ(loss.SetInfoCommands(), 2u);
    const auto commands = EntriesOf(rc.console->GetJournal(), JournalKind::Command);
    // The restarted command's first parameter is the $OV_PRO it was first started with, although
    // field 1 holds $MODE_OP by now.
    EXPECT_EQ(commands.back().params.at(0), L"$OV_PRO") << "its own value, not the field's";
    EXPECT_EQ(EntriesOf(rc.console->GetJournal(), JournalKind::Link).back().text, L"Neu gestartet: Variablen/SetInfo");
    EXPECT_NE(rc.console->Slots().block[slot::SetInfo], 0);
}

// Journal-only is switched on before the jobs start, so the loss summary goes to the journal as an
// entry marked not shown, no box or question appears, and with no question answered SetInfo is
// counted once.
TEST(LinkState, WithMessagesInTheJournalOnlyTheLossIsNotedThereAndNothingRestarts) {
    Loss loss;
    test::RemoteConsole& rc = loss.rc;
    rc.console->SetJournalOnly(true);
    loss.StartJobsAndLoseThem();

    EXPECT_TRUE(rc.surface.questions.empty());
    EXPECT_TRUE(rc.surface.boxes.empty());
    const JournalEntry summary = EntriesOf(rc.console->GetJournal(), JournalKind::Box).back();
    EXPECT_FALSE(summary.shown);
    EXPECT_NE(summary.text.find(L"2 Aufträge beendet"), std::wstring::npos) << ToUtf8(summary.text);
    EXPECT_EQ(loss.SetInfoCommands(), 1u);
}
#endif

}  // namespace
}  // namespace vantel
