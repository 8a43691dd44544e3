// The windows speak German: the console's own wide string literals in the GUI's sources are
// scanned for common English words, so new English does not creep in. The command line's
// sources (vantel-batch, and the hints' English branch) are not scanned: they stay English.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"

namespace vantel {
namespace {

namespace fs = std::filesystem;

// Words a German text does not have; "in", "an", "was", "text" and "name" are both.
const std::set<std::wstring> kEnglish = {
    L"the",   L"not",  L"no",      L"cannot", L"could", L"failed", L"error",   L"unknown", L"file",
    L"saved", L"save", L"request", L"busy",   L"hidden", L"and",   L"with",    L"without", L"is",
    L"are",   L"of",   L"for",     L"to",     L"more",  L"job",    L"line",    L"script",  L"watched",
    L"already", L"only", L"command", L"window", L"nothing",
};

// Literals that stay as they are, and why.
const std::set<std::wstring> kAllowed = {
    // An option of vantel-batch, as it is typed.
    L"\\\" gilt nur f\u00fcr den geskripteten Link von vantel-batch (--link script).",
    // The recorded script's first line, which the command line reads and which stays English.
    L"(without version block)",
};

// The English words of a literal as written in the source, escapes counted as blanks and
// identifiers ("WM_COMMAND") as one word.
std::vector<std::wstring> EnglishWords(const std::wstring& literal) {
    std::vector<std::wstring> found;
    std::wstring word;
    const auto flush = [&] {
        std::wstring lower;
        for (const wchar_t c : word) lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        if (kEnglish.contains(lower)) found.push_back(lower);
        word.clear();
    };
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const wchar_t c = literal[i];
        if (c == L'\\' && i + 1 < literal.size()) {
            flush();
            i += literal[i + 1] == L'u' ? 5 : 1;
        } else if ((c < 0x80 && std::iswalpha(static_cast<wint_t>(c))) || c == L'_') {
            word += c;
        } else {
            flush();
        }
    }
    flush();
    return found;
}

struct Literal {
    std::string where;  // file:line
    std::wstring text;  // as written between the quotes
};

std::vector<Literal> WideLiterals(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::wstring source = FromUtf8(buffer.str());
    std::vector<Literal> out;
    int line = 1;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == L'\n') ++line;
        const bool wide = source[i] == L'L' && i + 1 < source.size() && source[i + 1] == L'"' &&
                          (i == 0 || !(std::iswalnum(static_cast<wint_t>(source[i - 1])) || source[i - 1] == L'_'));
        if (!wide) continue;
        std::size_t end = i + 2;
        while (end < source.size() && source[end] != L'"') end += source[end] == L'\\' ? 2 : 1;
        out.push_back({file.filename().string() + ":" + std::to_string(line), source.substr(i + 2, end - i - 2)});
        i = end;
    }
    return out;
}

TEST(Language, TheWindowsOwnTextsHaveNoEnglishWords) {
    // The scanner itself: what it must catch, and German it must let pass.
    EXPECT_EQ(EnglishWords(L"File not saved"), (std::vector<std::wstring>{L"file", L"not", L"saved"}));
    EXPECT_EQ(EnglishWords(L"\\nthe job"), (std::vector<std::wstring>{L"the", L"job"}));
    EXPECT_TRUE(EnglishWords(L"Die Datei \\u201Ewird\\u201C nicht gespeichert, WM_COMMAND").empty());
    const fs::path sample = fs::path(VANTEL_TEST_BIN_DIR) / "language_test_sample.cpp";
    std::ofstream(sample) << "Say(L\"Kein Name.\");\nSay(L\"File not saved\");\n";
    const auto sampled = WideLiterals(sample);
    ASSERT_EQ(sampled.size(), 2u);
    EXPECT_EQ(sampled[1].where, "language_test_sample.cpp:2");
    EXPECT_EQ(sampled[1].text, L"File not saved");
    fs::remove(sample);

    const fs::path src(VANTEL_SOURCE_DIR);
    std::vector<fs::path> files = {src / "jobs" / "journal.h"};
    for (const auto& entry : fs::directory_iterator(src / "dialog")) {
        const auto ext = entry.path().extension();
        if (ext == ".cpp" || ext == ".h") files.push_back(entry.path());
    }
    ASSERT_GT(files.size(), 20u);
    std::size_t literals = 0;
    for (const fs::path& file : files) {
        for (const Literal& l : WideLiterals(file)) {
            ++literals;
            if (kAllowed.contains(l.text)) continue;
            const auto words = EnglishWords(l.text);
            std::wstring list;
            for (const auto& w : words) list += L" " + w;
            EXPECT_TRUE(words.empty()) << l.where << ": L\"" << ToUtf8(l.text) << "\" has English words:" << ToUtf8(list);
        }
    }
    EXPECT_GT(literals, 200u);
}

}  // namespace
}  // namespace vantel
