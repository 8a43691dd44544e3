// English on request: the .mo reader (well-formed in either byte order, anything damaged
// refused), the catalogue the build ships, and vantel-batch choosing by VANTEL_LANGUAGE only
// while its expected outputs stay German.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "scoped_env.h"
#include "batch_process.h"
#include "jobs/console.h"
#include "platform/registry.h"
#include "platform/translate.h"
#include "temp_stores.h"

namespace vantel {
namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// A GNU .mo file: header, the two tables, then the strings, the last one's NUL the file's
// last byte, so that any shorter prefix of it is damaged.
std::string MoFile(Texts texts, bool bigEndian) {
    // The empty original is where a .mo file keeps its header entry. It goes first, so kSample's
    // three texts become four entries. The Size() of 3 checked later shows that the header entry
    // is not counted as a text.
    texts.insert(texts.begin(), {"", "Content-Type: text/plain; charset=UTF-8\n"});
    // Appends v as four bytes, least significant first unless bigEndian. So 0x950412de is written
    // de 12 04 95 in little-endian order and 95 04 12 de in big-endian order.
    const auto word = [&](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    const auto n = static_cast<std::uint32_t>(texts.size());
    std::string head, tables, strings;
    // The header takes 28 bytes (seven words), followed by two tables of n eight-byte entries.
    // With kSample's four entries the strings start at 28 + 64 = 92.
    const std::uint32_t stringsAt = 28 + 16 * n;
    std::string originals, translations;
    for (const auto& [german, english] : texts) {
        word(originals, static_cast<std::uint32_t>(german.size()));
        // Each table entry holds the text's length without its NUL, then its absolute offset in
        // the file. The originals fill the strings area first and the translations follow.
        word(originals, stringsAt + static_cast<std::uint32_t>(strings.size()));
        strings += german + '\0';
    }
    for (const auto& [german, english] : texts) {
        word(translations, static_cast<std::uint32_t>(english.size()));
        word(translations, stringsAt + static_cast<std::uint32_t>(strings.size()));
        strings += english + '\0';
    }
    // The header words are: magic, revision 0, count, table of originals at 28, table of
    // translations right after it, and an empty hash table whose offset points at the strings.
    for (const std::uint32_t v : {0x950412deu, 0u, n, 28u, 28 + 8 * n, 0u, stringsAt}) word(head, v);
    return head + originals + translations + strings;
}

// The third original is the UTF-8 spelling of the wide text looked up at 145, so the reader has to
// decode UTF-8 into wide strings.
const Texts kSample = {
    {"&Variablen", "&Variables"},
    {"Zeile {}: %s", "Line {}: %s"},
    {"\xC3\x84tschi B\xC3\xA4tsch:\r\nFehler!", "Nyah nyah:\r\nFailure!"},
};

TEST(MoCatalogue, ReadsEitherByteOrderAndLooksUpHitsAndMisses) {
    // Both byte orders must yield the same catalogue.
    for (const bool bigEndian : {false, true}) {
        MessageCatalogue c;
        const Outcome parsed = c.Parse(MoFile(kSample, bigEndian));
        ASSERT_TRUE(parsed) << parsed.Why();
        EXPECT_EQ(c.Size(), 3u);
        ASSERT_NE(c.Find(L"\u00c4tschi B\u00e4tsch:\r\nFehler!"), nullptr);
        EXPECT_EQ(*c.Find(L"\u00c4tschi B\u00e4tsch:\r\nFehler!"), L"Nyah nyah:\r\nFailure!");
        EXPECT_EQ(*c.Find(L"Zeile {}: %s"), L"Line {}: %s");
        // Not in it: a library text, and a menu text without its letter mark, which only
        // the unmarked look-up knows.
        EXPECT_EQ(c.Find(L"Set Var o.k."), nullptr);
        EXPECT_EQ(c.Find(L"Variablen"), nullptr);
        // FindUnmarked matches "Variablen" against "&Variablen" and returns "Variables", so the
        // mark is dropped from the translation as well.
        ASSERT_NE(c.FindUnmarked(L"Variablen"), nullptr);
        EXPECT_EQ(*c.FindUnmarked(L"Variablen"), L"Variables");
    }
}

TEST(MoCatalogue, RefusesWhatIsDamagedInWords) {
    const std::string good = MoFile(kSample, false);
    MessageCatalogue c;
    // Cut anywhere: never read beyond the end, always refused.
    for (std::size_t size = 0; size < good.size(); ++size) {
        // Size runs from 0 to one byte short of the whole file. Every prefix, the empty one
        // included, must be refused with a non-empty reason.
        const Outcome cut = c.Parse(std::string_view(good).substr(0, size));
        EXPECT_FALSE(cut) << size;
        EXPECT_FALSE(cut.Why().empty()) << size;
    }
    // One catalogue is reused for every refusal. Nothing earlier in this test was accepted, so the
    // final check shows that a refused Parse leaves no entry behind.
    const auto refused = [&](std::string bytes, const std::string& words) {
        const Outcome parsed = c.Parse(bytes);
        EXPECT_FALSE(parsed);
        EXPECT_NE(parsed.Why().find(words), std::string::npos) << parsed.Why();
        EXPECT_EQ(c.Find(L"&Variablen"), nullptr);  // nothing kept of a refused file
    };
    // These 49 bytes are longer than the 28-byte header, so the refusal is about the magic and not
    // about length.
    refused("GNU gettext catalogue, honest" + std::string(20, ' '), "no .mo magic");
    std::string farTable = good;
    // Bytes 12 to 15 hold the offset of the originals' table. In little-endian order byte 15 is
    // its high byte, so 28 becomes 0x7f00001c.
    farTable[15] = '\x7f';  // the table of originals starts far beyond the file
    refused(farTable, "outside the file");
    std::string farString = good;
    // The header entry takes bytes 28 to 35. The second entry's length takes bytes 36 to 39 and
    // its offset bytes 40 to 43, so byte 43 is the offset's high byte. The message counts texts
    // from 1.
    farString[28 + 8 + 7] = '\x7f';  // the second original's offset, high byte
    refused(farString, "text 2 lies outside the file");
    // The same two placeholders in swapped order are refused, so their order counts as well as
    // their number, which 180 checks with an extra one.
    refused(MoFile({{"Zeile {}: %s", "Line %s: {}"}}, false), "does not keep its placeholders");
    refused(MoFile({{"Zeile {}", "Line {} {}"}}, false), "does not keep its placeholders");
    // The bytes 0xff and 0xfe never occur in UTF-8.
    refused(MoFile({{"Feld", "\xff\xfe"}}, false), "not UTF-8");
    std::string latin = MoFile({{"Feld", "Field"}}, false);
    // Only the charset in the header entry changes; lengths and offsets stay valid.
    latin.replace(latin.find("UTF-8"), 5, "ISO-8");
    refused(latin, "charset=UTF-8");
}

TEST(MoCatalogue, LoadNamesTheFileItRefuses) {
    // Here TempStores serves only as a fresh folder, which its destructor removes.
    test::TempStores temp;
    MessageCatalogue c;
    const Outcome none = c.Load(temp.Dir() + "/none.mo");
    EXPECT_FALSE(none);
    EXPECT_NE(none.Why().find("none.mo: no such file"), std::string::npos) << none.Why();
    // A folder is given instead of a file, and the reason must still name the path.
    const Outcome folder = c.Load(temp.Dir());
    EXPECT_FALSE(folder);
    EXPECT_NE(folder.Why().find(temp.Dir()), std::string::npos) << folder.Why();
}

// The console's language is process-wide; each test leaves it German.
class ShippedCatalogue : public ::testing::Test {
protected:
    // German needs no catalogue, hence the empty path.
    ~ShippedCatalogue() override { (void)UseLanguage(Language::German, {}); }
};

TEST_F(ShippedCatalogue, EnglishTranslatesTheConsoleButNotTheLibrary) {
    // OwnCataloguePath is the catalogue the build ships, unlike the hand-made files above.
    const Outcome english = UseLanguage(Language::English, OwnCataloguePath());
    ASSERT_TRUE(english) << english.Why();
    EXPECT_EQ(CurrentLanguage(), Language::English);
    EXPECT_EQ(Tr(kBusyText), L"Request still pending");
    EXPECT_EQ(Tr(kFailureText), L"Nyah nyah:\r\nFailure!");
    // Texts that are not in the catalogue come back unchanged, so library texts stay as they are.
    EXPECT_EQ(Tr(L"Set Var o.k."), L"Set Var o.k.");
    EXPECT_EQ(Tr(L"6DMouse\nX:%d\tY:%d\tZ:%d\nA:%d\tB:%d\tC:%d"), L"6DMouse\nX:%d\tY:%d\tZ:%d\nA:%d\tB:%d\tC:%d");
    // Journal paths have lost their letter marks; the link's names stay.
    EXPECT_EQ(TrPath(L"&Variablen/DataPath &Show"), L"&Variables/DataPath &Show");
    // A part without its mark is found by the unmarked look-up and stays unmarked in English.
    EXPECT_EQ(TrPath(L"Variablen/Show"), L"Variables/Show");

    // Switching back to German makes Tr and TrPath return their input again.
    ASSERT_TRUE(UseLanguage(Language::German, {}));
    EXPECT_EQ(Tr(kBusyText), kBusyText);
    EXPECT_EQ(TrPath(L"Variablen/Show"), L"Variablen/Show");
}

TEST_F(ShippedCatalogue, EnglishWithoutItsCatalogueStaysGerman) {
    test::TempStores temp;
    // The text is long enough to hold a header, so the refusal comes from the missing magic rather
    // than from a short file.
    std::ofstream(temp.Dir() + "/vantel.mo") << "not a catalogue at all, but long enough to have a header";
    const Outcome english = UseLanguage(Language::English, temp.Dir() + "/vantel.mo");
    EXPECT_FALSE(english);
    EXPECT_NE(english.Why().find("vantel.mo: not a message catalogue"), std::string::npos) << english.Why();
    // A failed switch keeps the language already in use, German here.
    EXPECT_EQ(CurrentLanguage(), Language::German);
    EXPECT_EQ(Tr(kBusyText), kBusyText);
}

TEST(LanguageSetting, OnlyEnOrDeIsTaken) {
    EXPECT_EQ(*LanguageFromValue("en"), Language::English);
    EXPECT_EQ(*LanguageFromValue("de"), Language::German);
    // Unset and empty both succeed with no choice, so they leave the language alone instead of
    // warning.
    const Expected<std::optional<Language>> unset = LanguageFromValue(nullptr), empty = LanguageFromValue("");
    EXPECT_TRUE(unset && empty);
    EXPECT_EQ(*unset, std::nullopt);
    EXPECT_EQ(*empty, std::nullopt);
    const Expected<std::optional<Language>> other = LanguageFromValue("en_GB.UTF-8\x1b[2J");
    EXPECT_FALSE(other);
    // The warning prints the escape byte as '?' and the rest of the value as given.
    EXPECT_EQ(other.Why(), "VANTEL_LANGUAGE=en_GB.UTF-8?[2J is neither \"en\" nor \"de\"; ignored");
}

// A download keeps its slot; the second one is refused with the busy box.
constexpr char kBusyScript[] = "# args: --link script\nmenu 32721\nmenu 32721\n";

// TempStores points the stores at its folder, so the value written below does not touch the real
// user store.
TEST(BatchLanguage, VariableChoosesTheStoreDoesNot) {
    test::TempStores temp;
    std::ofstream(temp.Dir() + "/busy.vbs") << kBusyScript;
    {
        // What the window keeps in the user store is not vantel-batch's business.
        CRegPair app(L"Plexa.Vantel", false);
        // The braces destroy both pairs before vantel-batch starts.
        ASSERT_TRUE(CRegPair(app, L"Options", false).SetValue(L"Language", L"en"));
    }
    test::Ran ran = test::Batch(temp.Dir(), {"busy.vbs"});
    // The store says "en", yet the box is German.
    EXPECT_EQ(ran.out, "box: Auftrag steht noch aus\n");

    test::ScopedEnv english(kLanguageVariable, "en");
    // With VANTEL_LANGUAGE=en the same script's box is English.
    ran = test::Batch(temp.Dir(), {"busy.vbs"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "box: Request still pending\n");

    // The inner ScopedEnv replaces "en" with "fr" until the end of the test.
    test::ScopedEnv other(kLanguageVariable, "fr");
    ran = test::Batch(temp.Dir(), {"busy.vbs"});
    // An unknown value is no error: the exit status is 0, the output is German, and a warning goes
    // to stderr.
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "box: Auftrag steht noch aus\n");
    EXPECT_NE(ran.err.find("VANTEL_LANGUAGE=fr is neither \"en\" nor \"de\"; ignored"), std::string::npos) << ran.err;
}

TEST(BatchLanguage, ExpectAndCheckRunTheirScriptsInGerman) {
    test::TempStores temp;
    const std::string cases = temp.Dir() + "/cases";
    std::filesystem::create_directory(cases);
    std::ofstream(cases + "/busy.vbs") << kBusyScript;
    std::ofstream(cases + "/busy.out") << "box: Auftrag steht noch aus\n";
    test::ScopedEnv english(kLanguageVariable, "en");
    // Even with VANTEL_LANGUAGE=en, --expect passes only if the run matches the German .out file.
    test::Ran ran = test::Batch(temp.Dir(), {"--expect", cases + "/busy.out", cases + "/busy.vbs"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    // --check runs the folder's cases in the same way.
    ran = test::Batch(temp.Dir(), {"--check", cases});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
}

}  // namespace
}  // namespace vantel
