/*
 * Parses the text of scripts: each command line into a ScriptLine, the leading "# key: value"
 * header lines into a ScriptHeader, and the quoted word lists those headers hold. Every parser
 * reports through a ScriptError filled by Fail and returns false. An overload of each wraps it
 * with InEnglish into an Expected whose failure is worded in English. ReadHeader reads lines until
 * the first one that is a command and hands that line back, and Substitute replaces ${NAME}
 * references with values from a map.
 */
#include "script/script.h"

#include <cctype>
#include <limits>
#include <regex>
#include <utility>

#include "platform/text.h"
#include "platform/words.h"

namespace vantel::script {
namespace {

bool OnlyBlanks(std::string_view s) {
    for (char c : s) {
        if (!IsSpaceOrTab(c)) return false;
    }
    return true;
}

// Always returns false, so a parser can fail in one statement; the header name is left empty for
// ReadHeaderLine to fill.
bool Fail(ScriptError& error, ScriptFault fault, std::vector<std::string> args = {}) {
    error = {fault, std::move(args), {}};
    return false;
}

// A reading whose fault is worded in English: vantel-batch's and the runner's words.
template <class T, class Read>
Expected<T> InEnglish(Read read) {
    ScriptError e;
    T value{};
    if (!read(value, e)) return Outcome::Failed(Worded(e, Wording::English));
    return value;
}

// A number in [lo, hi].
bool ReadInt(std::string_view word, std::int64_t lo, std::int64_t hi, std::int64_t& value) {
    link::Number n;
    // A word ParseNumber refuses, or whose number does not fit 63 bits, fails before the range is
    // checked.
    if (!link::ParseNumber(word, n) || !n.Fits(63)) return false;
    const auto v = static_cast<std::int64_t>(n.Bits());
    if (v < lo || v > hi) return false;
    value = v;
    return true;
}

// Any 64-bit pattern, for the raw parameters of a window message.
bool ReadWord(std::string_view word, std::int64_t& value) {
    link::Number n;
    if (!link::ParseNumber(word, n) || !n.Fits(64)) return false;
    value = static_cast<std::int64_t>(n.Bits());
    return true;
}

// Upper bound for milliseconds, ids and counts, so each of them fits a 32-bit int.
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();


std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpaceOrTab(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpaceOrTab(s.back())) s.remove_suffix(1);
    return s;
}

bool IsNameChar(char c, bool first) {
    // Accepts ASCII letters and underscore, plus digits after the first character.
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9');
}

bool IsName(std::string_view s) {
    if (s.empty()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!IsNameChar(s[i], i == 0)) return false;
    }
    return true;
}

// A pattern between slashes at the front of rest ("\/" stands for a slash; every other
// backslash is the pattern's own), its syntax checked. rest is left after it.
bool ReadPattern(std::string_view& rest, std::wstring& pattern, ScriptError& error) {
    // Leading blanks are skipped; a line that is empty there or has no slash fails with
    // PatternExpected.
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t")));
    if (rest.empty() || rest.front() != '/') return Fail(error, ScriptFault::PatternExpected);
    std::string text;
    std::size_t i = 1;
    for (; i < rest.size() && rest[i] != '/'; ++i) {
        // Only a backslash before a slash is consumed. Every other backslash stays for the regex,
        // so /a\/b\d/ gives the pattern a/b\d.
        if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == '/') {
            text += '/';
            ++i;
        } else {
            text += rest[i];
        }
    }
    // There is no closing slash before the line ends; the text read so far goes into the message.
    if (i == rest.size()) return Fail(error, ScriptFault::PatternOpen, {text});
    rest.remove_prefix(i + 1);
    pattern = FromUtf8(text);
    // The pattern is compiled here only so that a bad one is reported at parse time, with the
    // library's reason.
    try {
        std::wregex check(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        return Fail(error, ScriptFault::PatternBad, {text, e.what()});
    }
    return true;
}

