// A command that reads a field whose text the user last typed for another command says so:
// such a value is easily read by mistake.
#include <gtest/gtest.h>

#include "fakes.h"

namespace vantel {
namespace {

using Notes = std::vector<std::wstring>;

constexpr int kSet = 32712, kRun = 32730, kSelect = 32731;

class FieldTypedFor : public ::testing::Test, protected test::ConsoleRig {
protected:
    FieldTypedFor() {
        console->GetJournal().Subscribe([this](const JournalEntry& e) {
            if (e.kind == JournalKind::Field) notes.push_back(std::wstring(e.path) + L": " + e.text);
        });
    }
    void Type(int n, std::wstring text) { surface.SetField(n, std::move(text)); }

    Notes notes;
};

TEST_F(FieldTypedFor, AValueTypedForSetAndReadBySelectIsSaid) {
    Type(1, L"$OV_PRO");
    Type(2, L"50");
    Menu(kSet);
    Type(1, L"DEMO");
    Menu(kSelect);
    EXPECT_EQ(notes, Notes{L"Programm/Select: Feld 2 (start line) = 50, zuletzt für Variablen/Set eingegeben"});

    // Field 1 now belongs to Select; of the two fields typed for others, the first is said.
    notes.clear();
    Menu(kRun);
    EXPECT_EQ(notes, Notes{L"Programm/Run: Feld 1 (program) = DEMO, zuletzt für Programm/Select eingegeben"});
}

TEST_F(FieldTypedFor, AFieldTypedForTheCommandItselfOrRetypedIsNotSaid) {
    Type(1, L"DEMO");
    Type(2, L"10");
    Menu(kSelect);
    Menu(kSelect);

    Type(1, L"$OV_PRO");
    Type(2, L"50");
    Menu(kSet);
    Type(1, L"DEMO");
    Type(2, L"60");
    Menu(kSelect);

    // An empty field says nothing, whoever emptied it.
    Type(1, L"$OV_PRO");
    Type(2, L"");
    Menu(kSet);
    Type(1, L"DEMO");
    Menu(kSelect);
    EXPECT_EQ(notes, Notes{});
}

// Text the session began with was typed for no command this console knows of.
TEST_F(FieldTypedFor, TheTextsTheSessionBeganWithBelongToNoCommand) {
    Type(1, L"DEMO");
    Type(2, L"50");
    console->Start(0);
    Menu(kSet);
    Menu(kSelect);
    EXPECT_EQ(notes, Notes{});
}

}  // namespace
}  // namespace vantel
