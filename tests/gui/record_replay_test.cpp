// Recording the user's actions as a script and replaying scripts in the dialog. The
// recording is made by real input through the X server and replayed by vantel-batch.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "scoped_env.h"
#include "dialog/layout.h"
#include "dialog/message_box.h"
#include "dialog/modal_dialog.h"
#include "dialog/my_combo.h"
#include "dialog/quest_dlg.h"
#include "dialog/vantel_dlg.h"
#include "gui_util.h"
#include "jobs/history.h"
#include "sim/embedded.h"
#include "link/script_value.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/winmsg.h"
#include "temp_stores.h"
#include "x_input.h"

namespace vantel {
namespace {

using Lines = std::vector<std::string>;

constexpr int kT1 = 1041;  // panel button "#T1" of $MODE_OP

// Answers every box and question as a user does, with a click on a button: OK, and the
// question's button `answer`. The timer runs in the loops the boxes open. A click that a
// closing menu's grab took is made again.
class Clicker {
public:
    explicit Clicker(int answer) : m_answer(answer) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_timer.Start(50);
    }

private:
    void Tick() {
        CModalDialog* top = CModalDialog::Innermost();
        if (top == nullptr) {
            m_clicked.clear();
            return;
        }
        if (!top->IsShownOnScreen() || (m_clicked.contains(top) && ++m_clicked[top] % 20 != 0)) return;
        wxWindow* button = nullptr;
        if (auto* box = dynamic_cast<CMessageBox*>(top)) button = box->OkButton();
        if (auto* question = dynamic_cast<CQuestDlg*>(top)) button = question->Button(m_answer);
        if (button == nullptr || !button->IsShownOnScreen()) return;
        m_clicked.emplace(top, 0);
        // Not ClickAt: its --sync waits for a move, and the boxes open where the last one was.
        const wxPoint at = button->GetScreenRect().GetPosition() + button->GetSize() / 2;
        test::XDoTool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    }

    int m_answer;
    wxTimer m_timer;
    std::map<CModalDialog*, int> m_clicked;  // the ticks since the click
};

class ScriptTest : public ::testing::Test {
protected:
    ScriptTest() {
        CRegPair history(app, HistoryPairName(1), false);
        EXPECT_TRUE(history.SetValue(L"0", L"$MODE_OP"));
        EXPECT_TRUE(history.SetValue(L"1", L"$OV_PRO"));
        dlg = std::make_unique<CVantelDlg>(app, link::MakeEmbeddedLink(0));
    }

    void RunModal(std::function<void()> body) { test::RunModal(*dlg, std::move(body), true); }

    std::string Path(const std::string& name) const { return stores.Dir() + "/" + name; }
    void WriteScript(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }
    static Lines ReadLines(const std::string& path) {
        std::ifstream in(path);
        Lines lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::wstring WindowMenuLabel(int index) const {
        const auto menu = dlg->MakeWindowMenu();
        return menu->FindItemByPosition(index)->GetItemLabel().ToStdWstring();
    }
    bool Idle() const {
        return CModalDialog::OpenCount() == 0 && dlg->Console().Link().Backend().JobsInFlight() == 0;
    }
    bool AllSettled() { return test::PumpUntil([this] { return Idle(); }, 1000) && (test::Pump(), Idle()); }

    // What the journal saw between two of its script notes, as vantel-batch prints it.
    Lines Outcomes(const std::wstring& from, const std::wstring& to) const {
        const Journal& journal = dlg->Console().GetJournal();
        Lines out;
        bool inside = false;
        for (std::size_t i = 0; i < journal.Size(); ++i) {
            const JournalEntry& e = journal.At(i);
            if (e.kind == JournalKind::Script) {
                if (e.text.starts_with(from)) inside = true;
                if (e.text.starts_with(to)) inside = false;
            }
            if (!inside) continue;
            if (e.kind == JournalKind::Box || e.kind == JournalKind::Busy) out.push_back("box: " + link::EscapeText(e.text));
            if (e.kind == JournalKind::Question) {
                out.push_back("question: " + link::EscapeText(e.text));
                out.push_back("buttons: " + link::EscapeText(e.buttons.at(0)) + "|" + link::EscapeText(e.buttons.at(1)) +
                              "|" + link::EscapeText(e.buttons.at(2)));
            }
            if (e.kind == JournalKind::Answer) out.push_back("answer: " + std::to_string(*e.answer));
        }
        return out;
    }
    // vantel-batch's lines for a script, standard error too, with a registry of its own.
    Lines RunBatch(const std::string& args) const {
        const std::string command = "VANTEL_SIM_LATENCY_MS=0 VANTEL_SIM_CLOCK_MS=0 VANTEL_REGISTRY=" + Path("batch.db") +
                                    " VANTEL_MACHINE_REGISTRY=" + Path("batch-machine.db") + " " VANTEL_BATCH_PATH " " +
                                    args + " 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (pipe == nullptr) return {};
        Lines batch;
        std::string line;
        for (int c; (c = std::fgetc(pipe)) != EOF;) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            batch.push_back(line);
            line.clear();
        }
        EXPECT_EQ(pclose(pipe), 0);
        return batch;
    }
    std::optional<JournalEntry> LastScriptNote() const {
        const Journal& journal = dlg->Console().GetJournal();
        for (std::size_t i = journal.Size(); i-- > 0;) {
            if (journal.At(i).kind == JournalKind::Script) return journal.At(i);
        }
        return std::nullopt;
    }

