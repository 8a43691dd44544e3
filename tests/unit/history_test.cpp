/*
 * Exercises FieldHistory, the list of earlier texts behind an input field, and
 * SaveHistory/LoadHistory, which keep that list in the store. Loaded fills items directly and
 * picks entry 0, the state just after loading. Pick only moves the selection; LeaveField,
 * TypeAndLeave and PickAndLeave then apply what the field held: a shown entry moves to the top,
 * typed text is inserted there, empty text removes the selected entry, and an insertion drops at
 * most one entry past the twentieth. Field n is saved under key Parameter(n-1) with one value per
 * entry, named "0", "1" and so on.
 */
#include "jobs/history.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "temp_stores.h"

namespace vantel {
namespace {

using Items = std::vector<std::wstring>;

FieldHistory Loaded(Items items) {
    FieldHistory h;
    h.items = std::move(items);
    // Without this pick the selection would stay unset, unlike a list loaded from the store.
    h.Pick(0);
    return h;
}

TEST(History, PickedEntryMovesToTheTop) {
    FieldHistory h = Loaded({L"a", L"b", L"c", L"d", L"e", L"f"});
    h.Pick(4);
    EXPECT_EQ(h.Selected(), L"e");
    // "e" moves from index 4 to the top and the selection follows it to 0.
    h.LeaveField(h.Selected());
    EXPECT_EQ(h.items, (Items{L"e", L"a", L"b", L"c", L"d", L"f"}));
    EXPECT_EQ(h.selection, 0);

    // Leaving again with the top entry shown changes nothing.
    h.LeaveField(h.Selected());
    EXPECT_EQ(h.items, (Items{L"e", L"a", L"b", L"c", L"d", L"f"}));
}

TEST(History, TypedTextIsANewEntryEvenWhenPresent) {
    FieldHistory h = Loaded({L"a", L"b", L"c"});
    // Typed text is never merged with an equal entry, so "c" appears twice.
    h.TypeAndLeave(L"c");
    EXPECT_EQ(h.items, (Items{L"c", L"a", L"b", L"c"}));
}

TEST(History, TypingOverASelectionKeepsTheSelectedEntry) {
    FieldHistory h = Loaded({L"a", L"b"});
    h.TypeAndLeave(L"x");
    EXPECT_EQ(h.items, (Items{L"x", L"a", L"b"}));
}

TEST(History, SelectedEntryWithEmptyTextIsRemoved) {
    FieldHistory h = Loaded({L"a", L"b"});
    h.Pick(1);
    // Leaving empty removes entry 1 ("b") and clears the selection to -1.
    h.LeaveField(L"");
    EXPECT_EQ(h.items, (Items{L"a"}));
    EXPECT_EQ(h.selection, -1);
}

TEST(History, EmptyTextWithoutSelectionChangesNothing) {
    FieldHistory h = Loaded({L"a", L"b"});
    h.TypeAndLeave(L"");
    EXPECT_EQ(h.items, (Items{L"a", L"b"}));
}

TEST(History, AtMostTwentyAfterAnInsertion) {
    FieldHistory h;
    for (int i = 0; i < 20; ++i) h.items.push_back(std::to_wstring(i));
    // Twenty entries plus one insertion make 21, so the last one, "19", is dropped.
    h.TypeAndLeave(L"new");
    ASSERT_EQ(h.items.size(), 20u);
    EXPECT_EQ(h.items.front(), L"new");
    EXPECT_EQ(h.items.back(), L"18");  // the former last entry is gone

    // A longer loaded list only shrinks by the one entry an insertion drops.
    FieldHistory longer;
    for (int i = 0; i < 25; ++i) longer.items.push_back(std::to_wstring(i));
    // After the insertion "19" stands at index 20 and is dropped, giving 26 - 1 = 25 entries.
    longer.TypeAndLeave(L"new");
    EXPECT_EQ(longer.items.size(), 25u);
    EXPECT_EQ(longer.items[19], L"18");
    EXPECT_EQ(longer.items[20], L"20");  // the entry that stood 21st after the insertion went
}

TEST(History, PickOutOfRangeDoesNothing) {
    FieldHistory h = Loaded({L"a"});
    h.Pick(3);
    h.Pick(-1);
    EXPECT_EQ(h.selection, 0);
    EXPECT_EQ(h.Selected(), L"a");

    // A script's pick past the end still leaves the field, with the entry it shows.
    h = Loaded({L"a", L"b"});
    h.Pick(1);
    // Index 2 is past the end, so the selection stays on "b", and leaving the field moves "b" to
    // the top.
    h.PickAndLeave(2);
    EXPECT_EQ(h.items, (Items{L"b", L"a"}));
    EXPECT_EQ(h.Selected(), L"b");
}

TEST(HistoryStore, RestartKeepsOrderAndShowsTheNewest) {
    test::TempStores stores;
    CRegPair app(L"Plexa.Vantel", false);
    // An empty entry and text beyond ASCII must both survive the round trip.
    FieldHistory saved = Loaded({L"newest", L"Ätschi 😀", L"", L"oldest"});
    ASSERT_TRUE(SaveHistory(app, 10, saved));

    std::wstring v;
    // Field 10 is stored under Parameter9, and value "1" holds the second entry.
    CRegPair pair(app, L"Parameter9", false);
    ASSERT_TRUE(pair.GetValue(L"1", v));
    EXPECT_EQ(v, L"Ätschi 😀");

    FieldHistory loaded;
    LoadHistory(app, 10, loaded);
    EXPECT_EQ(loaded.items, saved.items);
    EXPECT_EQ(loaded.selection, 0);
    EXPECT_EQ(loaded.Selected(), L"newest");

    FieldHistory empty;
    // Field 1 was never saved, so loading gives no entries and no selection.
    LoadHistory(app, 1, empty);
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.selection, -1);
    EXPECT_EQ(empty.Selected(), L"");
}

TEST(HistoryStore, LoadStopsAtTheFirstGapAndHasNoLimit) {
    test::TempStores stores;
    CRegPair app(L"Plexa.Vantel", false);
    CRegPair pair(app, L"Parameter0", false);
    for (int k = 0; k < 30; ++k) ASSERT_TRUE(pair.SetValue(std::to_wstring(k), L"v" + std::to_wstring(k), false, false));
    // Key "30" is missing, so loading stops after "29" and never reaches "31", and 30 entries load
    // despite the limit of twenty on insertion.
    ASSERT_TRUE(pair.SetValue(L"31", L"after the gap", false, false));

    FieldHistory h;
    LoadHistory(app, 1, h);
    EXPECT_EQ(h.items.size(), 30u);
    EXPECT_EQ(h.items.back(), L"v29");

    // Saving fewer leaves the higher numbers of the earlier run in place.
    FieldHistory shorter = Loaded({L"x"});
    // Only value "0" is written; values "1" to "29" from before remain and load again.
    ASSERT_TRUE(SaveHistory(app, 1, shorter));
    FieldHistory again;
    LoadHistory(app, 1, again);
    EXPECT_EQ(again.items.size(), 30u);
    EXPECT_EQ(again.items[0], L"x");
}

}  // namespace
}  // namespace vantel