// "within MS" at the front of rest, if it is there.
bool ReadWithin(std::string_view& rest, std::int64_t& ms, ScriptError& error) {
    std::string_view probe = rest;
    // Without "within", rest and ms are left as they were, so the line keeps the value it already
    // had.
    if (NextWord(probe) != "within") return true;
    const std::string_view number = NextWord(probe);
    // The number must lie between 0 and the 32-bit maximum; a failing word is quoted in the error.
    if (!ReadInt(number, 0, kIntMax, ms)) return Fail(error, ScriptFault::WithinMs, {std::string(number)});
    rest = probe;
    return true;
}

constexpr char kExpectUsage[] =
    "expect box|question /REGEX/ [within MS], expect notification TYPE [/REGEX/] [within MS], "
    "expect no box [/REGEX/] within MS";

bool ParseExpect(std::string_view rest, ScriptLine& out, ScriptError& error) {
    out.verb = Verb::Expect;
    const std::string_view what = NextWord(rest);
    // A pattern is read only when the next non-blank character is a slash; otherwise rest is left
    // untouched and the line gets no pattern.
    const auto optionalPattern = [&] {
        std::string_view probe = rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t")));
        return probe.empty() || probe.front() != '/' || ReadPattern(rest, out.pattern, error);
    };
    if (what == "box" || what == "question") {
        out.expect = what == "box" ? ExpectWhat::Box : ExpectWhat::Question;
        if (!ReadPattern(rest, out.pattern, error)) return false;
    } else if (what == "notification") {
        out.expect = ExpectWhat::Notification;
        const std::string_view type = NextWord(rest);
        // The type may be given by number or by name; NotificationType answers -1 for either one
        // when it is unknown.
        out.type = NotificationType(type);
        if (out.type < 0) return Fail(error, ScriptFault::NoType, {std::string(type)});
        if (!optionalPattern()) return false;
    } else if (what == "no" && NextWord(rest) == "box") {
        out.expect = ExpectWhat::NoBox;
        if (!optionalPattern()) return false;
    } else {
        return Fail(error, ScriptFault::Usage, {kExpectUsage});
    }
    if (!ReadWithin(rest, out.withinMs, error)) return false;
    // Anything left after the optional within is a usage error, for example a pattern placed after
    // "within".
    if (!OnlyBlanks(rest)) return Fail(error, ScriptFault::Usage, {kExpectUsage});
    // A "no box" line fails unless a within set withinMs to 0 or more, since the line holds only
    // when its bound runs out.
    if (out.expect == ExpectWhat::NoBox && out.withinMs < 0) return Fail(error, ScriptFault::NoBoxWithin);
    return true;
}

}  // namespace