    test::TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    // Deterministic time stamps in the texts, as the recording's header asks of vantel-batch.
    test::ScopedEnv latency{"VANTEL_SIM_LATENCY_MS", "0"};
    test::ScopedEnv clock{"VANTEL_SIM_CLOCK_MS", "0"};
    std::unique_ptr<CVantelDlg> dlg;
};

// Keys go to the field with the focus; the toolkit's menus open with their mnemonics.
bool ClickInto(wxWindow& w) {
    const wxRect r = w.GetScreenRect();
    return test::ClickAt({r.x + r.width / 4, r.y + r.height / 2});
}
bool ChooseFromMenuBar(char menu, char item) {
    return test::XDoTool(std::string("key alt+") + menu) &&
           test::PumpUntil([] { return test::OpenPopup().has_value(); }) &&
           test::XDoTool(std::string("key ") + item);
}

TEST_F(ScriptTest, ARecordingByRealInputReplaysThroughVantelBatchWithTheSameOutcomes) {
    const std::string script = Path("recorded.vbs");
    Clicker clicker(1);  // the question's middle button
    std::wstring picked;
    RunModal([&] {
        CMyComboBox& field = dlg->FieldControl(1);
        ASSERT_TRUE(dlg->StartRecording(script));
        EXPECT_EQ(WindowMenuLabel(10), L"&Aufzeichnung beenden");
        EXPECT_NE(dlg->ScriptStatus().find(L"Aufzeichnung"), std::wstring::npos);

        // Typed into a field, then a menu command reads it.
        ASSERT_TRUE(ClickInto(field));
        ASSERT_TRUE(test::PumpUntil([&] { return field.HasFocus(); }));
        ASSERT_TRUE(test::XDoTool("key ctrl+a") && test::XDoTool("type '$OV_JOG'"));
        ASSERT_TRUE(test::PumpUntil([&] { return field.GetValue() == L"$OV_JOG"; }));
        ASSERT_TRUE(ChooseFromMenuBar('v', 'h'));  // "&Variablen/S&how"
        ASSERT_TRUE(AllSettled());

        // A history entry picked with the keyboard; a panel button; the picked variable shown.
        ASSERT_TRUE(ClickInto(field));
        ASSERT_TRUE(test::PumpUntil([&] { return field.HasFocus(); }));
        ASSERT_TRUE(test::XDoTool("key alt+Down"));
        ASSERT_TRUE(test::PumpUntil([] { return test::OpenPopup().has_value(); }));
        ASSERT_TRUE(test::XDoTool("key Down Return"));
        ASSERT_TRUE(test::PumpUntil([&] { return field.GetValue() != L"$OV_JOG" && !test::OpenPopup(); }));
        picked = field.GetValue().ToStdWstring();
        EXPECT_TRUE(picked == L"$MODE_OP" || picked == L"$OV_PRO") << picked;
        ASSERT_TRUE(ClickInto(*dlg->FindWindow(kT1)));
        ASSERT_TRUE(AllSettled());
        ASSERT_TRUE(ChooseFromMenuBar('v', 'h'));
        ASSERT_TRUE(AllSettled());

        // A job that asks a question, answered with a click.
        ASSERT_TRUE(ClickInto(field));
        ASSERT_TRUE(test::PumpUntil([&] { return field.HasFocus(); }));
        ASSERT_TRUE(test::XDoTool("key ctrl+a") && test::XDoTool("type 'ask Weiter?|Ja|Nein'"));
        ASSERT_TRUE(test::PumpUntil([&] { return field.GetValue() == L"ask Weiter?|Ja|Nein"; }));
        ASSERT_TRUE(ChooseFromMenuBar('p', 'x'));  // "&Programm/E&xecute Command"
        ASSERT_TRUE(test::PumpUntil([&] {
            const Lines seen = Outcomes(L"Aufzeichnung begonnen", L"Aufzeichnung beendet");
            return std::find(seen.begin(), seen.end(), "answer: 1") != seen.end();
        }));
        ASSERT_TRUE(AllSettled());

        ASSERT_TRUE(dlg->StopRecording());
        EXPECT_EQ(WindowMenuLabel(10), L"&Aufzeichnen...");
        EXPECT_EQ(dlg->ScriptStatus(), L"");
    });

    const Lines gui = Outcomes(L"Aufzeichnung begonnen", L"Aufzeichnung beendet");
    const Lines recorded = ReadLines(script);
    ASSERT_GE(recorded.size(), 3u);
    EXPECT_TRUE(recorded[0].starts_with("# Recorded by Vantel ")) << recorded[0];
    EXPECT_EQ(recorded[1], "# env: VANTEL_SIM_LATENCY_MS=0 VANTEL_SIM_CLOCK_MS=0");
    std::string text;
    for (const std::string& line : recorded) text += line + "\n";
    // Each action once, by its place; the pick is the text it put in the field; the answer
    // before its command. A caption that begins with "#" is no comment when it is read back.
    EXPECT_NE(text.find("field 1 $OV_JOG\nmenu Variablen > Show   # 32711\nwait\nfield 1 " + ToUtf8(picked) +
                        "\nbutton $MODE_OP > #T1   # 1041\nwait\nmenu Variablen > Show   # 32711\nwait\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("field 1 ask Weiter?|Ja|Nein\nanswer 1\nmenu Programm > Execute Command   # 32842\nwait\n"),
              std::string::npos)
        << text;

    // vantel-batch replays it with a registry of its own, from empty fields.
    EXPECT_EQ(RunBatch(script), gui);
    // The session did what the test set out to do.
    EXPECT_NE(std::find(gui.begin(), gui.end(), "box: Set Var o.k."), gui.end());
    EXPECT_NE(std::find(gui.begin(), gui.end(), "answer: 1"), gui.end());
}

// A line break pasted into a field is part of its text: the replay must not run what follows
// it as a command line of its own.
TEST_F(ScriptTest, APastedLineBreakIsRecordedInTheFieldsLineAndReplaysAsItsText) {
    const std::string script = Path("pasted.vbs");
    const std::wstring pasted = L"$MODE_OP\nmenu 32811";
    Clicker clicker(0);
    RunModal([&] {
        CMyComboBox& field = dlg->FieldControl(1);
        ASSERT_TRUE(dlg->StartRecording(script));
        ASSERT_TRUE(ClickInto(field));
        ASSERT_TRUE(test::PumpUntil([&] { return field.HasFocus(); }));
        {
            wxClipboardLocker clipboard;
            ASSERT_TRUE(!!clipboard);
            wxTheClipboard->SetData(new wxTextDataObject(pasted));
        }
        ASSERT_TRUE(test::XDoTool("key ctrl+a") && test::XDoTool("key ctrl+v"));
        ASSERT_TRUE(test::PumpUntil([&] { return field.GetValue() == pasted; }));
        ASSERT_TRUE(ChooseFromMenuBar('v', 'h'));  // "&Variablen/S&how"
        ASSERT_TRUE(AllSettled());
        ASSERT_TRUE(dlg->StopRecording());
    });
    const Lines recorded = ReadLines(script);
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), R"(field 1 "$MODE_OP\nmenu 32811")"), recorded.end());
    EXPECT_EQ(std::find(recorded.begin(), recorded.end(), "menu 32811"), recorded.end());

    Lines calls;
    for (const std::string& line : RunBatch("--trace " + script)) {
        if (line.starts_with("call: ShowVar(") || line.starts_with("call: Exit(")) calls.push_back(line);
    }
    ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
    EXPECT_TRUE(calls[0].starts_with(R"(call: ShowVar("$MODE_OP\nmenu 32811", "") -> )")) << calls[0];
}

