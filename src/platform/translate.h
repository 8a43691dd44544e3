// The console speaks German; English comes from a GNU message catalogue (.mo) whose msgids are
// the German texts. Read here rather than through the C library's gettext, which needs the
// system's locales installed and follows LANG, while the console stays German unless asked.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/outcome.h"

namespace vantel {

enum class Language { German, English };

// German -> English, read from the bytes of a .mo file.
class MessageCatalogue {
public:
    // Refuses anything that is not a complete, well-formed .mo file in UTF-8 whose
    // translations keep their German's placeholders.
    Outcome Parse(std::string_view bytes);
    Outcome Load(const std::string& path);
    // The English text, or nullptr when the catalogue has none.
    const std::wstring* Find(std::wstring_view german) const;
    // The same for a menu text without its letter marks ("Variablen" for "&Variablen"), as
    // journal paths and the status line write them.
    const std::wstring* FindUnmarked(std::wstring_view german) const;
    std::size_t Size() const { return m_entries.size(); }

private:
    using Entries = std::vector<std::pair<std::wstring, std::wstring>>;  // sorted by the German
    Entries m_entries, m_unmarked;
};

// The console's text for a German text: English in English mode, the German otherwise.
std::wstring Tr(std::wstring_view german);
// A menu path ("&Variablen/S&how"), each of its parts as the console shows it.
std::wstring TrPath(std::wstring_view germanPath);
// Marks a German text for the catalogue where it must stay German (a table row, a constant);
// it is translated where it is shown.
constexpr std::wstring_view TrMark(std::wstring_view german) { return german; }

Language CurrentLanguage();
// English needs the catalogue: when it cannot be read, refused with the reason, and German stays.
Outcome UseLanguage(Language language, const std::string& cataloguePath);
// The catalogue beside an executable, installed or in the build tree:
// <exe dir>/../share/locale/en/LC_MESSAGES/vantel.mo.
std::string CataloguePathFor(const std::string& executable);
// The running executable's catalogue.
std::string OwnCataloguePath();

// VANTEL_LANGUAGE: "en" or "de"; unset or empty gives nothing; any other value is refused.
Expected<std::optional<Language>> LanguageFromValue(const char* value);
// "en" / "de", as kept in the user store and in VANTEL_LANGUAGE.
std::wstring_view LanguageCode(Language language);
inline constexpr char kLanguageVariable[] = "VANTEL_LANGUAGE";

}  // namespace vantel