bool ParseScriptLine(std::string_view line, ScriptLine& out, ScriptError& error) {
    // The carriage return of a CRLF line is stripped so it never ends up in the last word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out = ScriptLine{};
    std::string_view rest = line;
    const std::string_view verb = NextWord(rest);
    // Blank lines and lines whose first word starts with # succeed, with out left at its defaults.
    if (verb.empty() || verb.front() == '#') return true;

    // Words of the rest of the line; exactly `count` of them.
    std::string_view words[2];
    // count is 0, 1 or 2, the size of words. Each word must be present, and only blanks may follow
    // them.
    const auto take = [&](std::size_t count, const char* usage) {
        for (std::size_t i = 0; i < count; ++i) {
            words[i] = NextWord(rest);
            if (words[i].empty()) return Fail(error, ScriptFault::Usage, {usage});
        }
        if (!OnlyBlanks(rest)) return Fail(error, ScriptFault::Usage, {usage});
        return true;
    };

    if (verb == "field") {
        out.verb = Verb::Field;
        const std::string_view n = NextWord(rest);
        // Field numbers run from 1 to 10.
        if (!ReadInt(n, 1, 10, out.first)) return Fail(error, ScriptFault::FieldNumber);
        // The text is everything after the one blank that ends the number, blanks included,
        // unless it is quoted: then it is the string, with its escapes.
        if (!rest.empty()) rest.remove_prefix(1);
        if (rest.empty() || rest.front() != '"') {
            out.text = FromUtf8(rest);
            return true;
        }
        // The 1-based column of the opening quote, so errors point into the original line; in
        // field 2 "x the quote is at column 9.
        const auto column = static_cast<std::size_t>(rest.data() - line.data()) + 1;
        std::size_t at = 0;
        Expected<link::Quoted> quoted = link::ReadQuoted(rest, at);
        if (!quoted) return Fail(error, ScriptFault::FieldQuote, {std::string(n), quoted.Why(), std::to_string(column + at)});
        out.text = std::move(quoted->value);
        // Only blanks may follow the closing quote; the error column points just past it.
        if (!OnlyBlanks(rest.substr(quoted->length))) {
            return Fail(error, ScriptFault::FieldAfterQuote, {std::string(n), std::to_string(column + quoted->length)});
        }
        return true;
    }
    if (verb == "pick") {
        out.verb = Verb::Pick;
        // N runs from 1 to 10 and K from 0 up. Any failure, a wrong word count included, is
        // reported as PickNumbers.
        if (!take(2, "pick N K") || !ReadInt(words[0], 1, 10, out.first) || !ReadInt(words[1], 0, kIntMax, out.second))
            return Fail(error, ScriptFault::PickNumbers);
        return true;
    }
    if (verb == "menu" || verb == "button") {
        // A trailing " # ..." is a comment ("menu Variablen > Set   # 32712"); a '#' that a
        // word begins with ("$MODE_OP > #EX") or that ends a word is part of the name.
        std::string_view place = Trim(rest);
        // Everything from the first " # " on is cut, then a trailing " #". For example, "menu
        // Variablen > Set   # 32712" keeps "Variablen > Set".
        if (const auto hash = place.find(" # "); hash != std::string_view::npos) place = Trim(place.substr(0, hash));
        if (place.ends_with(" #")) place = Trim(place.substr(0, place.size() - 2));
        out.verb = Verb::Menu;
        out.button = verb == "button";
        if (place.empty()) return Fail(error, ScriptFault::Usage, {out.button ? "button GROUP > CAPTION" : "menu ID or menu PATH"});
        std::string_view word = place;
        const std::string_view id = NextWord(word);
        // A menu given as one positive number is an id; a button is always named by its place.
        if (!out.button && OnlyBlanks(word) && ReadInt(id, 1, kIntMax, out.first)) return true;
        // A number that is no id is a mistyped id, not a menu item called "0".
        if (!out.button && OnlyBlanks(word) && (id.front() == '-' || std::isdigit(static_cast<unsigned char>(id.front()))))
            return Fail(error, ScriptFault::MenuNumber);
        // A first of 0 marks a line that names its item by place.
        out.first = 0;
        out.place = FromUtf8(place);
        return true;
    }
    if (verb == "post") {
        out.verb = Verb::Post;
        // H and TYPE are read as full 64-bit words, with no range applied.
        if (!take(2, "post H TYPE") || !ReadWord(words[0], out.first) || !ReadWord(words[1], out.second))
            return Fail(error, ScriptFault::PostNumbers);
        return true;
    }
    if (verb == "bofkey") {
        out.verb = Verb::BofKey;
        if (!take(1, "bofkey W") || !ReadWord(words[0], out.first)) return Fail(error, ScriptFault::BofKeyNumber);
        return true;
    }
    if (verb == "answer") {
        out.verb = Verb::Answer;
        // A usage failure from take is returned as it is, not as AnswerCode.
        if (!take(1, "answer K")) return false;
        // The word "close" stands for kAnswerClose; numeric answers run from 0 to 2.
        if (words[0] == "close") {
            out.first = kAnswerClose;
        } else if (!ReadInt(words[0], 0, 2, out.first)) {
            return Fail(error, ScriptFault::AnswerCode);
        }
        return true;
    }
    if (verb == "wait" || verb == "close") {
        out.verb = verb == "wait" ? Verb::Wait : Verb::Close;
        // wait and close take no words, so anything after them is a usage error.
        return take(0, verb == "wait" ? "wait" : "close");
    }
    if (verb == "sleep") {
        out.verb = Verb::Sleep;
        if (!take(1, "sleep MS") || !ReadInt(words[0], 0, kIntMax, out.first))
            return Fail(error, ScriptFault::SleepMs);
        return true;
    }
    if (verb == "watch") {
        out.verb = Verb::Watch;
        const std::string_view name = NextWord(rest);
        const std::string_view period = NextWord(rest);
        // The period is optional. When given it must be at least 1; when absent, first keeps its
        // reset value.
        if (name.empty() || !OnlyBlanks(rest) || (!period.empty() && !ReadInt(period, 1, kIntMax, out.first)))
            return Fail(error, ScriptFault::Usage, {"watch NAME [PERIOD_MS]"});
        out.text = FromUtf8(name);
        return true;
    }
    if (verb == "unwatch") {
        out.verb = Verb::Unwatch;
        if (!take(1, "unwatch NAME")) return false;
        out.text = FromUtf8(words[0]);
        return true;
    }
    if (verb == "expect") return ParseExpect(rest, out, error);
    if (verb == "capture") {
        out.verb = Verb::Capture;
        const std::string_view name = NextWord(rest);
        // The name must be an identifier, the same rule Substitute applies to ${NAME}.
        if (!IsName(name)) return Fail(error, ScriptFault::Usage, {"capture NAME /REGEX/"});
        if (!ReadPattern(rest, out.pattern, error)) return false;
        if (!OnlyBlanks(rest)) return Fail(error, ScriptFault::Usage, {"capture NAME /REGEX/"});
        out.name = std::string(name);
        return true;
    }
    if (verb == "set") {
        out.verb = Verb::Set;
        const std::string_view name = NextWord(rest);
        if (!IsName(name)) return Fail(error, ScriptFault::SetName);
        // As with field, the one blank after the name is dropped and the rest, blanks included, is
        // the value: "set x  a" gives " a".
        if (!rest.empty()) rest.remove_prefix(1);
        out.name = std::string(name);
        out.text = FromUtf8(rest);
        return true;
    }
    if (verb == "handle") {
        out.verb = Verb::Handle;
        link::Number h;
        // The handle must fit 16 bits and is stored in first as an int16_t.
        if (!take(1, "handle H") || !link::ParseNumber(words[0], h) || !h.Fits(16))
            return Fail(error, ScriptFault::HandleNumber);
        out.first = static_cast<std::int16_t>(h.Bits());
        return true;
    }
    if (verb == "result") {
        out.verb = Verb::Result;
        const std::string_view call = NextWord(rest);
        const std::string_view ret = NextWord(rest);
        if (call.empty() || ret.empty()) return Fail(error, ScriptFault::Usage, {"result CALL RET VALUES..."});
        // The call is looked up by name with FindCall; the return value may be any number
        // ParseNumber reads.
        if (!link::FindCall(call, out.call)) return Fail(error, ScriptFault::NoCall, {std::string(call)});
        if (!link::ParseNumber(ret, out.ret)) return Fail(error, ScriptFault::ReturnNotNumber);
        // Column of the values within the line, so ParseValues can point at a bad one.
        const auto column = static_cast<std::size_t>(rest.data() - line.data()) + 1;
        Expected<std::vector<link::Value>> values = link::ParseValues(rest, column);
        if (!values) return Fail(error, ScriptFault::Values, {values.Why()});
        out.values = std::move(*values);
        return true;
    }
    // Any other first word is an unknown command.
    return Fail(error, ScriptFault::UnknownCommand, {std::string(verb)});
}

