/*
 * Checks module text line by line and reports its faults, and reads a module's declared name and
 * the modules it calls. Analyse runs an Analyser that classifies each line with the lexer, treats
 * the first statement as the DEF or DEFDAT header, and hands every later one to the code or data
 * checker. Each checker returns at most one Fault for its line. IF, LOOP, FOR and WHILE push onto
 * a BlockStack and their ends pop it; blocks left open are reported at their first line when an
 * end or the end of the text is reached. Faults are collected as indexes, sorted by line and
 * column, capped at kMaxCodeErrors, and only then given their text.
 */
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
// Analyser

enum Err : std::int32_t {
    // These numbers are what CodeError.number carries; ErrorText gives each one its message.
    kDefExpected = 2001,
    kEndExpected = 2002,
    kUnknownStatement = 2003,
    kNoOpenBlock = 2004,
    kBlockNotClosed = 2005,
    kNameExpected = 2006,
    kAfterEnd = 2007,
    kOpenParenExpected = 2008,
    kCloseParenExpected = 2009,
    kValueExpected = 2010,
    kThenExpected = 2011,
    kToExpected = 2012,
    kEqualsExpected = 2013,
    kSecExpected = 2014,
    kNumberExpected = 2015,
    kBraceExpected = 2016,
    kUnexpectedText = 2017,
    kDefDatExpected = 2018,
    kEndDatExpected = 2019,
    kTypeExpected = 2020,
    kDeclExpected = 2021,
    kNotAllowed = 2022,
    kDeclaredTwice = 2023,
};

// A number outside Err gets an empty message; Run calls this only for the faults kept after
// sorting and truncation.
const wchar_t* ErrorText(std::int32_t n) {
    switch (n) {
        case kDefExpected: return L"DEF expected";
        case kEndExpected: return L"END expected";
        case kUnknownStatement: return L"unknown statement";
        case kNoOpenBlock: return L"no open block to end";
        case kBlockNotClosed: return L"block not closed";
        case kNameExpected: return L"name expected";
        case kAfterEnd: return L"statement after the end";
        case kOpenParenExpected: return L"'(' expected";
        case kCloseParenExpected: return L"')' expected";
        case kValueExpected: return L"value expected";
        case kThenExpected: return L"THEN expected";
        case kToExpected: return L"TO expected";
        case kEqualsExpected: return L"'=' expected";
        case kSecExpected: return L"SEC expected";
        case kNumberExpected: return L"number expected";
        case kBraceExpected: return L"'}' expected";
        case kUnexpectedText: return L"unexpected text";
        case kDefDatExpected: return L"DEFDAT expected";
        case kEndDatExpected: return L"ENDDAT expected";
        case kTypeExpected: return L"type expected";
        case kDeclExpected: return L"DECL expected";
        case kNotAllowed: return L"statement not allowed here";
        case kDeclaredTwice: return L"name declared twice";
        default: return L"";
    }
}

// A fault on the line being checked: number and 0-based index.
struct Fault {
    std::int32_t number;
    // A 0-based index into the line string; Add turns it into the 1-based column.
    std::size_t at;
};
using Check = std::optional<Fault>;

// Checkers return on their first fault, which is how each line yields at most one.
Check Nothing() { return std::nullopt; }
Check At(std::int32_t number, std::size_t at) { return Fault{number, at}; }

// Nothing may follow position p.
Check Done(const Line& l, std::size_t p) {
    // The line's end already excludes a trailing comment and blanks, so any character left is
    // reported where it stands.
    p = l.Skip(p);
    return p < l.end ? At(kUnexpectedText, p) : Nothing();
}

