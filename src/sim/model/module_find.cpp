// Finding text and blocks in a module, and rewriting its declaration.
#include "sim/model/module_language.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <unordered_set>
#include <utility>

#include "sim/model/module_lexer.h"

namespace vantel::sim {

using namespace lexer;

namespace {

// ---------------------------------------------------------------------------------------
// Find

// A position in the text: 0-based line and character index.
struct Pos {
    std::int64_t line;
    std::int64_t index;
};

// Used as a column meaning "to the end of the line"; Scan cuts it down to the line's real length.
constexpr std::int64_t kLineEnd = std::numeric_limits<std::int32_t>::max();

// first and last are the earliest and latest hits in text order; a forward Find uses first and a
// backward Find uses last.
struct Hits {
    std::optional<Pos> first, last;
    std::int32_t count = 0;
};

// Every hit that starts at or after `from` and ends at or before `to` (exclusive end).
Hits Scan(const std::vector<std::wstring>& lines, const std::wstring& needle, Pos from, Pos to, const FindOptions& o) {
    Hits h;
    const auto n = static_cast<std::int64_t>(needle.size());
    // An end line past the text, such as Find's textEnd {size, 0}, is cut to the last line, so
    // every line through the end is scanned in full.
    const std::int64_t lastLine = std::min<std::int64_t>(to.line, static_cast<std::int64_t>(lines.size()) - 1);
    std::wstring folded;
    for (std::int64_t ln = std::max<std::int64_t>(from.line, 0); ln <= lastLine; ++ln) {
        const std::wstring& line = lines[static_cast<std::size_t>(ln)];
        const auto size = static_cast<std::int64_t>(line.size());
        // The start index limits only the first line, and the end index limits only the last line;
        // lines in between are scanned whole.
        const std::int64_t lo = ln == from.line ? std::max<std::int64_t>(from.index, 0) : 0;
        const std::int64_t hi = ln == to.line ? std::min(to.index, size) : size;
        // A line whose window is shorter than the needle cannot hold a hit.
        if (hi - lo < n) continue;
        std::wstring_view hay = line;
        // Find has already upper-cased the needle in this case, so the upper-cased line is
        // searched.
        if (!o.matchCase) {
            folded = UpperText(line);
            hay = folded;
        }
        for (auto i = hay.find(needle, static_cast<std::size_t>(lo));
             i != std::wstring_view::npos && static_cast<std::int64_t>(i) + n <= hi; i = hay.find(needle, i + 1)) {
            // The word check looks at the characters just before and just after the hit in the
            // original line.
            if (o.wholeWord && ((i > 0 && IsWordChar(line[i - 1])) ||
                                (i + needle.size() < line.size() && IsWordChar(line[i + needle.size()])))) {
                continue;
            }
            const Pos p{ln, static_cast<std::int64_t>(i)};
            if (!h.first) h.first = p;
            h.last = p;
            ++h.count;
        }
    }
    return h;
}

// Comma-separated identifiers written "A, B"; nullopt when the text holds anything else.
std::optional<std::wstring> NormalParams(std::wstring_view text) {
    // Blank or empty text gives an empty list, which is valid; "  a ,b" gives "a, b".
    std::wstring list;
    std::size_t p = 0;
    const auto skip = [&] {
        while (p < text.size() && IsBlank(text[p])) ++p;
    };
    skip();
    if (p == text.size()) return list;
    for (;;) {
        const std::size_t start = p;
        while (p < text.size() && IsIdentChar(text[p])) ++p;
        const auto name = text.substr(start, p - start);
        if (!IsIdentifier(name)) return std::nullopt;
        if (!list.empty()) list += L", ";
        list += name;
        skip();
        if (p == text.size()) return list;
        // Anything between two names other than blanks and one comma, as in "a b", rejects the
        // whole text.
        if (text[p] != L',') return std::nullopt;
        ++p;
        skip();
    }
}

}  // namespace

FindHit Find(const std::vector<std::wstring>& lines, std::wstring_view text, const FindOptions& o) {
    FindHit result;
    // An empty search text gives the default result, with no hit.
    if (text.empty()) return result;
    const std::wstring needle = o.matchCase ? std::wstring(text) : UpperText(text);
    const auto n = static_cast<std::int64_t>(needle.size());
    const Pos textStart{0, 0};
    const Pos textEnd{static_cast<std::int64_t>(lines.size()), 0};
    // The option lines and columns are 1-based, and 0 means "from the start" or "to the end" of
    // the text or line.
    const std::int64_t line = o.line, column = o.column, endLine = o.endLine, endColumn = o.endColumn;

    std::optional<Pos> hit;
    if (o.forward) {
        // Forward searching runs from (line-1, column-1) up to an exclusive end at endColumn on
        // endLine; endColumn 0 takes the whole end line.
        const Pos start = o.line == 0 ? textStart : Pos{line - 1, o.column == 0 ? 0 : column - 1};
        const Pos stop = o.endLine == 0 ? textEnd : Pos{endLine - 1, o.endColumn == 0 ? kLineEnd : endColumn};
        const Hits h = Scan(lines, needle, start, stop, o);
        // count covers only hits inside the range, not the wrapped part.
        result.count = h.count;
        hit = h.first;
        // The wrapped part: hits that start before the start.
        if (!hit && o.wrap) hit = Scan(lines, needle, textStart, Pos{start.line, start.index + n - 1}, o).first;
    } else {
        // Backward searching takes the last hit between the stop and the start, so the start
        // column is used as the exclusive end.
        const Pos start = o.line == 0 ? textEnd : Pos{line - 1, o.column == 0 ? kLineEnd : column};
        const Pos stop = o.endLine == 0 ? textStart : Pos{endLine - 1, o.endColumn == 0 ? 0 : endColumn - 1};
        const Hits h = Scan(lines, needle, stop, start, o);
        result.count = h.count;
        hit = h.last;
        // The wrapped part: hits that end after the start.
        if (!hit && o.wrap) hit = Scan(lines, needle, Pos{start.line, start.index - n + 1}, textEnd, o).last;
    }
    if (hit) {
        // The result is reported 1-based, with the needle's length.
        result.line = static_cast<std::int32_t>(hit->line + 1);
        result.column = static_cast<std::int32_t>(hit->index + 1);
        result.length = static_cast<std::int32_t>(n);
    }
    return result;
}

StructHit FindStruct(const std::vector<std::wstring>& lines, std::int32_t line, StructKind kind, bool enclosing) {
    const auto matches = [kind](StructKind k) { return kind == StructKind::Any || kind == k; };
    // line is 1-based; values below 1 are treated as the first line.
    const std::size_t from = static_cast<std::size_t>(std::max(line, 1) - 1);
    if (!enclosing) {
        // Without enclosing, this finds the first block start of the wanted kind at or after the
        // line; BlockStart returning Any means the line starts no block.
        for (std::size_t i = from; i < lines.size(); ++i) {
            const Line l(lines[i]);
            const StructKind k = BlockStart(Classify(l).kind);
            if (k != StructKind::Any && matches(k)) {
                return {static_cast<std::int32_t>(i + 1), k, std::wstring(l.Text())};
            }
        }
        return {};
    }
    BlockStack blocks;
    // Lines are replayed from the top through the given line, so a block that starts on that line
    // counts as enclosing it.
    for (std::size_t i = 0; i < lines.size() && i <= from; ++i) {
        const Stmt s = Classify(Line(lines[i])).kind;
        if (const StructKind k = BlockStart(s); k != StructKind::Any) {
            blocks.Push({k, static_cast<std::int32_t>(i + 1), 0});
        } else if (const StructKind e = BlockEnd(s); i < from && e != StructKind::Any && blocks.IsOpen(e)) {
            // The line of a block's end still belongs to the block.
            blocks.CloseTo(e, [](const BlockStack::Block&) {});
        }
    }
    const auto& open = blocks.Blocks();
    // Searching from the innermost open block outwards returns the nearest enclosing block of the
    // wanted kind.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (matches(it->kind)) {
            const auto at = static_cast<std::size_t>(it->line - 1);
            return {it->line, it->kind, std::wstring(Line(lines[at]).Text())};
        }
    }
    return {};
}