Expected<ScriptLine> ParseScriptLine(std::string_view line) {
    return InEnglish<ScriptLine>([&](ScriptLine& out, ScriptError& e) { return ParseScriptLine(line, out, e); });
}



bool SplitEnvWord(std::string_view word, std::string& name, std::string& value, bool& unset) {
    constexpr std::string_view kUnset = "--unset=";
    // The --unset= form must carry no second '=', while NAME=VALUE must have one. The value is
    // everything after the first '=', so "A=b=c" gives A and "b=c".
    unset = word.substr(0, kUnset.size()) == kUnset;
    if (unset) word.remove_prefix(kUnset.size());
    const std::size_t eq = word.find('=');
    if (unset ? eq != std::string_view::npos : eq == std::string_view::npos) return false;
    name = std::string(word.substr(0, eq));
    value = unset ? std::string() : std::string(word.substr(eq + 1));
    // The name is still checked as an identifier, so "=x" and a bare "--unset=" both fail.
    return IsName(name);
}

// Blanks separate words, a backslash takes the next character literally, and single quotes keep
// everything up to the next quote. Quoted parts join their neighbours into one word, so a'b c'd is
// the single word "ab cd".
bool SplitWords(std::string_view text, std::vector<std::string>& words, ScriptError& error) {
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsSpaceOrTab(c)) {
            // exchange moves the finished word out and leaves an empty one for the next.
            if (inWord) words.push_back(std::exchange(word, {}));
            inWord = false;
            continue;
        }
        // Any non-blank character, even an empty quote pair, starts a word, so '' yields an empty
        // word.
        inWord = true;
        if (c == '\\') {
            if (++i == text.size()) return Fail(error, ScriptFault::BackslashEnds);
            word += text[i];
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) return Fail(error, ScriptFault::QuoteOpen, {"'"});
            word += text.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i == text.size()) return Fail(error, ScriptFault::QuoteOpen, {"\""});
                if (text[i] == '"') break;
                // Inside double quotes a backslash escapes only ", \, $ and `. Before anything
                // else it is kept, so "a\nb" keeps its backslash.
                if (text[i] == '\\' && i + 1 < text.size() && std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos)
                    ++i;
                word += text[i];
            }
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return true;
}

