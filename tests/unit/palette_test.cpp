#include "commands/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "commands/catalogue.h"
#include "commands/rows.h"
#include "platform/registry.h"
#include "temp_stores.h"

namespace vantel {
namespace {

constexpr int kGetCrc = 32913;    // "&FileManager/&Item/Get C&RC"
constexpr int kNameList = 32852;  // "&FileManager/&Item/Name&List", reads a folder
constexpr int kDir = 32720;       // "&Datei/D&ir"
constexpr int kAuto = 1042;       // the button "$MODE_OP > #AUTO"
constexpr int kErrorList = 32883; // "&FileManager/&Error/&List", reads a module

std::vector<int> Ids(const std::vector<const PaletteEntry*>& found) {
    std::vector<int> ids;
    for (const PaletteEntry* e : found) ids.push_back(e->row->id);
    return ids;
}

int First(const CommandPalette& palette, std::wstring_view query) {
    const auto found = palette.Find(query);
    return found.empty() ? 0 : found.front()->row->id;
}

TEST(Palette, FindsACommandByTheWordsOfItsNameInAnyOrderAndCase) {
    const CommandPalette palette(Catalogue());
    EXPECT_EQ(First(palette, L"crc"), kGetCrc);
    EXPECT_EQ(palette.Find(L"crc").front()->place, L"FileManager > Item > Get CRC");
    EXPECT_EQ(palette.Find(L"crc").front()->key, L"Alt+F, I, R") << "the menu letters that reach it";
    EXPECT_EQ(First(palette, L"CRC item"), kGetCrc);
    EXPECT_EQ(First(palette, L"getcrc"), kGetCrc);  // the call's name as one word

    // "list" from the item's name, "folder" from its call's argument.
    EXPECT_EQ(First(palette, L"list folder"), kNameList);
    // Equal fits: the closer name first, not the one that stands first in the menu.
    EXPECT_EQ(First(palette, L"variablen show"), 32711) << "Show, not DataPath Show";

    // A button by its group and caption as written.
    EXPECT_EQ(First(palette, L"$mode_op #auto"), kAuto);
    // Every word has to fit somewhere.
    EXPECT_TRUE(palette.Find(L"crc folder").empty());
}

TEST(Palette, UmlautsAndTheirSpellingsFoldToOne) {
    EXPECT_EQ(FoldForSearch(L"Größe ÄRGER Übel"), FoldForSearch(L"groesse aerger uebel"));
    EXPECT_EQ(FoldForSearch(L"Größe ÄRGER Übel"), FoldForSearch(L"grosse arger ubel"));
    // A word being typed folds to the beginning of the whole word.
    EXPECT_TRUE(FoldForSearch(L"groesse").starts_with(FoldForSearch(L"groe")));
}

TEST(Palette, AnIdFindsItsCommandFirst) {
    EXPECT_EQ(First(CommandPalette(Catalogue()), L"32913"), kGetCrc);
    // Even before a command whose menu text begins with the number.
    const CommandRow rows[] = {row::Inert(501, L"&Menu/Step &1042"), row::Inert(1042, L"&Menu/&Other")};
    EXPECT_EQ(Ids(CommandPalette(rows).Find(L"1042")), (std::vector<int>{1042, 501}));
}

TEST(Palette, ListsEveryCommandOnceWithTheHiddenOnesMarked) {
    const CommandPalette palette(Catalogue());
    const auto all = palette.Find(L"");
    EXPECT_EQ(all.size(), 162u);
    std::set<int> ids;
    int hidden = 0;
    for (const PaletteEntry* e : all) {
        EXPECT_TRUE(ids.insert(e->row->id).second) << e->row->id;
        EXPECT_FALSE(e->place.empty()) << e->row->id;
        EXPECT_FALSE(e->hint.empty()) << e->row->id;
        hidden += e->hidden;
    }
    EXPECT_EQ(hidden, 4);
    EXPECT_EQ(palette.Find(L"verborgen").size(), 4u);
}

TEST(Palette, TheLastUsedComeFirstAndAreKeptInTheUserStore) {
    test::TempStores stores;
    CRegPair app(L"Plexa.Vantel", false);
    CommandPalette palette(Catalogue());
    palette.Used(kDir);
    palette.Used(kGetCrc);
    palette.Used(kDir);
    EXPECT_EQ(palette.Recent(), (std::vector<int>{kDir, kGetCrc}));
    EXPECT_EQ(Ids(palette.Find(L"")).at(0), kDir);
    EXPECT_EQ(Ids(palette.Find(L"")).at(1), kGetCrc);
    // Among equal fits: "item" begins a word of the place of both.
    palette.Used(kNameList);
    palette.Used(kGetCrc);
    EXPECT_EQ(First(palette, L"item"), kGetCrc);
    EXPECT_EQ(Ids(palette.Find(L"item")).at(1), kNameList);
    // A better fit still comes first: "module" is only an argument's name of "Error > List",
    // used last, and the commands whose place has a word beginning with it go before it.
    palette.Used(kErrorList);
    const auto module = palette.Find(L"module");
    const auto errorList = std::find_if(module.begin(), module.end(), [](auto* e) { return e->row->id == kErrorList; });
    ASSERT_NE(errorList, module.end());
    ASSERT_NE(errorList, module.begin());
    for (auto it = module.begin(); it != errorList; ++it) {
        EXPECT_TRUE(std::any_of((*it)->placeWords.begin(), (*it)->placeWords.end(),
                                [](const std::wstring& w) { return w.starts_with(L"module"); }))
            << (*it)->row->id;
    }

    for (int id = 32711; palette.Recent().size() < kPaletteRecentLimit; ++id) {
        if (FindCommand(id) != nullptr) palette.Used(id);
    }
    palette.Used(kAuto);
    EXPECT_EQ(palette.Recent().size(), kPaletteRecentLimit);
    EXPECT_EQ(palette.Recent().front(), kAuto);

    ASSERT_TRUE(SavePaletteRecent(app, palette.Recent()));
    CommandPalette next(Catalogue());
    next.SetRecent(LoadPaletteRecent(app));
    EXPECT_EQ(next.Recent(), palette.Recent());

    // What is no command (any more) is passed over; a shorter list leaves nothing behind.
    ASSERT_TRUE(SavePaletteRecent(app, {kDir, 4711, kAuto}));
    next.SetRecent(LoadPaletteRecent(app));
    EXPECT_EQ(next.Recent(), (std::vector<int>{kDir, kAuto}));
}

}  // namespace
}  // namespace vantel