// Boxes go to the journal here, so the replay runs without anybody pressing OK. The question
// offers a third answer: one it did not offer the controller refuses, and its job never ends.
TEST_F(ScriptTest, AScriptReplaysInTheDialogAndItsMenuItemReadsStopWhileItRuns) {
    WriteScript("replay.vbs",
                "# env: VANTEL_SIM_LATENCY_MS=0\n"
                "field 1 $OV_PRO\n"
                "menu 32711\n"
                "wait\n"
                "field 1 ask Weiter?|Ja|Nein|Später\n"
                "answer 2\n"
                "menu 32842\n"
                "wait\n"
                "pick 1 1\n");
    WriteScript("long.vbs", "field 2 eins\nsleep 600000\nfield 3 drei\n");
    RunModal([&] {
        dlg->SetJournalOnly(true);
        const FieldHistory before = dlg->Console().Field(1);
        const wxString shownBefore = dlg->FieldControl(1).GetValue();
        ASSERT_EQ(before.items, (std::vector<std::wstring>{L"$MODE_OP", L"$OV_PRO"}));
        ASSERT_TRUE(dlg->RunScript(Path("replay.vbs")));
        EXPECT_EQ(WindowMenuLabel(11), L"Skript an&halten");
        EXPECT_NE(dlg->ScriptStatus().find(L"Skript l\u00e4uft: replay.vbs"), std::wstring::npos);
        ASSERT_TRUE(test::PumpUntil([&] { return !dlg->ScriptRunning(); }, 2000));
        EXPECT_EQ(WindowMenuLabel(11), L"Skript aus&f\u00fchren...");
        EXPECT_EQ(dlg->ScriptStatus(), L"");
        const Lines outcomes = Outcomes(L"Skript gestartet", L"Skript beendet");
        ASSERT_GE(outcomes.size(), 4u);
        EXPECT_EQ(outcomes[0], "box: 100");
        EXPECT_EQ(outcomes[3], "answer: 2");  // queued: the question was not shown
        // The script typed into histories of its own; the user's are as they were.
        EXPECT_EQ(dlg->FieldControl(1).GetValue(), shownBefore);
        EXPECT_EQ(dlg->Console().Field(1).items, before.items);

        // Stopped during a line that waits, it ends there; the next line does not run.
        ASSERT_TRUE(dlg->RunScript(Path("long.vbs")));
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->FieldControl(2).GetValue() == L"eins"; }));
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->ScriptStatus().find(L"Zeile 2") != std::wstring::npos; }));
        dlg->StopScript();
        EXPECT_FALSE(dlg->ScriptRunning());
        test::Pump();
        EXPECT_EQ(dlg->FieldControl(3).GetValue(), L"");
        ASSERT_TRUE(LastScriptNote());
        EXPECT_EQ(LastScriptNote()->text, L"Skript angehalten in Zeile 2: " + FromUtf8(Path("long.vbs")));
    });
}