Expected<std::vector<std::string>> SplitWords(std::string_view text) {
    return InEnglish<std::vector<std::string>>([&](std::vector<std::string>& words, ScriptError& e) { return SplitWords(text, words, e); });
}

std::string ExpandWorkdir(std::string_view text, std::string_view workdir) {
    constexpr std::string_view kWorkdir = "@WORKDIR@";
    std::string out;
    // Every occurrence is replaced, and text is cut past each one, so workdir itself is never
    // searched: "@WORKDIR@/in.txt" with workdir C:/w gives "C:/w/in.txt".
    for (std::size_t at; (at = text.find(kWorkdir)) != std::string_view::npos; text.remove_prefix(at + kWorkdir.size())) {
        out += text.substr(0, at);
        out += workdir;
    }
    out += text;
    return out;
}

HeaderLine ReadHeaderLine(std::string_view line, ScriptHeader& header, ScriptError& error) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = Trim(line);
    // Blank lines belong to the header; the first non-blank line that does not start with # is the
    // first command.
    if (rest.empty()) return HeaderLine::Header;
    if (rest.front() != '#') return HeaderLine::Command;
    rest = Trim(rest.substr(1));
    const std::size_t colon = rest.find(':');
    // A # line without a colon is a plain comment; keys not listed below are ignored as well.
    if (colon == std::string_view::npos) return HeaderLine::Header;
    const std::string_view key = rest.substr(0, colon);
    const std::string_view value = Trim(rest.substr(colon + 1));
    // What went wrong is said after the header's name.
    const auto bad = [&](ScriptFault fault, std::vector<std::string> args = {}) {
        // ScriptFault::None means SplitWords already filled the error, so only the header name is
        // added.
        if (fault != ScriptFault::None) error = {fault, std::move(args), {}};
        error.header = std::string(key);
        return HeaderLine::Bad;
    };
    if (key == "args") {
        // Repeated args lines append to header.args.
        if (!SplitWords(value, header.args, error)) return bad(ScriptFault::None);
    } else if (key == "env") {
        std::vector<std::string> words;
        if (!SplitWords(value, words, error)) return bad(ScriptFault::None);
        // Every word is checked before any is kept, so a bad word means none of the line's words
        // are added.
        for (const std::string& word : words) {
            std::string name, val;
            bool unset = false;
            if (!SplitEnvWord(word, name, val, unset)) return bad(ScriptFault::EnvWord, {word});
        }
        header.env.insert(header.env.end(), words.begin(), words.end());
    } else if (key == "status") {
        std::int64_t n = 0;
        std::string_view word = value;
        // The status must be exactly one word, from 0 to 255.
        if (NextWord(word).empty() || !OnlyBlanks(word) || !ReadInt(value, 0, 255, n))
            return bad(ScriptFault::StatusRange);
        header.status = static_cast<int>(n);
    } else if (key == "timeout") {
        std::int64_t n = 0;
        std::string_view word = value;
        // The timeout must be exactly one word, from 1 up to kMaxTimeoutMs.
        if (NextWord(word).empty() || !OnlyBlanks(word) || !ReadInt(value, 1, kMaxTimeoutMs, n))
            return bad(ScriptFault::TimeoutRange, {std::to_string(kMaxTimeoutMs)});
        header.timeoutMs = n;
    } else if (key == "golden") {
        if (value != "no" && value != "yes") return bad(ScriptFault::YesOrNo);
        header.golden = value == "yes";
    } else if (key == "absent") {
        // Each absent line adds one path, with any blanks inside it kept.
        if (value.empty()) return bad(ScriptFault::PathExpected);
        header.absent.emplace_back(value);
    }
    return HeaderLine::Header;
}

