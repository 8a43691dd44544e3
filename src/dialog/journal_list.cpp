/*
 * Turns journal entries into the list's text: one cell per column and a detail block for one
 * entry. Its filter keeps an entry whose kind matches and whose path, text, reason or call
 * contains the typed text, compared case-folded. The typed text is folded once by FoldFilter; each
 * entry's characters are folded as they are compared.
 */
#include "dialog/journal_list.h"

#include <algorithm>
#include <cwctype>

#include <fmt/xchar.h>

#include "jobs/journal_format.h"
#include "platform/text.h"
#include "platform/translate.h"

namespace vantel {
namespace {


// Locale-independent for ASCII and Latin-1, where most of our text lives.
wchar_t Fold(wchar_t c) {
    if (c < 0x80) return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
    // Latin-1 capitals sit 32 below their small letters, so 'É' (0xC9) becomes 0xE9; 0xD7 is
    // skipped because it is no letter.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 32);
    // Any other character falls back to towlower, which follows the C locale in use.
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// needle is folded already.
bool ContainsFolded(std::wstring_view hay, std::wstring_view needle) {
    // Only hay is folded here; with an unfolded needle, capitals typed in it would never match.
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                       [](wchar_t h, wchar_t n) { return Fold(h) == n; }) != hay.end();
}

// The call is UTF-8; an ASCII needle never matches inside a multi-byte sequence, so it is
// searched as bytes without decoding.
bool CallContains(const std::string& call, std::wstring_view needle) {
    const bool ascii = std::all_of(needle.begin(), needle.end(), [](wchar_t c) { return c < 0x80; });
    if (!ascii) return ContainsFolded(FromUtf8(call), needle);
    // Bytes from 0x80 up become values 0x80 to 0xFF, which no ASCII needle character equals; only
    // A to Z are folded.
    return std::search(call.begin(), call.end(), needle.begin(), needle.end(), [](char h, wchar_t n) {
               return static_cast<wchar_t>(h >= 'A' && h <= 'Z' ? h + 32 : static_cast<unsigned char>(h)) == n;
           }) != call.end();
}

}  // namespace

std::wstring CellText(const JournalEntry& e, int column) {
    switch (column) {
        case kSeqColumn: return std::to_wstring(e.seq);
        case kTimeColumn: return FromUtf8(JournalClock(e.timeMs));
        case kKindColumn: return Tr(KindTitle(e.kind));
        case kPathColumn: return CommandText(e.path, e.id);
        case kHandleColumn: return e.handle ? std::to_wstring(*e.handle) : std::wstring();
        // The failure box says only that; why stands beside it, as in the status line.
        case kTextColumn: return e.reason.empty() ? e.Summary() : e.Summary() + Tr(L" \u2014 Fehler: ") + e.reason;
        case kLatencyColumn: return e.latencyMs ? fmt::format(L"{} ms", *e.latencyMs) : std::wstring();
        default: return {};
    }
}

std::wstring FoldFilter(std::wstring_view typed) {
    std::wstring folded;
    for (const wchar_t c : typed) folded += Fold(c);
    return folded;
}

bool PassesFilter(const JournalEntry& e, int kindIndex, std::wstring_view folded) {
    // A negative kindIndex lets every kind through; otherwise it is compared with the enum's
    // value.
    if (kindIndex >= 0 && static_cast<int>(e.kind) != kindIndex) return false;
    if (folded.empty()) return true;
    return ContainsFolded(e.path, folded) || ContainsFolded(e.text, folded) || ContainsFolded(e.reason, folded) ||
           CallContains(e.call, folded);
}

std::wstring Grouped(std::uint64_t n) {
    std::wstring digits = std::to_wstring(n);
    // Dots go in from the right, so the earlier positions stay valid: 1234567 gets one at 4
    // ("1234.567"), then at 1 ("1.234.567"), while 999 gets none.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), 1, L'.');
    }
    return digits;
}

std::wstring AgeText(std::int64_t ms) {
    if (ms < 0) return L"?";
    if (ms < 1000) return fmt::format(L"{} ms", ms);
    // One decimal after a comma, cut and not rounded: 1999 ms gives "1,9 s".
    return fmt::format(L"{},{} s", ms / 1000, ms % 1000 / 100);
}

std::wstring CommandText(std::wstring_view path, int id) {
    if (!path.empty() || id == 0) return TrPath(path);
    return fmt::format(fmt::runtime(Tr(L"Befehl {}")), id);
}

std::wstring SlotText(int slot) {
    // Slots from kShowTableSlotBase up are numbered from 0 again as show tables, so base + 3 gives
    // "Show-Tabelle 3".
    if (slot >= kShowTableSlotBase) return fmt::format(fmt::runtime(Tr(L"Show-Tabelle {}")), slot - kShowTableSlotBase);
    return std::to_wstring(slot);
}

std::wstring DetailText(const JournalEntry& e) {
    std::wstring out = fmt::format(fmt::runtime(Tr(L"Nr. {}   {}   {}\n")), e.seq, FromUtf8(JournalTime(e.timeMs)),
                                   Tr(KindTitle(e.kind)));
    const auto line = [&out](std::wstring_view label, const std::wstring& value) {
        // Every label, marked or not, is translated here and padded to 11 characters so that the
        // values line up.
        out += fmt::format(L"{:<11}{}\n", Tr(label), value);
    };
    if (!e.path.empty() || e.id != 0) {
        // With both, the id follows the path in brackets; with only one, CommandText picks it.
        const bool both = e.id != 0 && !e.path.empty();
        line(TrMark(L"Befehl:"), both ? fmt::format(L"{} ({})", TrPath(e.path), e.id) : CommandText(e.path, e.id));
    }
    if (e.handle) line(L"Handle:", std::to_wstring(*e.handle));
    if (e.slot) line(L"Slot:", SlotText(*e.slot));
    if (e.latencyMs) line(TrMark(L"Latenz:"), fmt::format(L"{} ms", *e.latencyMs));
    if (!e.call.empty()) line(TrMark(L"Aufruf:"), FromUtf8(e.call));
    if (e.ret) line(TrMark(L"Rückgabe:"), std::to_wstring(*e.ret));
    if (e.type) line(TrMark(L"Meldung:"), fmt::format(fmt::runtime(Tr(L"Typ {}, wParam {}")), *e.type, e.wParam.value_or(0)));
    // wParam gets a line of its own only without a type, since the message line already shows it,
    // as 0 when it is absent.
    if (!e.type && e.wParam) line(L"wParam:", std::to_wstring(*e.wParam));
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        // Parameters are numbered from 1, right-aligned in two places; only the first carries the
        // label.
        line(i == 0 ? TrMark(L"Parameter:") : L"", fmt::format(L"{:>2} {}", i + 1, e.params[i]));
    }
    if (!e.buttons.empty()) {
        std::wstring buttons;
        for (std::size_t i = 0; i < e.buttons.size(); ++i) buttons += (i ? L" | " : L"") + e.buttons[i];
        line(TrMark(L"Knöpfe:"), buttons);
    }
    if (e.answer) line(TrMark(L"Antwort:"), std::to_wstring(*e.answer));
    if (ShowsSomething(e.kind)) line(TrMark(L"Gezeigt:"), e.shown ? Tr(L"ja") : Tr(L"nein, nur im Protokoll"));
    if (!e.reason.empty()) line(TrMark(L"Grund:"), e.reason);
    if (!e.text.empty()) {
        std::wstring text = e.text;
        // Carriage returns are dropped so that CRLF text breaks each line once.
        std::erase(text, L'\r');
        out += L"\n" + text;
    }
    return out;
}

}  // namespace vantel