bool Redeclare(std::vector<std::wstring>& lines, std::wstring_view name, std::optional<std::wstring_view> params) {
    // Only the module's first statement is rewritten, and only if it is a DEF or DEFDAT
    // declaration; every false return leaves lines untouched.
    const std::size_t i = FirstStatement(lines);
    if (i == lines.size()) return false;
    const Line l(lines[i]);
    const Statement st = Classify(l);
    if (st.kind != Stmt::Def && st.kind != Stmt::DefDat) return false;

    const std::size_t namePos = l.Skip(st.next);
    const auto oldName = l.Word(namePos, false);
    // An empty name keeps the old one, so this call can change just the parameters.
    if (name.empty()) name = oldName;
    if (!IsIdentifier(name)) return false;

    // The tail is the text after the old name up to l.end; it is kept unless params are given, and
    // the text from l.end on is appended unchanged.
    std::wstring tail(l.s.substr(namePos + oldName.size(), l.end - namePos - oldName.size()));
    if (params) {
        const auto list = NormalParams(*params);
        if (!list) return false;
        if (st.kind == Stmt::DefDat) {
            // A DEFDAT accepts only an empty list and keeps its tail as it was.
            if (!list->empty()) return false;
        } else {
            // For example, params "a,b" give the tail " ( a, b )", and an empty list gives " ( )".
            tail = list->empty() ? L" ( )" : L" ( " + *list + L" )";
        }
    }
    std::wstring out(l.s.substr(0, st.next));
    // Whatever spacing stood before the name is replaced by a single space.
    out += L' ';
    out += name;
    out += tail;
    out += l.s.substr(l.end);
    lines[i] = std::move(out);
    return true;
}

}  // namespace vantel::sim