Expected<HeaderRead> ReadHeader(std::istream& in) {
    HeaderRead read;
    ScriptHeader& header = read.header;
    int& lines = read.lines;
    std::string line;
    while (std::getline(in, line)) {
        ++lines;
        ScriptError error;
        switch (ReadHeaderLine(line, header, error)) {
            case HeaderLine::Header:
                header.argLines.resize(header.args.size(), lines);
                header.envLines.resize(header.env.size(), lines);
                header.absentLines.resize(header.absent.size(), lines);
                break;
            // The first command line is handed back and counted in lines, so the caller goes on
            // from it without reading it again.
            case HeaderLine::Command: read.firstCommand = std::move(line); return read;
            case HeaderLine::Bad:
                return Outcome::Failed("line " + std::to_string(lines) + ": " + Worded(error, Wording::English));
        }
    }
    // Input ended before any command, so firstCommand stays empty.
    return read;
}

bool Substitute(std::string_view line, const std::map<std::string, std::wstring>& vars, std::string& out, ScriptError& error) {
    out.clear();
    // A comment keeps what it says, whatever has a value by then.
    if (const auto first = line.find_first_not_of(" \t"); first != std::string_view::npos && line[first] == '#') {
        out = line;
        return true;
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A $ at the very end of the line is kept as it is.
        if (line[i] != '$' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        // "$$" writes one $: with id set to 42, "answer ${id} $$x" becomes "answer 42 $x".
        if (line[i + 1] == '$') {
            out += '$';
            ++i;
            continue;
        }
        // A $ followed by anything but { or $ is ordinary text.
        if (line[i + 1] != '{') {
            out += '$';
            continue;
        }
        const std::size_t close = line.find('}', i + 2);
        const std::string_view name = line.substr(i + 2, close == std::string_view::npos ? 0 : close - i - 2);
        // An unclosed brace and a name that is no identifier fail alike.
        if (close == std::string_view::npos || !IsName(name)) return Fail(error, ScriptFault::BraceOpen);
        const auto value = vars.find(std::string(name));
        if (value == vars.end()) return Fail(error, ScriptFault::NoValue, {std::string(name)});
        // Values are kept as wide strings and written back as UTF-8.
        out += ToUtf8(value->second);
        i = close;
    }
    return true;
}

Expected<std::string> Substitute(std::string_view line, const std::map<std::string, std::wstring>& vars) {
    return InEnglish<std::string>([&](std::string& out, ScriptError& e) { return Substitute(line, vars, out, e); });
}

std::int32_t NotificationType(std::string_view word) {
    std::int64_t n = 0;
    // A number counts only if the table has a name for it; otherwise it gives -1, just like an
    // unknown word.
    if (ReadInt(word, 0, kIntMax, n)) return link::NotifyTypeName(static_cast<std::int32_t>(n)).empty() ? -1 : static_cast<std::int32_t>(n);
    // Otherwise the word is compared exactly with each known name.
    for (const auto& [type, name] : link::kNotifyTypeNames) {
        if (name == word) return static_cast<std::int32_t>(type);
    }
    return -1;
}

}  // namespace vantel::script