// The script checks what came: a box that holds lets the next lines run with the value it
// captured, "pick" picks from what the script typed, and a box that does not come within
// its bound stops the script with a box naming the line and what came instead.
TEST_F(ScriptTest, AnExpectThatHoldsFeedsLaterLinesAndOneThatFailsStopsTheScriptWithABox) {
    WriteScript("expect.vbs",
                "field 1 $OV_PRO\n"
                "menu Variablen > Show\n"
                "expect box /^100$/\n"
                "capture V /(\\d+)/\n"
                "field 2 ${V}\n"
                "field 1 $MODE_OP\n"
                "pick 1 1\n"
                "menu Variablen > Show\n"
                "expect box /^nope$/ within 300\n"
                "field 3 nie\n");
    test::BoxWatcher boxes;
    const std::vector<std::wstring>& shown = boxes.shown;
    std::vector<std::wstring> params;
    RunModal([&] {
        ASSERT_TRUE(dlg->RunScript(Path("expect.vbs")));
        ASSERT_TRUE(test::PumpUntil([&] { return !dlg->ScriptRunning(); }, 4000));
        ASSERT_TRUE(test::PumpUntil([&] { return shown.size() == 3; }, 2000));
        ASSERT_TRUE(LastScriptNote());
        EXPECT_TRUE(LastScriptNote()->text.starts_with(L"Skript abgebrochen: " + FromUtf8(Path("expect.vbs")) +
                                                       L": Zeile 9: erwartet: box /^nope$/ binnen 300 ms"))
            << LastScriptNote()->text;
        const Journal& journal = dlg->Console().GetJournal();
        for (std::size_t i = 0; i < journal.Size(); ++i) {
            if (journal.At(i).kind == JournalKind::Command) params = journal.At(i).params;
        }
    });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], L"100");
    EXPECT_NE(shown[2].find(L"Zeile 9: erwartet: box /^nope$/ binnen 300 ms; gekommen: notification 0 Result \"100\", box \"100\""), std::wstring::npos)
        << shown[2];
    // The second Show read the picked entry and the captured value.
    EXPECT_EQ(params, (std::vector<std::wstring>{L"$OV_PRO", L"100"}));
}