// Comma-separated identifiers up to the closing parenthesis; p is just after '('.
// On success p is just after ')'.
Check ParamList(const Line& l, std::size_t& p) {
    // "()" is accepted at once; "(A, B)" loops twice; in "(A B)" the fault is ')' expected at B,
    // and in "(A,)" it is name expected at ')'.
    p = l.Skip(p);
    if (p < l.end && l.s[p] == L')') {
        ++p;
        return Nothing();
    }
    for (;;) {
        const auto name = l.Word(p, false);
        if (!IsIdentifier(name)) return At(kNameExpected, p);
        p = l.Skip(p + name.size());
        if (p >= l.end) return At(kCloseParenExpected, l.end);
        if (l.s[p] == L')') {
            ++p;
            return Nothing();
        }
        if (l.s[p] != L',') return At(kCloseParenExpected, p);
        p = l.Skip(p + 1);
    }
}

// A variable: a name, or a '$' name (system variables, which may shadow keywords).
bool IsVariable(std::wstring_view w) {
    // A lone '$' is not a variable; after the '$' no keyword check is made, and Word has already
    // limited which characters follow.
    if (!w.empty() && w[0] == L'$') return w.size() > 1;
    return IsIdentifier(w);
}

// A name at p (a variable, or else an identifier), then after blanks the character c, else
// the fault missing; on success p is just after c.
Check NameThen(const Line& l, std::size_t& p, bool variable, wchar_t c, std::int32_t missing) {
    // Word takes a leading '$' only when a variable is wanted, so an identifier position never
    // accepts one.
    const auto name = l.Word(p, variable);
    if (!(variable ? IsVariable(name) : IsIdentifier(name))) return At(kNameExpected, p);
    p = l.Skip(p + name.size());
    if (p >= l.end || l.s[p] != c) return At(missing, p);
    ++p;
    return Nothing();
}

Check CheckDef(const Line& l, const Statement& st) {
    // "DEF Main(A, B)" passes; any text after ')' fails through Done.
    std::size_t p = l.Skip(st.next);
    if (auto f = NameThen(l, p, false, L'(', kOpenParenExpected)) return f;
    if (auto f = ParamList(l, p)) return f;
    return Done(l, p);
}

Check CheckDefDat(const Line& l, const Statement& st) {
    const std::size_t p = l.Skip(st.next);
    const auto name = l.Word(p, false);
    if (!IsIdentifier(name)) return At(kNameExpected, p);
    return Done(l, p + name.size());
}

Check CheckMotion(const Line& l, const Statement& st) {
    std::size_t p = l.Skip(st.next);
    // In the brace form only a closing '}' is required; the text between the braces is not
    // checked.
    if (p < l.end && l.s[p] == L'{') {
        // Cutting at l.end keeps a '}' inside the trailing comment from counting.
        const std::size_t close = l.s.substr(0, l.end).find(L'}', p);
        if (close == std::wstring_view::npos) return At(kBraceExpected, l.end);
        return Done(l, close + 1);
    }
    // Otherwise a single point name, '$' names allowed.
    const auto point = l.Word(p, true);
    if (!IsVariable(point)) return At(kNameExpected, p);
    return Done(l, p + point.size());
}

Check CheckWait(const Line& l, const Statement& st) {
    std::size_t p = l.Skip(st.next);
    const auto sec = l.Word(p, false);
    if (!SameWord(sec, L"SEC")) return At(kSecExpected, p);
    p = l.Skip(p + sec.size());
    // "SEC 2", "SEC 0.5", "SEC .5" and "SEC 5." all pass, since digits are needed on only one side
    // of the dot; "SEC ." fails at the dot.
    const std::size_t start = p;
    while (p < l.end && IsDigit(l.s[p])) ++p;
    bool digits = p > start;
    if (p < l.end && l.s[p] == L'.') {
        const std::size_t frac = ++p;
        while (p < l.end && IsDigit(l.s[p])) ++p;
        digits = digits || p > frac;
    }
    if (!digits) return At(kNumberExpected, start);
    return Done(l, p);
}

