/*
 * Turns case results into text: Report writes a one-line verdict and then the details for a
 * terminal, and JUnitXml builds a whole JUnit document from a list of results. Script and file
 * text is escaped before it is written. For the terminal that is link::EscapeBytes. For XML it is
 * XmlEscape, which asks XmlChar, one UTF-8 sequence at a time, whether XML can carry it. Neither
 * function keeps state between calls.
 */
#include "batch/report.h"

#include <algorithm>
#include <cstdio>

#include "link/script_value.h"

namespace vantel::batch {
namespace {

// Every line with its control characters escaped: what a script or a file holds may not
// steer the terminal.
std::string ShownLines(std::string_view text) {
    std::string out;
    for (std::size_t from = 0; from < text.size();) {
        // find gives npos once no newline is left, and min clamps that to the end, so the last
        // line counts whether or not a newline follows it; for "a\nb" the ends are 1 and then 3.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        out += link::EscapeBytes(text.substr(from, end - from), link::Escape::Controls);
        // A newline is added back only where the text had one, so text without a final newline
        // still lacks one.
        if (end < text.size()) out += '\n';
        // After the last line, from passes text.size() and the loop stops.
        from = end + 1;
    }
    return out;
}

std::string Seconds(double s) {
    char buf[32];
    // Three decimals, as the time attributes use; 1.5 seconds gives "1.500".
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

// Length of the well-formed UTF-8 sequence at text[i] that XML may hold, or 0.
std::size_t XmlChar(std::string_view text, std::size_t i) {
    char32_t c = 0;
    const std::size_t n = link::Utf8Sequence(text, i, c);
    // U+FFFE and U+FFFF are outside XML's character range even though they are well-formed UTF-8.
    if (n == 0 || c == 0xFFFE || c == 0xFFFF) return 0;
    // Below U+0020 only tab, line feed and carriage return are allowed; a BEL (0x07) gives 0.
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? n : 0;
}

}  // namespace

void Report(const CaseResult& result, std::ostream& out) {
    const auto shown = [](std::string_view text) { return link::EscapeBytes(text, link::Escape::Controls); };
    if (result.passed) {
        out << (result.updated ? "updated " : "ok ") << shown(result.name) << '\n';
    } else {
        out << "FAILED " << shown(result.name) << ": " << shown(result.why) << '\n';
    }
    out << ShownLines(result.details);
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = XmlChar(text, i);
        if (n == 0) {
            char buf[8];
            // A rejected sequence is written one byte at a time: a lone 0xC3 becomes "\xC3" and
            // scanning resumes at the very next byte.
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += buf;
            ++i;
            continue;
        }
        // Every markup character is ASCII, so checking the first byte is enough; multi-byte
        // sequences always reach the default.
        switch (text[i]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string JUnitXml(const std::string& suite, const std::vector<CaseResult>& results) {
    const auto failures = std::count_if(results.begin(), results.end(), [](const CaseResult& o) { return !o.passed; });
    double total = 0;
    for (const CaseResult& o : results) total += o.seconds;
    // The same counts go on both testsuites and testsuite, and errors is always written as 0.
    const std::string counts =
        " tests=\"" + std::to_string(results.size()) + "\" failures=\"" + std::to_string(failures) + "\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + counts + ">\n";
    xml += "  <testsuite name=\"" + XmlEscape(suite) + "\"" + counts + " errors=\"0\" time=\"" + Seconds(total) + "\">\n";
    for (const CaseResult& o : results) {
        xml += "    <testcase classname=\"" + XmlEscape(suite) + "\" name=\"" + XmlEscape(o.name) + "\" time=\"" +
               Seconds(o.seconds) + "\"";
        if (o.passed) {
            xml += "/>\n";
            continue;
        }
        // The failed line, when there is one, follows the reason after "; ".
        const std::string message = o.failedLine.empty() ? o.why : o.why + "; " + o.failedLine;
        xml += ">\n      <failure message=\"" + XmlEscape(message) + "\">" + XmlEscape(o.details) + "</failure>\n";
        // system-out is left out entirely when there is no journal tail.
        if (!o.journal.empty()) xml += "      <system-out>" + XmlEscape(o.journal) + "</system-out>\n";
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

}  // namespace vantel::batch
