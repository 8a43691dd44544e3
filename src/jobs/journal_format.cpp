/*
 * Turns journal entries into text in three forms: JSON Lines (AppendJsonLine, which the file
 * writer calls for every entry), CSV rows under a fixed header, and a readable text line. Times
 * are local, with milliseconds, and the JSON and CSV forms add the UTC offset. FormatForPath picks
 * a format from a file's extension, and WriteJournalEntries builds the whole export in memory
 * before handing it to ReplaceRegularFile. The JSON path avoids a document library: JsonObject
 * appends keys and values straight into the caller's string.
 */
#include "jobs/journal_format.h"

#include <cctype>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "link/plexa_types.h"
#include "platform/regular_file.h"
#include "platform/text.h"

namespace vantel {
namespace {

// Division truncates toward zero, so a negative remainder is folded back: -1500 gives seconds -1
// and ms -500, which becomes seconds -2 and ms 500.
std::tm LocalTime(std::int64_t timeMs, int& ms) {
    std::int64_t seconds = timeMs / 1000;
    ms = static_cast<int>(timeMs % 1000);
    if (ms < 0) ms += 1000, --seconds;
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Line ends and tabs as escapes, so that an entry stays one line.
std::string OneLine(const std::wstring& text) {
    std::string out;
    // Escapes act on UTF-8 bytes, and multi-byte characters pass through unchanged. The backslash
    // is doubled so that a literal "\n" in the text stays distinct from an escaped line end.
    for (const char c : ToUtf8(text)) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
    return out;
}

std::string CsvField(const std::string& field) {
    // A field is quoted only when it holds a comma, quote or line end, and inner quotes are
    // doubled: a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string JournalTime(std::int64_t timeMs) {
    // Entries come many to a second; the local date, time and offset only change per second.
    thread_local std::int64_t cachedSecond = INT64_MIN;
    thread_local std::string cachedDate, cachedOffset;
    // Floor division keeps msPart in 0..999 before 1970: timeMs -1 gives second -1 and msPart 999,
    // and 1234 gives second 1 and msPart 234.
    const std::int64_t second = timeMs >= 0 ? timeMs / 1000 : (timeMs - 999) / 1000;
    const int msPart = static_cast<int>(timeMs - second * 1000);
    // The cache is thread_local, so threads never share or lock it, and each thread runs
    // localtime_r at most once per second.
    if (second != cachedSecond) {
        int ms = 0;
        const std::tm tm = LocalTime(second * 1000, ms);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
        // tm_gmtoff is in seconds east of UTC. For UTC-5:30 it is -19800, which gives offset -330,
        // magnitude 330, and the text "-05:30".
        const long offset = tm.tm_gmtoff / 60;
        const long magnitude = offset < 0 ? -offset : offset;
        cachedDate = date;
        cachedOffset = fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
        cachedSecond = second;
    }
    std::string text;
    text.reserve(cachedDate.size() + 4 + cachedOffset.size());
    text += cachedDate;
    text += '.';
    // Always three digits: msPart 7 is written as "007".
    text += static_cast<char>('0' + msPart / 100);
    text += static_cast<char>('0' + msPart / 10 % 10);
    text += static_cast<char>('0' + msPart % 10);
    text += cachedOffset;
    return text;
}

// Gives the time of day only, with no date, offset or cache. ToTextLine uses it for its short
// lines.
std::string JournalClock(std::int64_t timeMs) {
    int ms = 0;
    const std::tm tm = LocalTime(timeMs, ms);
    return fmt::format("{:02}:{:02}:{:02}.{:03}", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

namespace {

// A JSON string of valid UTF-8 (ToUtf8 and the call formatter make nothing else): only the
// quote, the backslash and control characters need an escape; everything else is copied in
// runs. The file writer turns every entry into a line, so this is on the journal's hot path;
// the tests read every line back with the JSON library.
void AppendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Bytes of 0x80 and above are UTF-8 and go out as they are. run marks where the span of
        // bytes not yet copied begins, so plain text is appended in one piece.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out += '"';
}

void AppendJsonString(std::string& out, std::wstring_view text) {
    // The reused thread_local buffer saves one allocation per string. When every character is
    // below 0x80, its UTF-8 byte equals its code point, so each one is narrowed directly instead
    // of going through ToUtf8.
    thread_local std::string utf8;
    utf8.clear();
    bool ascii = true;
    for (const wchar_t c : text) ascii = ascii && static_cast<std::uint32_t>(c) < 0x80;
    if (ascii) {
        utf8.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) utf8[i] = static_cast<char>(text[i]);
    } else {
        utf8 = ToUtf8(text);
    }
    AppendJsonString(out, std::string_view(utf8));
}

// Field writer for one object: keys are ours and need no escape.
class JsonObject {
public:
    // The opening brace is written here and the closing one in the destructor, so the object must
    // be gone before the caller relies on out holding a whole object.
    explicit JsonObject(std::string& out) : m_out(out) { m_out += '{'; }
    void Raw(std::string_view key, std::string_view json) {
        Key(key);
        m_out += json;
    }
    ~JsonObject() { m_out += '}'; }
    template <class T>
    void Number(std::string_view key, T value) {
        Key(key);
        char buf[24];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
        m_out.append(buf, end);
    }
    template <class S>
    void String(std::string_view key, const S& value) {
        Key(key);
        AppendJsonString(m_out, value);
    }
    // At least minCount strings: missing ones are empty.
    void Strings(std::string_view key, const std::vector<std::wstring>& values, std::size_t minCount = 0) {
        Key(key);
        m_out += '[';
        // Values beyond minCount are all written, and missing ones are padded with "". Three
        // values with minCount 10 give the three strings and then seven empty ones.
        for (std::size_t i = 0; i < std::max(values.size(), minCount); ++i) {
            if (i > 0) m_out += ',';
            if (i < values.size()) {
                AppendJsonString(m_out, std::wstring_view(values[i]));
            } else {
                m_out += R"("")";
            }
        }
        m_out += ']';
    }
    void Bool(std::string_view key, bool value) {
        Key(key);
        m_out += value ? "true" : "false";
    }

private:
    // key comes with its quotes and colon: "\"seq\":".
    void Key(std::string_view key) {
        // A comma goes before every key except the first.
        if (!m_first) m_out += ',';
        m_first = false;
        m_out += key;
    }
    std::string& m_out;
    bool m_first = true;
};

}  // namespace

// Built field by field rather than through a document: the file writer turns every entry into
// a line, and a document per entry cost ten times as much.
void AppendJsonLine(std::string& out, const JournalEntry& e) {
    {
        JsonObject j(out);
        j.Number(R"("seq":)", e.seq);
        // Raw, with no escaping, is enough because JournalTime writes only digits, '-', ':', 'T',
        // '.' and '+'.
        j.Raw(R"("time":)", "\"" + JournalTime(e.timeMs) + "\"");
        j.String(R"("kind":)", KindName(e.kind));
        if (e.id != 0) j.Number(R"("id":)", e.id);
        if (!e.path.empty()) j.String(R"("path":)", std::wstring_view(e.path));
        if (e.handle) j.Number(R"("handle":)", *e.handle);
        if (e.slot) j.Number(R"("slot":)", *e.slot);
        if (!e.call.empty()) j.String(R"("call":)", std::string_view(e.call));
        if (e.ret) j.Number(R"("ret":)", *e.ret);
        if (e.latencyMs) j.Number(R"("latency_ms":)", *e.latencyMs);
        if (e.type) {
            j.Number(R"("type":)", *e.type);
            // type_name is added only when NotifyTypeName returns a non-empty name for the number.
            if (const auto name = link::NotifyTypeName(*e.type); !name.empty()) j.String(R"("type_name":)", name);
        }
        if (e.wParam) j.Number(R"("wparam":)", *e.wParam);
        if (!e.text.empty()) j.String(R"("text":)", std::wstring_view(e.text));
        if (!e.reason.empty()) j.String(R"("reason":)", std::wstring_view(e.reason));
        // A command without text gets its parameters padded to exactly ten; a command with text
        // gets none.
        if (e.kind == JournalKind::Command && e.text.empty()) {
            // All ten fields, as the command read them.
            j.Strings(R"("params":)", e.params, 10);
        }
        if (!e.buttons.empty()) j.Strings(R"("buttons":)", e.buttons);
        if (e.answer) j.Number(R"("answer":)", *e.answer);
        // "shown" appears only for kinds where ShowsSomething holds, so its absence means the
        // question does not apply.
        if (ShowsSomething(e.kind)) j.Bool(R"("shown":)", e.shown);
    }
}

std::string ToJsonLine(const JournalEntry& e) {
    std::string out;
    out.reserve(160 + e.text.size() + e.call.size());
    AppendJsonLine(out, e);
    return out;
}

// There are 13 columns, fewer than in JSON: wparam, reason, params, buttons and answer are left
// out. The order must match the add calls in ToCsvRow.
std::string CsvHeader() { return "seq,time,kind,id,path,handle,slot,call,ret,latency_ms,type,text,shown"; }

std::string ToCsvRow(const JournalEntry& e) {
    // An absent optional becomes an empty field, so every row keeps all 13 columns.
    const auto opt = [](const auto& o) { return o ? std::to_string(*o) : std::string(); };
    std::string row;
    const auto add = [&row](const std::string& field) {
        if (!row.empty()) row += ',';
        row += CsvField(field);
    };
    // seq is never empty, so every later add writes its comma, even for an empty field.
    row = std::to_string(e.seq);
    add(JournalTime(e.timeMs));
    add(std::string(KindName(e.kind)));
    add(e.id != 0 ? std::to_string(e.id) : std::string());
    add(ToUtf8(e.path));
    add(opt(e.handle));
    add(opt(e.slot));
    add(e.call);
    add(opt(e.ret));
    add(opt(e.latencyMs));
    add(opt(e.type));
    add(ToUtf8(e.text));
    add(ShowsSomething(e.kind) ? (e.shown ? "true" : "false") : "");
    return row;
}

std::string ToTextLine(const JournalEntry& e) {
    // seq is right-aligned in six characters and the kind is padded to twelve, so that the columns
    // line up from line to line.
    std::string line = fmt::format("{:>6} {} {:<12}", e.seq, JournalClock(e.timeMs), KindName(e.kind));
    if (!e.path.empty()) line += ' ' + ToUtf8(e.path);
    if (e.handle) line += fmt::format(" h={}", *e.handle);
    if (e.slot) line += fmt::format(" slot={}", *e.slot);
    if (e.latencyMs) line += fmt::format(" {} ms", *e.latencyMs);
    if (!e.call.empty()) line += "  " + e.call;
    if (!e.text.empty()) line += "  " + OneLine(e.text);
    // "Grund:" and "(ohne Box)" are fixed labels in the text output.
    if (!e.reason.empty()) line += "  Grund: " + OneLine(e.reason);
    // The console keeps the fields up to the last one that holds something.
    if (!e.params.empty()) {
        line += "  [";
        // Parameters are joined with '|', each one made single-line by OneLine.
        for (std::size_t i = 0; i < e.params.size(); ++i) line += (i ? "|" : "") + OneLine(e.params[i]);
        line += "]";
    }
    if (ShowsSomething(e.kind) && !e.shown) line += "  (ohne Box)";
    return line;
}

ExportFormat FormatForPath(std::string_view path, ExportFormat chosen) {
    // A dot counts only after the last slash: "a.d/file" has no extension and keeps chosen.
    // Matching ignores case, so "LOG.CSV" gives Csv.
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return chosen;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "jsonl") return ExportFormat::JsonLines;
    if (ext == "csv") return ExportFormat::Csv;
    if (ext == "txt") return ExportFormat::Text;
    return chosen;
}

Outcome WriteJournalEntries(const std::string& path, ExportFormat format,
                            const std::vector<const JournalEntry*>& entries) {
    std::string text;
    const auto put = [&](const std::string& line) {
        text += line;
        text += '\n';
    };
    // Only the CSV form starts with a header line.
    if (format == ExportFormat::Csv) put(CsvHeader());
    for (const JournalEntry* e : entries) {
        switch (format) {
            case ExportFormat::JsonLines: put(ToJsonLine(*e)); break;
            case ExportFormat::Csv: put(ToCsvRow(*e)); break;
            case ExportFormat::Text: put(ToTextLine(*e)); break;
        }
    }
    // As every file a user names: a link there is replaced, a FIFO refused, never waited on.
    if (const Outcome written = ReplaceRegularFile(path, text); !written)
        return Outcome::Failed(path + ": " + written.Why());
    // Success: every entry is written, each as one line ending in '\n'.
    return {};
}

}  // namespace vantel