// The last word of the statement when it is `word` on its own, else npos.
std::size_t TrailingWord(const Line& l, std::size_t from, std::wstring_view word) {
    // Guards the subtraction below when the statement is shorter than the word.
    if (l.end < from + word.size()) return std::wstring_view::npos;
    const std::size_t at = l.end - word.size();
    if (!SameWord(l.s.substr(at, word.size()), word)) return std::wstring_view::npos;
    // The word must start a word: "IF xTHEN" finds no THEN, because 'x' is a word character.
    if (at > from && IsWordChar(l.s[at - 1])) return std::wstring_view::npos;
    return at;
}

Check CheckIf(const Line& l, const Statement& st) {
    const std::size_t p = l.Skip(st.next);
    const std::size_t then = TrailingWord(l, p, L"THEN");
    if (then == std::wstring_view::npos) return At(kThenExpected, l.end);
    // "IF THEN" has nothing between the two words, so the condition is reported missing.
    if (then == p) return At(kValueExpected, then);
    return Nothing();
}

Check CheckFor(const Line& l, const Statement& st) {
    std::size_t p = l.Skip(st.next);
    if (auto f = NameThen(l, p, true, L'=', kEqualsExpected)) return f;
    const std::size_t from = l.Skip(p);
    // The first word TO that stands on its own.
    std::size_t to = std::wstring_view::npos;
    // Walks the words after '='. For "FOR I = 1 TO 10", from is at '1' and to lands on TO; the
    // character at j is never a word character, so the loop's ++i may step over it.
    for (std::size_t i = from; i < l.end; ++i) {
        if (!IsWordChar(l.s[i])) continue;
        std::size_t j = i;
        while (j < l.end && IsWordChar(l.s[j])) ++j;
        if (SameWord(l.s.substr(i, j - i), L"TO")) {
            to = i;
            break;
        }
        i = j;
    }
    if (to == std::wstring_view::npos) return At(kToExpected, l.end);
    // "FOR I = TO 5": no start value.
    if (to == from) return At(kValueExpected, to);
    // to + 2 is just past TO; "FOR I = 1 TO" has no end value.
    if (l.Skip(to + 2) >= l.end) return At(kValueExpected, l.end);
    return Nothing();
}

Check CheckWhile(const Line& l, const Statement& st) {
    return l.Skip(st.next) < l.end ? Nothing() : At(kValueExpected, l.end);
}

Check CheckAssign(const Line& l, const Statement& st) {
    // Classify made this an assignment only when '=' follows the first word after blanks, so eq is
    // that '='.
    const std::size_t eq = l.Skip(st.next);
    return l.Skip(eq + 1) < l.end ? Nothing() : At(kValueExpected, l.end);
}

Check CheckCall(const Line& l, const Statement& st) {
    // The + 1 steps over the '(' that Classify found after the name; depth then counts nested
    // parentheses until the matching ')'.
    std::size_t p = l.Skip(st.next) + 1;
    for (int depth = 1; p < l.end; ++p) {
        if (l.s[p] == L'(') ++depth;
        if (l.s[p] == L')' && --depth == 0) return Done(l, p + 1);
    }
    return At(kCloseParenExpected, l.end);
}

class Analyser {
public:
    Analyser(const std::vector<std::wstring>& lines, CodeKind kind) : lines_(lines), kind_(kind) {}