// A recording that cannot be written at its end: nothing was made at its start, the box
// says why and offers another file, which the file dialog names; closed by a signal, with
// nobody to ask, the console puts it in its state folder. Its folder is made a file
// meanwhile, which stops root as well.
TEST_F(ScriptTest, ARecordingThatCannotBeWrittenAtItsEndGoesToAnotherFileAndNothingEmptyIsLeft) {
    namespace fs = std::filesystem;
    const std::string folder = Path("gone"), target = folder + "/rec.vbs", other = Path("other.vbs");
    fs::create_directory(folder);
    test::ScopedEnv state("XDG_STATE_HOME", Path("state").c_str());
    std::vector<std::wstring> boxes;
    int fileDialogs = 0;
    bool offered = false;
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (auto* box = dynamic_cast<CMessageBox*>(CModalDialog::Innermost()); box != nullptr && box->IsShown()) {
            boxes.push_back(box->Text()->GetValue().ToStdWstring());
            offered = offered || box->Text()->GetValue().starts_with(L"Die Aufzeichnung");
            wxCommandEvent click(wxEVT_BUTTON, box->OkButton()->GetId());  // OK, or the first choice
            box->OkButton()->GetEventHandler()->ProcessEvent(click);
            return;
        }
        // The file dialog is the platform's own: a name typed into it as a user does.
        if (offered && fileDialogs == 0 &&
            test::XDoTool("search --onlyvisible --name 'Aufzeichnung speichern in' windowfocus --sync")) {
            ++fileDialogs;
            test::XDoTool("key ctrl+a");
            test::XDoTool("type --delay 20 '" + other + "'");
            test::XDoTool("key Return");
        }
    });
    answer.Start(50);
    RunModal([&] {
        ASSERT_TRUE(dlg->StartRecording(target));
        EXPECT_FALSE(fs::exists(target)) << "made before there is anything to put in it";
        dlg->FieldControl(1).SetValue(L"$OV_PRO");
        ASSERT_TRUE(dlg->Console().Command(32711));
        ASSERT_TRUE(AllSettled());
        fs::remove_all(folder);
        std::ofstream(folder) << "a file now\n";
        EXPECT_TRUE(dlg->StopRecording());
        EXPECT_FALSE(dlg->Recording());

        fs::create_directory(Path("gone2"));
        ASSERT_TRUE(dlg->StartRecording(Path("gone2/rec.vbs")));
        ASSERT_TRUE(dlg->Console().Command(32711));
        ASSERT_TRUE(AllSettled());
        fs::remove_all(Path("gone2"));
        PostMessageW(dlg->Handle(), CVantelDlg::CloseRequestMessage(), SIGTERM, 0);
        ASSERT_TRUE(test::PumpUntil([&] { return !dlg->Recording(); }));
    });
    answer.Stop();

    EXPECT_EQ(fileDialogs, 1);
    const auto offer = std::find_if(boxes.begin(), boxes.end(), [](const std::wstring& b) {
        return b.starts_with(L"Die Aufzeichnung konnte nicht gespeichert werden.");
    });
    ASSERT_NE(offer, boxes.end());
    EXPECT_NE(offer->find(FromUtf8(target)), std::wstring::npos) << *offer;
    // The close by signal asked nobody.
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const std::wstring& b) { return b.find(L"Aufzeichnung") != std::wstring::npos; }),
              1);
    const Lines written = ReadLines(other);
    EXPECT_NE(std::find(written.begin(), written.end(), "menu Variablen > Show   # 32711"), written.end());

    std::vector<fs::path> unsaved;
    for (const auto& f : fs::directory_iterator(Path("state/vantel/recordings"))) unsaved.push_back(f.path());
    ASSERT_EQ(unsaved.size(), 1u);
    EXPECT_TRUE(unsaved[0].filename().string().starts_with("unsaved-")) << unsaved[0];
    const Lines kept = ReadLines(unsaved[0].string());
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), "close");
    EXPECT_FALSE(fs::exists(Path("gone2")));
}

