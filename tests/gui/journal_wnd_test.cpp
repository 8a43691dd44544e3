// The journal window, the window menu's two journal items, the status line and the session's
// journal file, on real windows. Keys are pressed through the X server by xdotool, from a
// process of its own, so that they also reach a popup menu's loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>
#include <wx/choice.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "scoped_env.h"
#include "dialog/journal_list.h"
#include "dialog/journal_wnd.h"
#include "dialog/modal_dialog.h"
#include "dialog/my_combo.h"
#include "dialog/quest_dlg.h"
#include "dialog/vantel_dlg.h"
#include "fakes.h"
#include "gui_util.h"
#include "jobs/journal_format.h"
#include "jobs/messages.h"
#include "platform/winmsg.h"

namespace vantel {
namespace {

using link::CallId;

// Ids of the console's menu commands, passed to Console().Command through Run.
constexpr int kShow = 32711;    // "&Variablen/S&how"
constexpr int kDPShow = 32812;  // "&Variablen/DataPath &Show"
constexpr int kSet = 32712;     // "&Variablen/Se&t"
// Column indices in the journal window's list control, read through Cell.
enum { kKindColumn = 2, kPathColumn = 3, kHandleColumn = 4 };

// Runs xdotool through the shell as a separate process. An ASSERT in a void helper returns only
// from the helper, but the failure, with the arguments, still marks the test as failed.
void XdoTool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// Picks a window menu item by its mnemonic while the popup runs its own loop.
void ChooseFromWindowMenu(CVantelDlg& dlg, char mnemonic) {
    // ShowWindowMenu blocks inside the popup's own loop, so the key press has to come from timers
    // that fire inside that loop. press sends the key once the menu is up, and giveUp sends Escape
    // if the menu is still open after 5 s.
    wxTimer press, giveUp;
    press.Bind(wxEVT_TIMER, [mnemonic](wxTimerEvent&) { XdoTool(std::string("key ") + mnemonic); });
    giveUp.Bind(wxEVT_TIMER, [](wxTimerEvent&) { XdoTool("key Escape"); });
    press.StartOnce(300);
    giveUp.StartOnce(5000);  // a key that went astray fails the test instead of hanging it
    dlg.ShowWindowMenu();
    // Both timers stop once the menu has closed, so a late Escape cannot land in whatever window
    // takes the focus next.
    press.Stop();
    giveUp.Stop();
}

// Every message box is counted and answered at once instead of being shown.
class BoxCounter : public wxModalDialogHook {
public:
    // While registered, the hook is called before every wxDialog's ShowModal. Unregistering in the
    // destructor gives later code real dialogs again.
    BoxCounter() { Register(); }
    ~BoxCounter() override { Unregister(); }
    int boxes = 0;

protected:
    // Returning a value other than wxID_NONE makes ShowModal return it without showing the dialog,
    // so each box counts once and is answered with OK.
    int Enter(wxDialog*) override {
        ++boxes;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Each test starts with fresh temporary stores, the registry pair "Plexa.Vantel" and a main dialog
// over a FakeLink. A test calls Make again to mimic a restart that keeps the same stores.
class JournalWindow : public ::testing::Test {
protected:
    JournalWindow() { Make(); }

    // The old dialog goes first, so only one exists at a time. link is a raw pointer into the fake
    // that the dialog owns, and it is valid only until the next Make or reset.
    void Make() {
        dlg.reset();
        auto owned = std::make_unique<test::FakeLink>();
        link = owned.get();
        dlg = std::make_unique<CVantelDlg>(app, std::move(owned));
    }

    void RunModal(std::function<void()> body) { test::RunModal(*dlg, std::move(body)); }

    // Runs a command whose request gets handle h.
    void Run(int id, std::int16_t h, const std::wstring& field1) {
        dlg->FieldControl(1).SetValue(field1);
        link->handles.push_back(h);
        ASSERT_TRUE(dlg->Console().Command(id));
    }

    // EXPECT rather than ASSERT, because a function that returns a reference cannot use ASSERT. A
    // window that never shows still fails the test and is still returned.
    CJournalWnd& OpenWindow() {
        dlg->ShowJournalWindow();
        CJournalWnd& wnd = *dlg->JournalWindow();
        EXPECT_TRUE(test::PumpUntil([&] { return wnd.IsShownOnScreen(); }));
        return wnd;
    }

    long Rows() { return dlg->JournalWindow()->List()->GetItemCount(); }
    // Holds only while no filter is set and the window has taken in every journal entry.
    bool ShowsAll() { return Rows() == static_cast<long>(dlg->Console().GetJournal().Size()); }
    wxString Cell(long row, int column) { return dlg->JournalWindow()->List()->GetItemText(row, column); }
    wxString Status(int field) { return test::StatusShown(*dlg, field); }

    // Members are built in the order declared, so the stores exist before app and the dialog, and
    // the dialog is destroyed first.
    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    test::FakeLink* link = nullptr;
    std::unique_ptr<CVantelDlg> dlg;
};

// The pending jobs' list follows the console; "Abbrechen" aborts the selected job, which
// stays selected while the list is rebuilt around it.
TEST_F(JournalWindow, PendingJobsAreListedAndTheSelectedOneIsAborted) {
    RunModal([&] {
        CJournalWnd& wnd = OpenWindow();
        wxDataViewListCtrl& jobs = *wnd.JobList();
        // The first job gets handle 7, and the second column of the list shows that handle.
        Run(kShow, 7, L"$OV_PRO");
        ASSERT_TRUE(test::PumpUntil([&] { return jobs.GetItemCount() == 1; }));
        EXPECT_EQ(jobs.GetTextValue(0, 0), L"Variablen/Show");
        EXPECT_EQ(jobs.GetTextValue(0, 1), L"7");
        // Nothing is selected yet, so the abort button is disabled.
        EXPECT_FALSE(wnd.AbortButton()->IsEnabled());
        jobs.SelectRow(0);
        dlg->Console().Command(32712);  // "Variablen" > "Set": a second job, listed before or after
        // The rebuild after the second job must keep the selection, which keeps the button
        // enabled.
        ASSERT_TRUE(test::PumpUntil([&] { return jobs.GetItemCount() == 2 && wnd.AbortButton()->IsEnabled(); }));
        ASSERT_NE(jobs.GetSelectedRow(), wxNOT_FOUND);
        // Whichever row the first job now sits in, the selection follows it by handle, not by
        // position.
        EXPECT_EQ(jobs.GetTextValue(static_cast<unsigned>(jobs.GetSelectedRow()), 1), L"7");
        // The click is sent straight to the button as a wxEVT_BUTTON, with the button as its
        // source, so no mouse is needed.
        wxCommandEvent click(wxEVT_BUTTON, wnd.AbortButton()->GetId());
        click.SetEventObject(wnd.AbortButton());
        wnd.AbortButton()->ProcessWindowEvent(click);
        // The fake records each call, and the abort carries the selected job's handle as its first
        // integer.
        const auto aborts = link->CallsTo(link::CallId::CmdAbort);
        ASSERT_EQ(aborts.size(), 1u);
        EXPECT_EQ(aborts[0].Int(0), 7);
    });
}

TEST_F(JournalWindow, CtrlJOpensItAndItShowsCommandsAsTheyRun) {
    RunModal([&] {
        // The command runs before the journal window exists, so its entry must be in the first
        // fill of the list.
        Run(kShow, 7, L"$OV_PRO");
        dlg->Raise();
        // The key needs the main dialog active with a plain field focused for Ctrl+J to reach its
        // accelerator.
        dlg->FieldControl(2).SetFocus();
        test::Pump();
        XdoTool("key ctrl+j");
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->JournalWindow() != nullptr; }));
        CJournalWnd& wnd = *dlg->JournalWindow();
        ASSERT_TRUE(test::PumpUntil([&] { return wnd.IsShownOnScreen() && ShowsAll(); }));
        bool request = false;
        // The request row can sit anywhere among the entries the command produced, so every row is
        // scanned.
        for (long row = 0; row < Rows(); ++row) {
            request = request || (Cell(row, kKindColumn) == L"Auftrag" && Cell(row, kPathColumn) == L"Variablen/Show" &&
                                  Cell(row, kHandleColumn) == L"7");
        }
        EXPECT_TRUE(request);

        // A command run while it is open arrives with the next batch, as the newest row.
        Run(kDPShow, 8, L"$OV_JOG");
        ASSERT_TRUE(test::PumpUntil([&] { return ShowsAll(); }));
        // New entries are appended, so the last row is the newest.
        EXPECT_EQ(Cell(Rows() - 1, kPathColumn), L"Variablen/DataPath Show");
        EXPECT_EQ(Cell(Rows() - 1, kHandleColumn), L"8");

        // Ctrl+C in the list copies the selected entries as text lines.
        wxListCtrl& list = *wnd.List();
        // The two newest rows are selected; copying gives them in list order, each line ending in
        // a newline.
        list.SetItemState(Rows() - 2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list.SetItemState(Rows() - 1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wnd.Raise();
        list.SetFocus();
        test::Pump();
        XdoTool("key ctrl+c");
        const std::string expected = ToTextLine(*wnd.EntryOfRow(Rows() - 2)) + "\n" +
                                     ToTextLine(*wnd.EntryOfRow(Rows() - 1)) + "\n";
        wxString copied;
        EXPECT_TRUE(test::PumpUntil([&] {
            // The locker opens the clipboard for this round only, and !! checks that it opened.
            // copied keeps its last value for the failure message.
            wxClipboardLocker clipboard;
            wxTextDataObject text;
            if (!!clipboard && wxTheClipboard->GetData(text)) copied = text.GetText();
            return copied == wxString::FromUTF8(expected);
        })) << copied;
    });
}

TEST_F(JournalWindow, WindowMenuOpensItWhereItWasLeftIfThatIsOnAScreen) {
    // The place the window is moved to, which a later start must restore.
    const wxRect left(40, 60, 720, 430);
    RunModal([&] {
        // p is the journal item's mnemonic in the window menu.
        ChooseFromWindowMenu(*dlg, 'p');
        ASSERT_NE(dlg->JournalWindow(), nullptr);
        CJournalWnd& wnd = *dlg->JournalWindow();
        ASSERT_TRUE(test::PumpUntil([&] { return wnd.IsShownOnScreen(); }));
        wnd.SetSize(left);
        // The window manager applies a move asynchronously, so the test waits for it.
        ASSERT_TRUE(test::PumpUntil([&] { return wnd.GetRect() == left; }));
        // Closing only hides the window: the same object is still queried afterwards.
        wnd.Close();
        EXPECT_FALSE(wnd.IsShown());
    });
    // A fresh dialog over the same stores reads the place the closed window left.
    Make();
    RunModal([&] {
        CJournalWnd& wnd = OpenWindow();
        EXPECT_TRUE(test::PumpUntil([&] { return wnd.GetRect() == left; }));
    });
    // A place on a screen that is gone.
    CRegPair place(app, L"Journal", false);
    // Only X is overwritten; the other saved values stay as the first run left them.
    ASSERT_TRUE(place.SetValue(L"X", L"9000"));
    Make();
    RunModal([&] {
        CJournalWnd& wnd = OpenWindow();
        test::Pump();
        // A point 40 px right and 10 px down from the top-left, inside the title bar, must lie on
        // some display, so the window can still be grabbed.
        EXPECT_NE(wxDisplay::GetFromPoint(wnd.GetRect().GetTopLeft() + wxPoint(40, 10)), wxNOT_FOUND);
    });
    // A place saved on a larger screen, its title bar still on this one: all of it comes onto it.
    const wxRect area = wxDisplay(0u).GetClientArea();
    // For a 1920x1040 area at 0,0 this saves X 1619, Y 839, W 2120 and H 1140. The window is wider
    // and taller than the area, so it must shrink as well as move for the check below to hold.
    ASSERT_TRUE(place.SetValue(L"X", std::to_wstring(area.GetRight() - 300)) &&
                place.SetValue(L"Y", std::to_wstring(area.GetBottom() - 200)) &&
                place.SetValue(L"W", std::to_wstring(area.width + 200)) &&
                place.SetValue(L"H", std::to_wstring(area.height + 100)));
    Make();
    RunModal([&] {
        CJournalWnd& wnd = OpenWindow();
        test::Pump();
        EXPECT_TRUE(area.Contains(wnd.GetRect())) << wnd.GetRect().x << "," << wnd.GetRect().y << " "
                                                  << wnd.GetRect().width << "x" << wnd.GetRect().height;
    });
}

TEST_F(JournalWindow, FilterNarrowsTheListAndDroppedEntriesLeaveIt) {
    RunModal([&] {
        Run(kShow, 1, L"Zielpunkt_Äpfel");
        Run(kDPShow, 2, L"$OV_PRO");
        CJournalWnd& wnd = OpenWindow();
        const long all = Rows();

        // Text: path, text or call, whatever the letter case.
        wnd.FilterField()->SetValue(L"zielpunkt_äPFEL");
        // Matching ignores letter case beyond ASCII too: äPFEL finds Äpfel.
        ASSERT_EQ(Rows(), 1);
        EXPECT_EQ(Cell(0, kHandleColumn), L"1");
        // all was counted before the filter, so the label gives the share that is shown out of
        // every entry.
        EXPECT_EQ(wnd.CountLabel()->GetLabel(), wxString::Format(L"1 von %ld Einträgen", all));

        // Kind.
        wnd.FilterField()->SetValue(L"");
        // SetStringSelection sends no event, so a wxEVT_CHOICE with the new selection is built and
        // handled directly.
        wnd.KindChoice()->SetStringSelection(L"Auftrag");
        wxCommandEvent chosen(wxEVT_CHOICE, wnd.KindChoice()->GetId());
        chosen.SetInt(wnd.KindChoice()->GetSelection());
        wnd.KindChoice()->HandleWindowEvent(chosen);
        // Both commands were requests, so two rows are left.
        EXPECT_EQ(Rows(), 2);

        // Past the journal's bound its oldest entries are dropped, and so are their rows.
        Journal& journal = dlg->Console().GetJournal();
        // maxEntries fillers of another kind push out every older entry, so no request is left to
        // match.
        for (std::size_t i = 0; i < journal.GetLimits().maxEntries; ++i) {
            JournalEntry e;
            e.kind = JournalKind::Direct;
            e.text = L"filler";
            journal.Add(std::move(e));
        }
        // The window's refresh is applied at once instead of waiting for its own timing.
        wnd.FlushRefresh();
        EXPECT_EQ(Rows(), 0);
        // Selection 0 drops the kind filter; the same event object is reused with its int reset.
        wnd.KindChoice()->SetSelection(0);
        chosen.SetInt(0);
        wnd.KindChoice()->HandleWindowEvent(chosen);
        // The journal is full, so every one of its maxEntries entries has a row, oldest first.
        ASSERT_EQ(Rows(), static_cast<long>(journal.GetLimits().maxEntries));
        EXPECT_EQ(wnd.EntryOfRow(0)->seq, journal.FirstSeq());
        EXPECT_EQ(wnd.EntryOfRow(Rows() - 1)->seq, journal.LastSeq());
    });
}

TEST_F(JournalWindow, ExportWritesParseableJsonLines) {
    RunModal([&] {
        // Quotes, CR LF and umlauts make each line need escaping to stay a single valid JSON line.
        Run(kShow, 1, L"Ätschi \"Bätsch\"\r\nFehler!");
        Run(kDPShow, 2, L"$OV_PRO");
        CJournalWnd& wnd = OpenWindow();
        wnd.FilterField()->SetValue(L"ätschi");
        ASSERT_GT(Rows(), 0);

        const std::string path = stores.Dir() + "/export.jsonl";
        // The same file is written twice: once with only the rows the filter shows, then with the
        // whole journal.
        for (const bool filtered : {true, false}) {
            const Outcome exported = wnd.Export(path, ExportFormat::JsonLines, filtered);
            ASSERT_TRUE(exported) << exported.Why();
            std::ifstream in(path);
            std::vector<nlohmann::json> lines;
            // parse throws on a line that is not a whole JSON value, which fails the test.
            for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
            const long expected = filtered ? Rows() : static_cast<long>(dlg->Console().GetJournal().Size());
            ASSERT_EQ(static_cast<long>(lines.size()), expected) << filtered;
            // Order is checked only for the filtered export, whose lines must follow the list's
            // rows by seq.
            for (std::size_t i = 0; filtered && i < lines.size(); ++i) {
                EXPECT_EQ(lines[i]["seq"].get<std::uint64_t>(), wnd.EntryOfRow(static_cast<long>(i))->seq);
            }
        }

        // Writing into a folder that does not exist must fail, with a reason that names the path.
        const Outcome nowhere = wnd.Export(stores.Dir() + "/no such folder/x.jsonl", ExportFormat::Csv, false);
        EXPECT_FALSE(nowhere);
        EXPECT_NE(nowhere.Why().find("no such folder"), std::string::npos) << nowhere.Why();
    });
}

// The console's own box holds the main window; the journal window still takes input.
TEST_F(JournalWindow, StaysUsableWhileABoxHoldsTheMainWindow) {
    // Both flags are set inside the box's loop and checked after the dialog's loop has ended.
    bool typed = false;
    bool mainBlocked = false;
    RunModal([&] {
        CJournalWnd& wnd = OpenWindow();
        // Runs inside the box's own loop.
        dlg->CallAfter([&] {
            test::Pump();
            // Exactly one modal dialog is open: the box that ShowMessage opened.
            ASSERT_EQ(CModalDialog::OpenCount(), 1);
            mainBlocked = !dlg->FieldControl(1).IsEnabled();
            EXPECT_TRUE(wnd.IsEnabled());
            wnd.Raise();
            wnd.FilterField()->SetFocus();
            test::Pump();
            XdoTool("type --delay 10 request");
            typed = test::PumpUntil([&] { return wnd.FilterField()->GetValue() == L"request"; });
            // A question dialog, which has no parent, belongs to the main window even now.
            CQuestDlg question(nullptr);
            EXPECT_NE(question.GetParentForModalDialog(), &wnd);
            // Ending the box lets ShowMessage return, and with it the body, which then closes the
            // dialog.
            CModalDialog::EndAll(wxID_OK);
        });
        // ShowMessage blocks in the box's loop, which is where the CallAfter queued above runs.
        dlg->Console().ShowMessage(L"100");
    });
    EXPECT_TRUE(mainBlocked);
    EXPECT_TRUE(typed);
}

// The box stays as it was; the status line says why the job failed.
TEST_F(JournalWindow, AFailedJobsReasonStandsInTheStatusLine) {
    BoxCounter counter;
    RunModal([&] {
        // The failure reason the fake gives for the job with handle 8.
        link->reasons[8] = L"$OV_PRO: 150 is outside 0..100";
        link->Answer(CallId::SetVarResult, 0);
        Run(kSet, 8, L"$OV_PRO");
        // The job's handle travels in wParam of the posted WM_PLEXA, which the dialog handles from
        // its queue.
        PostMessageW(dlg->Handle(), WM_PLEXA, 8, 0);
        EXPECT_TRUE(test::PumpUntil([&] {
            // Only the start is fixed: path, arrow, "Fehler", the reason, then a comma before the
            // rest of the line.
            return Status(2).StartsWith(L"Variablen/Set \u2192 Fehler: $OV_PRO: 150 is outside 0..100, ");
        })) << Status(2);
        EXPECT_EQ(counter.boxes, 1);
        const Journal& journal = dlg->Console().GetJournal();
        // The box is journaled too, as the newest entry.
        const JournalEntry& box = journal.At(journal.Size() - 1);
        ASSERT_EQ(box.kind, JournalKind::Box);
        EXPECT_EQ(CellText(box, kTextColumn), L"\u00c4tschi B\u00e4tsch: \u2014 Fehler: $OV_PRO: 150 is outside 0..100");
    });
}

TEST_F(JournalWindow, OptionSendsBoxesToTheJournalOnlyAndIsKept) {
    BoxCounter counter;
    // Queues the answer for the show call, runs it with handle h, runs whilePending while the job
    // is still open, then posts its completion.
    const auto showResult = [&](std::int16_t h, const std::function<void()>& whilePending = {}) {
        link->Answer(CallId::ShowVarResult, 1, {std::wstring(L"100")});
        Run(kShow, h, L"$OV_PRO");
        if (whilePending) whilePending();
        PostMessageW(dlg->Handle(), WM_PLEXA, static_cast<WPARAM>(h), 0);
        // Handled once the slot is free again.
        return test::PumpUntil([&] { return dlg->Console().PendingJobs().empty(); });
    };
    RunModal([&] {
        EXPECT_FALSE(dlg->Console().JournalOnly());
        // The status line tells what is pending, then the outcome.
        ASSERT_TRUE(showResult(5, [&] { EXPECT_TRUE(test::PumpUntil([&] { return Status(1) == L"1 ausstehend"; })); }));
        EXPECT_EQ(counter.boxes, 1);
        EXPECT_TRUE(test::PumpUntil([&] { return Status(1) == L"0 ausstehend" && !Status(2).empty(); }));
        EXPECT_TRUE(Status(2).StartsWith(L"Variablen/Show \u2192 100, ")) << Status(2);

        // m toggles the journal-only option in the window menu.
        ChooseFromWindowMenu(*dlg, 'm');
        EXPECT_TRUE(dlg->Console().JournalOnly());
        ASSERT_TRUE(showResult(6));
        // The count stays at one: with the option on, the result goes to the journal and no box
        // opens.
        EXPECT_EQ(counter.boxes, 1);
    });
    // The restarted dialog reads the option back from the same stores.
    Make();
    RunModal([&] {
        EXPECT_TRUE(dlg->Console().JournalOnly());
        ASSERT_TRUE(showResult(7));
        EXPECT_EQ(counter.boxes, 1);
        ChooseFromWindowMenu(*dlg, 'm');
        EXPECT_FALSE(dlg->Console().JournalOnly());
    });
}

TEST_F(JournalWindow, SessionFileHoldsEveryEntry) {
    // With VANTEL_JOURNAL unset and XDG_STATE_HOME pointing at the temporary folder, the session
    // file lands under its vantel/journal folder.
    test::ScopedEnv journal("VANTEL_JOURNAL", nullptr);
    test::ScopedEnv state("XDG_STATE_HOME", stores.Dir().c_str());
    // The fixture's first dialog was built before these variables were set, so a new one is made
    // that sees them.
    Make();
    std::size_t entries = 0;
    RunModal([&] {
        Run(kShow, 3, L"$OV_PRO");
        entries = dlg->Console().GetJournal().Size();
    });
    dlg.reset();
    std::vector<std::filesystem::path> files;
    for (const auto& f : std::filesystem::directory_iterator(stores.Dir() + "/vantel/journal")) files.push_back(f);
    // A single session produces a single file.
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0]);
    std::size_t lines = 0;
    bool request = false;
    for (std::string line; std::getline(in, line); ++lines) {
        const auto j = nlohmann::json::parse(line);
        request = request || (j["kind"] == "request" && j["path"] == "Variablen/Show" && j["handle"] == 3);
    }
    // At least as many lines as entries counted inside the loop; further lines do not fail the
    // check.
    EXPECT_GE(lines, entries);
    EXPECT_TRUE(request);
}

}  // namespace
}  // namespace vantel
