#include "jobs/journal.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_set>

#include "platform/text.h"

namespace vantel {

std::size_t JournalEntry::Bytes() const {
    std::size_t bytes = sizeof(JournalEntry) + call.capacity() +
                        (text.capacity() + reason.capacity()) * sizeof(wchar_t);
    for (const auto& p : params) bytes += sizeof(p) + p.capacity() * sizeof(wchar_t);
    for (const auto& b : buttons) bytes += sizeof(b) + b.capacity() * sizeof(wchar_t);
    return bytes;
}

std::wstring JournalEntry::Summary() const {
    if (text.empty()) return std::wstring(call.begin(), call.end());
    const std::size_t end = text.find_first_of(L"\r\n");
    return end == std::wstring::npos ? text : text.substr(0, end);
}

namespace {

// "13:44:07", "13:44:07'057", "8:05:00.5": a clock reading and nothing else.
bool IsTimeStamp(std::wstring_view line) {
    std::size_t i = 0;
    int groups = 0;
    for (;;) {
        const std::size_t start = i;
        while (i < line.size() && line[i] >= L'0' && line[i] <= L'9') ++i;
        if (i == start || i - start > 2) return false;
        ++groups;
        if (i == line.size()) return groups == 3;
        if (line[i] != L':') break;
        ++i;
    }
    if (groups != 3 || (line[i] != L'\'' && line[i] != L'.' && line[i] != L',')) return false;
    const std::size_t fraction = ++i;
    while (i < line.size() && line[i] >= L'0' && line[i] <= L'9') ++i;
    return i > fraction && i == line.size();
}

}  // namespace

std::wstring JournalEntry::Headline() const {
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find_first_of(L"\r\n", from);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring_view line = std::wstring_view(text).substr(from, end - from);
        if (!line.empty() && !IsTimeStamp(line)) return std::wstring(line);
        from = end + 1;
    }
    return Summary();
}

std::wstring JournalEntry::StatusOutcome() const {
    std::wstring line = reason.empty() ? Headline() : Tr(L"Fehler: ") + reason;
    if (!path.empty()) line = TrPath(path) + L" \u2192 " + line;
    if (latencyMs) line += L", " + std::to_wstring(*latencyMs) + L" ms";
    return line;
}

std::int64_t Journal::Now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Journal::DropOldest() {
    Slot& oldest = m_ring[m_head];
    m_bytes -= oldest.bytes;
    oldest = Slot{};
    m_head = (m_head + 1) % m_ring.size();
    --m_count;
    ++m_dropped;
}

const JournalEntry& Journal::Add(JournalEntry&& entry) {
    if (!m_recording) {
        static const JournalEntry none;
        return none;
    }
    entry.seq = m_nextSeq++;
    if (!m_holding) {
        entry.timeMs = Now();
    } else {
        if (!m_held) m_held = Now();
        entry.timeMs = *m_held;
    }
    const std::size_t bound = std::max<std::size_t>(m_limits.maxEntries, 1);
    if (m_count == m_ring.size()) {
        if (m_ring.size() < bound) {
            std::vector<Slot> grown(std::min(bound, std::max<std::size_t>(2 * m_ring.size(), 256)));
            for (std::size_t i = 0; i < m_count; ++i) grown[i] = std::move(m_ring[(m_head + i) % m_ring.size()]);
            m_ring = std::move(grown);
            m_head = 0;
        } else {
            // At the bound the oldest slot takes the new entry as it is: no clearing first.
            m_bytes -= m_ring[m_head].bytes;
            m_head = (m_head + 1) % m_ring.size();
            --m_count;
            ++m_dropped;
        }
    }
    Slot& slot = m_ring[(m_head + m_count) % m_ring.size()];
    slot.bytes = entry.Bytes();
    slot.entry = std::move(entry);
    m_bytes += slot.bytes;
    ++m_count;
    // The newest entry stays even when it alone is past the byte bound.
    while (m_count > 1 && m_bytes > m_limits.maxBytes) DropOldest();
    const JournalEntry& added = slot.entry;
    // By index: an observer may subscribe another while it is called.
    for (std::size_t i = 0; i < m_observers.size(); ++i) m_observers[i].second(added);
    return added;
}

int Journal::Subscribe(Observer observer) {
    const int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void Journal::Unsubscribe(int token) {
    std::erase_if(m_observers, [token](const auto& o) { return o.first == token; });
}

const JournalEntry* Journal::Find(std::uint64_t seq) const {
    if (m_count == 0 || seq < At(0).seq || seq > At(m_count - 1).seq) return nullptr;
    return &At(seq - At(0).seq);
}

std::wstring PlainPath(std::wstring_view path) { return WithoutMnemonics(path); }

std::wstring_view InternPath(std::wstring_view text) {
    static std::mutex mutex;
    static std::unordered_set<std::wstring> texts;
    std::lock_guard lock(mutex);
    return *texts.emplace(text).first;
}

}  // namespace vantel