// A "wait" whose job gives no result within the script's bound stops the script with a box
// that names the line and the job; the next line does not run.
TEST_F(ScriptTest, AWaitPastTheScriptsTimeoutStopsItNamingTheLineAndTheJob) {
    dlg = std::make_unique<CVantelDlg>(app, link::MakeEmbeddedLink(600'000));
    WriteScript("slow.vbs", "# timeout: 300\nfield 1 $OV_PRO\nmenu 32711\nwait\nfield 2 nie\n");
    test::BoxWatcher boxes;
    const std::vector<std::wstring>& shown = boxes.shown;
    RunModal([&] {
        ASSERT_TRUE(dlg->RunScript(Path("slow.vbs")));
        ASSERT_TRUE(test::PumpUntil([&] { return !dlg->ScriptRunning() && !shown.empty(); }, 4000));
        EXPECT_EQ(dlg->FieldControl(2).GetValue(), L"");
        ASSERT_TRUE(LastScriptNote());
        EXPECT_TRUE(LastScriptNote()->text.starts_with(L"Skript abgebrochen: " + FromUtf8(Path("slow.vbs")) +
                                                       L": Zeile 4: wait: kein Ergebnis nach 300 ms"))
            << LastScriptNote()->text;
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"Zeile 4: wait: kein Ergebnis nach 300 ms: Variablen > Show (Auftrag "), std::wstring::npos)
        << shown[0];
}

TEST_F(ScriptTest, AScriptWithALineThatCannotBeReadIsRefusedNamingTheLineAndNothingRuns) {
    WriteScript("bad.vbs", "field 1 $OV_PRO\nmenu 32711\n\nfield 11 zu weit\n");
    WriteScript("scripted.vbs", "# a comment\nhandle 7\nmenu 32711\n");
    // Opened as a file, it would hold the window until somebody wrote to it.
    ASSERT_EQ(::mkfifo(Path("fifo.vbs").c_str(), 0600), 0);
    test::BoxWatcher boxes;
    const std::vector<std::wstring>& shown = boxes.shown;
    RunModal([&] {
        const std::size_t before = dlg->Console().GetJournal().Size();
        EXPECT_FALSE(dlg->RunScript(Path("bad.vbs")));
        EXPECT_FALSE(dlg->RunScript(Path("scripted.vbs")));
        EXPECT_FALSE(dlg->RunScript(Path("fifo.vbs")));
        EXPECT_FALSE(dlg->ScriptRunning());
        EXPECT_EQ(dlg->FieldControl(1).GetValue(), L"$MODE_OP");
        const Journal& journal = dlg->Console().GetJournal();
        for (std::size_t i = before; i < journal.Size(); ++i) EXPECT_EQ(journal.At(i).kind, JournalKind::Script);
    });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[0].find(L"Zeile 4: Aufruf: field N TEXT, N von 1 bis 10"), std::wstring::npos) << shown[0];
    EXPECT_NE(shown[1].find(L"Zeile 2: \"handle\""), std::wstring::npos) << shown[1];
    EXPECT_NE(shown[2].find(L"a FIFO, not a regular file"), std::wstring::npos) << shown[2];
}

}  // namespace
}  // namespace vantel
