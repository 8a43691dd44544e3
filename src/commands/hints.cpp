/*
 * Builds the texts that describe commands to a script's user: titles, menu places, short and full
 * hints of the fields a row reads, and the message when a script names a place that fits no row. A
 * place is the menu path with each segment passed through WithoutMnemonics and joined by " > ".
 * Buttons that share a place get a " #n" suffix in the order of the rows. FindByPlace takes an
 * exact match first, then a case-blind one, and otherwise lists the three nearest places by edit
 * distance. Most functions take a Lang and pick German words for German and English for any other
 * language.
 */
#include "commands/hints.h"

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <utility>

#include <fmt/xchar.h>

#include "commands/catalogue.h"
#include "jobs/convert.h"
#include "platform/text.h"

namespace vantel::hint {
namespace {

// Separators: kDash goes between title and fields in Short, kDot between two fields, and kArrow
// before the 0 or 1 a test yields in ReaderText.
constexpr std::wstring_view kDash = L" \u2014 ";
constexpr std::wstring_view kDot = L" \u00b7 ";
constexpr std::wstring_view kArrow = L" \u2192 ";

std::wstring Quoted(std::wstring_view text) { return L"\"" + std::wstring(text) + L"\""; }

std::wstring_view Word(Lang lang, std::wstring_view english, std::wstring_view german) {
    return lang == Lang::German ? german : english;
}

// The rows' own words for what the console supplies or derives, by their English text.
constexpr std::pair<std::wstring_view, std::wstring_view> kRowWords[] = {
    {L"the info job's handle", L"das Handle des Info-Auftrags"},
    {L"the console's notification message", L"die Meldungsnummer der Konsole"},
    {L"the console's window", L"das Fenster der Konsole"},
    {L"a module for a name ending in SRC, else a data list", L"ein Modul bei einem Namen auf SRC, sonst eine Datenliste"},
    {L"one flag per piece, all false", L"ein Flag je Teil, alle aus"},
    {L"at most 100", L"h\u00f6chstens 100"},
    {L"0 to 10000", L"0 bis 10000"},
};

// Only German is looked up. English, and any text missing from the table, come back unchanged.
std::wstring RowWords(std::wstring_view text, Lang lang) {
    if (lang == Lang::German) {
        for (const auto& [english, german] : kRowWords) {
            if (english == text) return std::wstring(german);
        }
    }
    return std::wstring(text);
}

std::wstring CallName(link::CallId call) {
    // The names are indexed by the CallId's value, so kCallNames needs one entry per id in enum
    // order. Each byte of the name becomes one wide character.
    const std::string_view name = link::kCallNames[static_cast<std::size_t>(call)];
    return std::wstring(name.begin(), name.end());
}

// The short form's note after a field's name, where the name alone would mislead.
std::wstring Note(const ArgSource& s) {
    switch (s.as) {
        case ReadAs::Hex: return L" (hex)";
        case ReadAs::NonZero: return L" (0/1)";
        // A test against "1" reads as a plain flag, " (0/1)". A test against "yes" gives ' ("yes"
        // = 1)'.
        case ReadAs::Is: return s.text == L"1" ? L" (0/1)" : L" (" + Quoted(s.text) + L" = 1)";
        case ReadAs::IsNot: return L" (" + Quoted(s.text) + L" = 0)";
        case ReadAs::List: return L" (a|b|\u2026)";
        default: return L"";
    }
}

std::vector<const ArgSource*> FieldReads(const CommandRow& row) {
    std::vector<const ArgSource*> reads;
    for (const ArgSource& s : row.reads) {
        // Field 0 marks a read that takes no field, such as a constant, a derived value or a call.
        // The stable sort keeps the row's order among reads of the same field, and Short joins
        // those with " + ".
        if (s.field != 0) reads.push_back(&s);
    }
    std::stable_sort(reads.begin(), reads.end(), [](const ArgSource* a, const ArgSource* b) { return a->field < b->field; });
    return reads;
}

}  // namespace

std::wstring Title(const CommandRow& row, Lang lang) {
    // Hidden rows have no path, so they are titled by their id, as in "Command 36864".
    if (row.kind == RowKind::Hidden) return std::wstring(Word(lang, L"Command ", L"Befehl ")) + std::to_wstring(row.id);
    const std::size_t cut = row.path.rfind(L'/');
    // Only the last path segment is kept, so "&Menu/&Text" passes "&Text" to WithoutMnemonics.
    return WithoutMnemonics(cut == std::wstring_view::npos ? row.path : row.path.substr(cut + 1));
}

std::wstring Place(const CommandRow& row) {
    if (row.kind == RowKind::Hidden) return L"hidden";
    std::wstring out;
    std::wstring_view rest = row.path;
    // "a/b/c" becomes "a > b > c", and a path with no slash yields its one segment.
    while (true) {
        const std::size_t cut = rest.find(L'/');
        out += WithoutMnemonics(rest.substr(0, cut));
        if (cut == std::wstring_view::npos) break;
        out += L" > ";
        rest.remove_prefix(cut + 1);
    }
    return out;
}

std::wstring ScriptPlace(CommandRows rows, const CommandRow& row) {
    std::wstring place = Place(row);
    if (row.kind != RowKind::Button) return place;
    int same = 0, mine = 0;
    for (const CommandRow& other : rows) {
        if (other.kind != RowKind::Button || Place(other) != place) continue;
        ++same;
        // mine is the row's 1-based position among buttons with the same place. Three buttons at
        // "Panel > Go" become "#1" to "#3", while a button alone at its place gets no suffix.
        if (&other == &row) mine = same;
    }
    return same > 1 ? place + L" #" + std::to_wstring(mine) : place;
}

namespace {

std::wstring Lower(std::wstring_view s) {
    std::wstring out(s);
    // towlower works one character at a time under the current C locale.
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

// How many single-character edits turn a into b.
std::size_t Distance(std::wstring_view a, std::wstring_view b) {
    // Edit distance with one row: row[j] holds the distance from a's first i characters to b's
    // first j, and diagonal keeps the previous row's value at j-1. For example, "cat" and "cut"
    // give 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Every place of one kind, as written and in lower case.
struct Places {
    // Parallel vectors: lower[i] is places[i].first in lower case.
    std::vector<std::pair<std::wstring, const CommandRow*>> places;
    std::vector<std::wstring> lower;
};

Places MakePlaces(CommandRows rows, RowKind kind) {
    Places p;
    for (const CommandRow& row : rows) {
        if (row.kind != kind) continue;
        p.places.emplace_back(ScriptPlace(rows, row), &row);
        p.lower.push_back(Lower(p.places.back().first));
    }
    return p;
}

// The catalogue's places are made once: a script names a command on every other line.
const Places& PlacesOf(CommandRows rows, RowKind kind, Places& scratch) {
    // The catalogue is recognized by where its storage lies, not by its contents. Any other span
    // is rebuilt into scratch on each call, so the reference returned is only good while scratch
    // lives.
    if (rows.data() == Catalogue().data() && rows.size() == Catalogue().size()) {
        static const Places items = MakePlaces(Catalogue(), RowKind::Item);
        static const Places buttons = MakePlaces(Catalogue(), RowKind::Button);
        return kind == RowKind::Button ? buttons : items;
    }
    scratch = MakePlaces(rows, kind);
    return scratch;
}

}  // namespace

Expected<const CommandRow*> FindByPlace(CommandRows rows, std::wstring_view place, bool button, Lang lang) {
    const RowKind kind = button ? RowKind::Button : RowKind::Item;
    Places scratch;
    const Places& index = PlacesOf(rows, kind, scratch);
    const std::wstring lowerPlace = Lower(place);
    std::vector<const CommandRow*> exact, blind;
    for (std::size_t i = 0; i < index.places.size(); ++i) {
        if (index.places[i].first == place) exact.push_back(index.places[i].second);
        if (index.lower[i] == lowerPlace) blind.push_back(index.places[i].second);
    }
    // A single exact match wins. A case-blind match is used only when nothing matches exactly and
    // it is the only one. Two or more matches of either kind fall through to the error.
    if (exact.size() == 1) return exact.front();
    if (exact.empty() && blind.size() == 1) return blind.front();
    // The copy is sorted by distance to the lower-cased name. The sort is stable, so places at the
    // same distance keep the order of the rows.
    std::vector<std::pair<std::wstring, const CommandRow*>> places = index.places;
    std::stable_sort(places.begin(), places.end(), [&](const auto& a, const auto& b) {
        return Distance(Lower(a.first), lowerPlace) < Distance(Lower(b.first), lowerPlace);
    });
    std::wstring nearest;
    // Up to three places, each quoted and separated by commas; the text stays empty when there are
    // no places of this kind.
    for (std::size_t i = 0; i < places.size() && i < 3; ++i) nearest += (i ? L"\", \"" : L"\"") + places[i].first;
    if (!nearest.empty()) nearest += L"\"";
    const bool german = lang == Lang::German;
    // Buttons that share a group and caption are told apart by their number.
    if (button && exact.empty() && blind.empty()) {
        // Given the bare caption "Panel > Go" while "Panel > Go #1" to "#3" exist, fits is 3 and
        // the message asks for "#1" ... "#3".
        std::size_t fits = 0;
        for (const auto& [p, row] : places) fits += p.starts_with(std::wstring(place) + L" #");
        if (fits > 1) {
            const std::wstring first = Quoted(std::wstring(place) + L" #1");
            const std::wstring last = Quoted(std::wstring(place) + L" #" + std::to_wstring(fits));
            if (german) return Outcome::Failed(fmt::format(L"es gibt {} Knöpfe {}: einen als {} ... {} nennen", fits, Quoted(place), first, last));
            return Outcome::Failed(fmt::format(L"there are {} buttons {}: name one as {} ... {}", fits, Quoted(place), first, last));
        }
    }
    if (german) {
        return Outcome::Failed(fmt::format(L"{} {} gibt es nicht; am nächsten: {}", button ? L"einen Knopf" : L"einen Menüpunkt",
                                           Quoted(place), nearest));
    }
    return Outcome::Failed(fmt::format(L"no {} {}; the nearest: {}", button ? L"button" : L"menu item", Quoted(place), nearest));
}

std::wstring AwaitedText(CommandRows rows, std::span<const PendingJob> jobs, Lang lang) {
    if (jobs.empty()) return {};
    const PendingJob& first = jobs.front();
    std::wstring text;
    // An id with no row is described by its slot: slots from kShowTableSlotBase up are named as
    // the show table, and the rest by their number.
    if (const CommandRow* row = FindCommand(rows, first.id); row == nullptr) {
        text = first.slot >= kShowTableSlotBase ? std::wstring(Word(lang, L"show table", L"Show-Tabelle"))
                                                : L"slot " + std::to_wstring(first.slot);
    } else if (row->kind == RowKind::Hidden) {
        // "hidden" alone would not say which of them.
        text = std::wstring(Word(lang, L"hidden ", L"verborgen ")) + std::to_wstring(row->id);
    } else {
        text = Place(*row);
    }
    // Only the first job is named, with its handle; the others are only counted, as in "Editor >
    // Save (job 7) and 2 more".
    text += L" (" + std::wstring(Word(lang, L"job ", L"Auftrag ")) + std::to_wstring(first.handle) + L")";
    if (jobs.size() > 1) {
        text += L" " + Format(Word(lang, L"and %u more", L"und %u weitere"), static_cast<unsigned>(jobs.size() - 1));
    }
    return text;
}

std::wstring ReaderText(const ArgSource& s, Lang lang) {
    // The row's note is added only for Short, Long and Unsigned reads. Derived reads show the
    // note's text alone, and the other kinds ignore it.
    const std::wstring note = s.text.empty() ? L"" : L", " + RowWords(s.text, lang);
    const std::wstring exactly(Word(lang, L"exactly ", L"genau "));
    const std::wstring_view otherwise = Word(lang, L", else ", L", sonst ");
    switch (s.as) {
        case ReadAs::Text: return std::wstring(Word(lang, L"text", L"Text"));
        case ReadAs::Short: return L"%hd" + note;
        case ReadAs::Long: return L"%ld" + note;
        case ReadAs::Unsigned: return L"%lu" + note;
        case ReadAs::LongBits: return std::wstring(Word(lang, L"%ld as unsigned", L"%ld, als vorzeichenlos"));
        case ReadAs::Hex: return L"%lx";
        // A test against "yes" reads 'exactly "yes" → 1, else 0'.
        case ReadAs::Is: return exactly + Quoted(s.text) + std::wstring(kArrow) + L"1" + std::wstring(otherwise) + L"0";
        case ReadAs::IsNot: return exactly + Quoted(s.text) + std::wstring(kArrow) + L"0" + std::wstring(otherwise) + L"1";
        case ReadAs::NonZero: return std::wstring(Word(lang, L"%ld, not 0", L"%ld, ungleich 0")) + std::wstring(kArrow) + L"1";
        case ReadAs::List: return std::wstring(Word(lang, L"list, cut at |", L"Liste, getrennt an |"));
        case ReadAs::Derived: return RowWords(s.text, lang);
        // These kinds take no field; Constants and Calls describe them instead.
        case ReadAs::Fixed:
        case ReadAs::FixedText:
        case ReadAs::Own:
        case ReadAs::Call: break;
    }
    return L"";
}

std::wstring ConstantText(const ArgSource& s, Lang lang) {
    switch (s.as) {
        case ReadAs::Fixed: return std::to_wstring(s.value);
        case ReadAs::FixedText: return Quoted(s.text);
        default: return RowWords(s.text, lang);
    }
}

std::wstring Constants(const CommandRow& row, Lang lang) {
    std::wstring out;
    for (const ArgSource& s : row.reads) {
        // Every read that takes no field is listed here except calls, which Calls lists.
        if (s.field != 0 || s.as == ReadAs::Call) continue;
        if (!out.empty()) out += L", ";
        out += ArgumentName(s) + L" = " + ConstantText(s, lang);
    }
    return out;
}

std::wstring Calls(const CommandRow& row) {
    std::wstring out;
    for (const ArgSource& s : row.reads) {
        if (s.as != ReadAs::Call) continue;
        if (!out.empty()) out += L", ";
        out += CallName(s.call);
    }
    return out;
}

std::wstring Short(const CommandRow& row, Lang lang) {
    std::wstring out = Title(row, lang) + std::wstring(kDash);
    const auto reads = FieldReads(row);
    // With no field reads, the hint names the calls and the constants, or says the row calls
    // nothing.
    if (reads.empty()) {
        const std::wstring calls = Calls(row);
        if (calls.empty()) return out + std::wstring(Word(lang, L"does nothing", L"ruft nichts auf"));
        const std::wstring constants = Constants(row, lang);
        return out + calls + (constants.empty() ? std::wstring(Word(lang, L", no fields", L", keine Felder")) : L": " + constants);
    }
    // field starts at 0, a value no read from FieldReads has. Reads of field 1 "count" and field 2
    // "name" and "flag" give "1 count · 2 name + flag".
    int field = 0;
    for (const ArgSource* s : reads) {
        if (s->field == field) {
            out += L" + " + ArgumentName(*s) + Note(*s);
            continue;
        }
        if (field != 0) out += kDot;
        field = s->field;
        out += std::to_wstring(field) + L" " + ArgumentName(*s) + Note(*s);
    }
    return out;
}

std::wstring Full(const CommandRow& row, Lang lang) {
    const std::wstring calls = Calls(row);
    // A title line with the calls, then one line per field read with how it is read, then an
    // "always:" line listing the constants.
    std::wstring out = Title(row, lang) + L": " + (calls.empty() ? std::wstring(Word(lang, L"does nothing", L"ruft nichts auf")) : calls);
    for (const ArgSource* s : FieldReads(row)) {
        out += L"\n" + std::to_wstring(s->field) + L" " + ArgumentName(*s) + L": " + ReaderText(*s, lang);
    }
    const std::wstring constants = Constants(row, lang);
    if (!constants.empty()) out += L"\n" + std::wstring(Word(lang, L"always: ", L"immer: ")) + constants;
    return out;
}

// Every read of field n, joined by commas; empty when the row does not read that field.
std::wstring FieldUse(const CommandRow& row, int n, Lang lang) {
    std::wstring out;
    for (const ArgSource& s : row.reads) {
        if (s.field != n) continue;
        if (!out.empty()) out += L", ";
        out += ArgumentName(s) + L" (" + ReaderText(s, lang) + L")";
    }
    return out;
}

}  // namespace vantel::hint