    std::vector<CodeError> Run() {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const Line l(lines_[i]);
            const Statement st = Classify(l);
            if (st.kind == Stmt::Empty) continue;
            // Set before any check so that Add, Report and Open use this 1-based line.
            line_ = static_cast<std::int32_t>(i + 1);
            // After END or ENDDAT, every non-empty line gets one fault at its first character.
            if (ended_) {
                Add(line_, l.begin, kAfterEnd);
            } else if (!started_) {
                started_ = true;
                First(l, st);
            } else {
                Report(Body(l, st));
            }
        }
        Finish();
        // Blocks found lost are added after faults on later lines, so order has to be restored; a
        // stable sort keeps insertion order among equal positions.
        std::stable_sort(errors_.begin(), errors_.end(), [](const CodeError& a, const CodeError& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        // Truncating after the sort keeps the earliest faults in the text.
        if (errors_.size() > kMaxCodeErrors) errors_.resize(kMaxCodeErrors);
        for (auto& e : errors_) e.text = ErrorText(e.number);
        return std::move(errors_);
    }

private:
    // The text comes last, for the faults that are kept.
    void Add(std::int32_t line, std::size_t index, std::int32_t number) {
        // Index + 1 gives the 1-based column.
        errors_.push_back({line, static_cast<std::int32_t>(index + 1), number, {}});
    }
    void Report(const Check& c) {
        if (c) Add(line_, c->at, c->number);
    }

    void First(const Line& l, const Statement& st) {
        const bool code = kind_ == CodeKind::Code;
        if (st.kind == (code ? Stmt::Def : Stmt::DefDat)) {
            Report(code ? CheckDef(l, st) : CheckDefDat(l, st));
            return;
        }
        // The fault is placed at the line's first character.
        Add(line_, l.begin, code ? kDefExpected : kDefDatExpected);
        // Read on as if the header were there; one fault for this line is enough.
        (void)Body(l, st);
    }

    void Finish() {
        if (!started_) {
            Add(1, 0, kind_ == CodeKind::Code ? kDefExpected : kDefDatExpected);
            return;
        }
        // END has already closed and reported every open block.
        if (ended_) return;
        CloseAll();
        const std::int32_t last = static_cast<std::int32_t>(lines_.size());
        // The column is one past the end of the text's last line, which may be a blank or comment
        // line: a last line "  X" gives column 4.
        Add(last, lines_.back().size(), kind_ == CodeKind::Code ? kEndExpected : kEndDatExpected);
    }

    // Open stored a 1-based column; the - 1 undoes it, since Add adds it back.
    void Lost(const BlockStack::Block& b) { Add(b.line, static_cast<std::size_t>(b.column - 1), kBlockNotClosed); }

    void CloseAll() {
        for (const auto& b : blocks_.TakeAll()) Lost(b);
    }

    void Open(StructKind k, const Line& l) {
        blocks_.Push({k, line_, static_cast<std::int32_t>(l.begin + 1)});
    }

    Check Close(StructKind k, const Line& l, const Statement& st) {
        // An end with no open block of its kind leaves the stack untouched.
        if (!blocks_.IsOpen(k)) return At(kNoOpenBlock, l.begin);
        // For IF, LOOP, ENDIF, the LOOP is reported as not closed and the IF is closed.
        blocks_.CloseTo(k, [this](const BlockStack::Block& b) { Lost(b); });
        return Done(l, st.next);
    }

    Check Body(const Line& l, const Statement& st) {
        return kind_ == CodeKind::Code ? CodeBody(l, st) : DataBody(l, st);
    }

    Check CodeBody(const Line& l, const Statement& st) {
        switch (st.kind) {
            // Blocks still open at END are reported at their first lines.
            case Stmt::End: {
                ended_ = true;
                CloseAll();
                return Done(l, st.next);
            }
            case Stmt::Motion: return CheckMotion(l, st);
            case Stmt::Wait: return CheckWait(l, st);
            case Stmt::Halt:
            case Stmt::Return: return Done(l, st.next);
            case Stmt::Assign: return CheckAssign(l, st);
            case Stmt::Call: return CheckCall(l, st);
            // The block opens even when its header has a fault, so its end still finds it.
            case Stmt::If: Open(StructKind::If, l); return CheckIf(l, st);
            case Stmt::Loop: Open(StructKind::Loop, l); return Done(l, st.next);
            case Stmt::For: Open(StructKind::For, l); return CheckFor(l, st);
            case Stmt::While: Open(StructKind::While, l); return CheckWhile(l, st);
            case Stmt::Else: {
                auto& b = blocks_.Blocks();
                // ELSE is allowed only directly inside the innermost IF, and only once per IF.
                if (b.empty() || b.back().kind != StructKind::If || b.back().hasElse) return At(kNotAllowed, l.begin);
                b.back().hasElse = true;
                return Done(l, st.next);
            }
            case Stmt::EndIf:
            case Stmt::EndLoop:
            case Stmt::EndFor:
            case Stmt::EndWhile: return Close(BlockEnd(st.kind), l, st);
            // Headers and data statements cannot appear inside a code module's body.
            case Stmt::Def:
            case Stmt::DefDat:
            case Stmt::EndDat:
            case Stmt::Decl: return At(kNotAllowed, l.begin);
            default: return At(kUnknownStatement, l.begin);
        }
    }

    Check DataBody(const Line& l, const Statement& st) {
        // Data lists have no blocks, so the block stack stays empty here.
        if (st.kind == Stmt::EndDat) {
            ended_ = true;
            return Done(l, st.next);
        }
        // Every other statement in a data list must be DECL.
        if (st.kind != Stmt::Decl) return At(kDeclExpected, l.begin);
        std::size_t p = l.Skip(st.next);
        const auto type = l.Word(p, false);
        if (!IsType(type)) return At(kTypeExpected, p);
        p = l.Skip(p + type.size());
        const auto name = l.Word(p, false);
        if (!IsIdentifier(name)) return At(kNameExpected, p);
        // Names are kept upper case, so "DECL INT a" after "DECL INT A" is a duplicate; the name
        // is recorded before the rest of its line is checked.
        if (!declared_.insert(UpperText(name)).second) return At(kDeclaredTwice, p);
        p = l.Skip(p + name.size());
        // The "= value" part is optional.
        if (p >= l.end) return Nothing();
        if (l.s[p] != L'=') return At(kEqualsExpected, p);
        return l.Skip(p + 1) < l.end ? Nothing() : At(kValueExpected, l.end);
    }

    // Only a reference: the Analyser must not outlive the lines, which Analyse keeps by using a
    // temporary.
    const std::vector<std::wstring>& lines_;
    const CodeKind kind_;
    std::vector<CodeError> errors_;
    BlockStack blocks_;
    // Filled only for data lists.
    std::unordered_set<std::wstring> declared_;
    std::int32_t line_ = 0;
    // Set by the first non-empty statement, which First checks as the header.
    bool started_ = false;
    // Set by END or ENDDAT; later statements are reported, not checked.
    bool ended_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------

std::vector<CodeError> Analyse(const std::vector<std::wstring>& lines, CodeKind kind) {
    // Run moves the faults out, so each Analyser runs once.
    return Analyser(lines, kind).Run();
}

std::wstring DeclaredName(const std::vector<std::wstring>& lines) {
    // Blank and comment lines before the header are skipped.
    const std::size_t i = FirstStatement(lines);
    if (i == lines.size()) return {};
    const Line l(lines[i]);
    const Statement st = Classify(l);
    if (st.kind != Stmt::Def && st.kind != Stmt::DefDat) return {};
    // The name is returned with its case as written.
    const auto name = l.Word(l.Skip(st.next), false);
    return IsIdentifier(name) ? std::wstring(name) : std::wstring();
}

std::vector<std::wstring> Dependencies(const std::vector<std::wstring>& lines) {
    std::set<std::wstring> called;
    // Every line is classified, wherever it stands, so a call after END is counted too.
    for (const auto& text : lines) {
        const Line l(text);
        const Statement st = Classify(l);
        // Upper-casing makes differently spelled calls to one module count once; std::set sorts
        // them.
        if (st.kind == Stmt::Call) called.insert(UpperText(st.word));
    }
    // A call of the module itself is not a dependency.
    called.erase(UpperText(DeclaredName(lines)));
    return {called.begin(), called.end()};
}

}  // namespace vantel::sim
