#include "jobs/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/hints.h"
#include "jobs/journal_file.h"
#include "link/script_value.h"
#include "platform/regular_file.h"
#include "platform/text.h"

namespace vantel {

Recorder::Recorder(std::function<bool()> idle, std::function<std::int64_t()> clock, CommandRows rows)
    : m_idle(std::move(idle)), m_clock(std::move(clock)), m_rows(rows) {}

// The place a reader can follow, with the id for the one who greps; the id alone for a
// hidden command and for a place that would not read back as this command.
std::string Recorder::CommandLine(int id) const {
    const std::string bare = "menu " + std::to_string(id);
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [id](const CommandRow& r) {
        return r.id == id && (r.kind == RowKind::Item || r.kind == RowKind::Button);
    });
    if (row == m_rows.end()) return bare;
    const bool button = row->kind == RowKind::Button;
    const std::wstring place = hint::ScriptPlace(m_rows, *row);
    if (place.find(L" # ") != std::wstring::npos || place.ends_with(L" #")) return bare;
    // A place that names another command, or none, would not bring this one back.
    if (const Expected<const CommandRow*> found = hint::FindByPlace(m_rows, place, button); !found || *found != &*row) return bare;
    return (button ? "button " : "menu ") + ToUtf8(place) + "   # " + std::to_string(id);
}

void Recorder::Begin(const std::wstring& version, const std::wstring& date) {
    m_lines.push_back("# Recorded by Vantel " + ToUtf8(version) + " on " + ToUtf8(date));
    m_lines.push_back("# env: VANTEL_SIM_LATENCY_MS=0 VANTEL_SIM_CLOCK_MS=0");
    m_afterAnswers = m_lines.size();
}

// Between two actions: the jobs had all ended, or the user acted while one still ran.
void Recorder::Gap() {
    if (!m_acted) return;
    if (m_idle()) {
        m_lines.push_back("wait");
    } else {
        const std::int64_t waited = std::clamp<std::int64_t>(m_clock() - m_lastActionMs, 0, kMaxSleepMs);
        m_lines.push_back("sleep " + std::to_string(waited));
    }
}

void Recorder::Observe(const JournalEntry& e) {
    switch (e.kind) {
        case JournalKind::Command: OnCommand(e); break;
        case JournalKind::Request:
            // Only the request of the command just recorded; others have no line to go before.
            if (m_acted && e.handle && *e.handle != 0 && e.id == m_command) m_jobLine[*e.handle] = m_commandLine;
            break;
        case JournalKind::Answer: OnAnswer(e); break;
        default: break;
    }
}

void Recorder::OnCommand(const JournalEntry& e) {
    if (e.id == 0) return;
    Gap();
    if (e.text != kNoFunction) {
        for (int n = 0; n < kFieldCount; ++n) {
            const std::wstring text = static_cast<std::size_t>(n) < e.params.size() ? e.params[n] : std::wstring();
            if (text == m_written[n]) continue;
            m_written[n] = text;
            m_lines.push_back("field " + std::to_string(n + 1) + " " + link::FieldLineText(text));
        }
    }
    m_command = e.id;
    m_commandLine = m_lines.size();
    m_lines.push_back(CommandLine(e.id));
    m_acted = true;
    m_lastActionMs = m_clock();
}

// A queued answer must be there before its question arrives: before the command whose job
// asks, but never before an answer to an earlier question. A question of a job that no line
// of this recording started gets its answer where the recording stands.
void Recorder::OnAnswer(const JournalEntry& e) {
    const bool closed = m_nextAnswerClosed;
    m_nextAnswerClosed = false;
    std::size_t at = m_lines.size();
    if (e.handle) {
        if (const auto it = m_jobLine.find(*e.handle); it != m_jobLine.end()) at = it->second;
    }
    at = std::max(at, m_afterAnswers);
    InsertAt(at, closed ? "answer close" : "answer " + std::to_string(e.answer.value_or(0)));
    m_afterAnswers = at + 1;
}

void Recorder::InsertAt(std::size_t index, std::string line) {
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
    for (auto& [handle, line] : m_jobLine) {
        if (line >= index) ++line;
    }
    if (m_commandLine >= index && m_acted) ++m_commandLine;
}

std::string Recorder::Finish(bool closing) {
    Gap();
    if (closing) m_lines.push_back("close");
    m_acted = false;
    std::string text;
    for (const std::string& line : m_lines) text += line + "\n";
    return text;
}

Outcome WriteTextFile(const std::string& path, const std::string& text) {
    if (const Outcome written = ReplaceRegularFile(path, text); !written)
        return Outcome::Failed(path + ": " + written.Why());
    return {};
}

Outcome CanWriteFile(const std::string& path) {
    const auto fail = [](const std::string& what, int err) {
        return Outcome::Failed(what + ": " + std::strerror(err));
    };
    if (path.empty()) return fail("(no file)", ENOENT);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail(path, EISDIR);
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    std::string probe = folder + "/.vantel-probe-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return fail(path, errno);
    ::close(fd);
    ::unlink(probe.c_str());
    if (exists) {
        const int existing = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (existing < 0) return fail(path, errno);
        ::close(existing);
    }
    return {};
}

Expected<std::string> WriteUnsavedRecording(const std::string& text) {
    const std::string folder = StateFolder() + "/recordings";
    if (Outcome made = MakePrivateFolder(folder); !made) return made;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &tm);
    std::string path = folder + "/unsaved-" + stamp + "-" + std::to_string(::getpid()) + ".vbs";
    if (Outcome written = WriteTextFile(path, text); !written) return written;
    return path;
}

}  // namespace vantel
