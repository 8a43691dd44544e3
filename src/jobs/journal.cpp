/*
 * Implements the journal entry's text helpers, the journal's clocks and its packed storage.
 * AddInPlace stamps each entry with a sequence number and a time (one shared reading while a
 * TimeHold lasts) and packs it into a ring of fixed-size records whose texts go to a chunk arena.
 * It then drops the oldest records while the entry or byte limits are exceeded and calls each
 * observer with the entry. At, Find and ForEach unpack records back into entries, and DropOldest
 * releases arena chunks that no remaining record uses.
 */
#include "jobs/journal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <tuple>
#include <mutex>
#include <unordered_set>

#include "platform/text.h"

namespace vantel {

std::wstring JournalEntry::Summary() const {
    // Without text, the call's bytes are widened one char per wide character.
    if (text.empty()) return std::wstring(call.begin(), call.end());
    const std::size_t end = text.find_first_of(L"\r\n");
    return end == std::wstring::npos ? text : text.substr(0, end);
}

namespace {

// "13:44:07", "13:44:07'057", "8:05:00.5": a clock reading and nothing else.
bool IsTimeStamp(std::wstring_view line) {
    std::size_t i = 0;
    int groups = 0;
    // Up to three groups of one or two digits separated by colons; "13:44:07" ends after its third
    // group, while a group of three digits, a fourth group or a fraction after fewer than three
    // groups fails.
    for (;;) {
        const std::size_t start = i;
        while (i < line.size() && line[i] >= L'0' && line[i] <= L'9') ++i;
        if (i == start || i - start > 2) return false;
        ++groups;
        if (i == line.size()) return groups == 3;
        if (line[i] != L':') break;
        ++i;
    }
    // Reached only on a character other than a colon, so line[i] is within the line; the fraction
    // needs ', . or , followed by at least one digit and nothing after.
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
        // Empty lines and stamp-only lines are skipped; for "13:44:07\r\nDone" the empty line
        // between \r and \n is skipped too and the headline is "Done".
        if (!line.empty() && !IsTimeStamp(line)) return std::wstring(line);
        from = end + 1;
    }
    // When every line is skipped, Summary is used, which may still return the time stamp line.
    return Summary();
}

std::wstring JournalEntry::StatusOutcome() const {
    std::wstring line = reason.empty() ? Headline() : Tr(L"Fehler: ") + reason;
    if (!path.empty()) line = TrPath(path) + L" \u2192 " + line;
    // Example: path "Variablen/Set", reason "timeout" and 20 ms give "Variablen/Set → Fehler:
    // timeout, 20 ms", with the texts translated.
    if (latencyMs) line += L", " + std::to_wstring(*latencyMs) + L" ms";
    return line;
}

namespace {
std::int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

std::int64_t Journal::SteadyMs() const {
    const auto read = [this] { return steadyClock ? steadyClock() : MonotonicMs(); };
    // Outside a hold each call reads the clock; inside one, the first reading is kept in
    // m_heldSteady until the hold ends or TimeMoved clears it.
    if (!m_holding) return read();
    if (!m_heldSteady) m_heldSteady = read();
    return *m_heldSteady;
}

std::int64_t Journal::Now() {
    if (clock) return clock();
    // One clock reading per event: the wall clock is read again once a second of the
    // monotonic one has passed, so a step of it shows within a second.
    // A test's own monotonic clock says nothing of the wall's.
    const std::int64_t steady = steadyClock ? MonotonicMs() : SteadyMs();
    // The wall clock is read anew when it never was, once a second has passed, or when the
    // monotonic reading went back. Otherwise the result is the monotonic reading plus the stored
    // offset: a read at steady 5000 with wall W makes a call at steady 5600 return W+600.
    if (!m_wallReadAt || steady - *m_wallReadAt >= 1000 || steady < *m_wallReadAt) {
        const std::int64_t wall =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        m_wallOffset = wall - steady;
        m_wallReadAt = steady;
    }
    return steady + m_wallOffset;
}

namespace {

// Bits of Packed::has: which optional numbers hold a value, which texts are stored, and the shown
// flag.
enum Has : std::uint16_t {
    kHandle = 1 << 0,
    kSlot = 1 << 1,
    kRet = 1 << 2,
    kLatency = 1 << 3,
    kType = 1 << 4,
    kWParam = 1 << 5,
    kAnswer = 1 << 6,
    kShown = 1 << 7,
    kCall = 1 << 8,
    kText = 1 << 9,
    kReason = 1 << 10,
    kParams = 1 << 11,
    kButtons = 1 << 12,
};

// The texts, each as its length and its characters, in the order of the flags.
template <class Text>
std::size_t SizeOf(const Text& t) {
    // A text is stored as a 32-bit length followed by its characters, so a two-character wstring
    // takes 4 + 2 * sizeof(wchar_t) bytes.
    return sizeof(std::uint32_t) + t.size() * sizeof(typename Text::value_type);
}
// A list is stored as its 32-bit count followed by each text in the same form.
std::size_t SizeOf(const std::vector<std::wstring>& list) {
    std::size_t n = sizeof(std::uint32_t);
    for (const auto& t : list) n += SizeOf(t);
    return n;
}

template <class Text>
char* Put(char* out, const Text& t) {
    const auto n = static_cast<std::uint32_t>(t.size());
    std::memcpy(out, &n, sizeof n);
    std::memcpy(out + sizeof n, t.data(), t.size() * sizeof(typename Text::value_type));
    return out + SizeOf(t);
}
// Each Put returns the position just past what it wrote, so calls chain.
char* Put(char* out, const std::vector<std::wstring>& list) {
    const auto n = static_cast<std::uint32_t>(list.size());
    std::memcpy(out, &n, sizeof n);
    out += sizeof n;
    for (const auto& t : list) out = Put(out, t);
    return out;
}

// Resizing t before the copy lets a reused entry keep its capacity.
template <class Text>
const char* Get(const char* in, Text& t) {
    std::uint32_t n = 0;
    std::memcpy(&n, in, sizeof n);
    t.resize(n);
    std::memcpy(t.data(), in + sizeof n, n * sizeof(typename Text::value_type));
    return in + SizeOf(t);
}
const char* Get(const char* in, std::vector<std::wstring>& list) {
    std::uint32_t n = 0;
    std::memcpy(&n, in, sizeof n);
    in += sizeof n;
    list.resize(n);
    for (auto& t : list) in = Get(in, t);
    return in;
}

}  // namespace

void Journal::Pack(const JournalEntry& e, Packed& p) {
    // shown lives as a bit in has, not as a field of its own.
    std::uint16_t has = e.shown ? kShown : 0;
    std::size_t size = 0;
    const auto text = [&](const auto& t, Has flag) {
        // An empty text sets no flag and takes no bytes, so unpacking clears it.
        if (t.empty()) return;
        has |= flag;
        size += SizeOf(t);
    };
    text(e.call, kCall);
    text(e.text, kText);
    text(e.reason, kReason);
    text(e.params, kParams);
    text(e.buttons, kButtons);
    const auto number = [&has](const auto& value, Has flag) {
        if (value) has |= flag;
        // A missing number is stored as 0; only its flag tells it from a real 0.
        return value.value_or(0);
    };
    p.seq = e.seq;
    p.timeMs = e.timeMs;
    p.latencyMs = number(e.latencyMs, kLatency);
    p.wParam = number(e.wParam, kWParam);
    // The path is kept as a pointer and a size, not copied, so its text must outlive the record.
    p.pathData = e.path.data();
    p.pathSize = static_cast<std::uint32_t>(e.path.size());
    p.id = e.id;
    p.ret = number(e.ret, kRet);
    p.type = number(e.type, kType);
    p.slot = number(e.slot, kSlot);
    p.answer = number(e.answer, kAnswer);
    p.handle = number(e.handle, kHandle);
    p.kind = e.kind;
    p.textsSize = static_cast<std::uint32_t>(size);
    if (size == 0) {
        // Without texts nothing is reserved, but the record still names the newest chunk, so
        // DropOldest has a chunk to release up to.
        p.chunk = m_arena.Newest();
        p.textsAt = 0;
    } else {
        std::tie(p.chunk, p.textsAt) = m_arena.Reserve(p.textsSize);
        char* out = m_arena.Data(p.chunk, p.textsAt);
        if (has & kCall) out = Put(out, e.call);
        if (has & kText) out = Put(out, e.text);
        if (has & kReason) out = Put(out, e.reason);
        if (has & kParams) out = Put(out, e.params);
        if (has & kButtons) out = Put(out, e.buttons);
    }
    p.has = has;
}

void Journal::UnpackInto(const Packed& p, const ChunkArena<char>& arena, JournalEntry& e) {
    e.seq = p.seq;
    e.timeMs = p.timeMs;
    e.kind = p.kind;
    e.id = p.id;
    e.path = std::wstring_view(p.pathData, p.pathSize);
    const auto number = [&p](auto& value, Has flag, auto stored) {
        if (p.has & flag) {
            value = static_cast<typename std::remove_reference_t<decltype(value)>::value_type>(stored);
        } else {
            value.reset();
        }
    };
    number(e.handle, kHandle, p.handle);
    number(e.slot, kSlot, p.slot);
    number(e.ret, kRet, p.ret);
    number(e.latencyMs, kLatency, p.latencyMs);
    number(e.type, kType, p.type);
    number(e.wParam, kWParam, p.wParam);
    number(e.answer, kAnswer, p.answer);
    e.shown = (p.has & kShown) != 0;
    // in stays null only when no text was stored, and then no text flag is set, so Get is never
    // called with it.
    const char* in = p.textsSize != 0 ? arena.Data(p.chunk, p.textsAt) : nullptr;
    const auto text = [&in, &p](auto& t, Has flag) {
        if (p.has & flag) {
            in = Get(in, t);
        } else {
            t.clear();
        }
    };
    // Texts are read in the order Pack wrote them; changing one order without the other would
    // misread every entry.
    text(e.call, kCall);
    text(e.text, kText);
    text(e.reason, kReason);
    text(e.params, kParams);
    text(e.buttons, kButtons);
}

void JournalEntry::Clear() {
    seq = 0;
    timeMs = 0;
    kind = JournalKind::Command;
    id = 0;
    path = {};
    handle.reset();
    slot.reset();
    call.clear();
    ret.reset();
    latencyMs.reset();
    type.reset();
    wParam.reset();
    text.clear();
    reason.clear();
    params.clear();
    buttons.clear();
    answer.reset();
    shown = true;
}

JournalEntry Journal::At(std::size_t i) const {
    JournalEntry e;
    UnpackInto(m_ring[Index(i)], m_arena, e);
    return e;
}

void Journal::DropOldest() {
    // Subtracts exactly what AddInPlace added for this record, so m_bytes matches the records
    // still kept.
    m_bytes -= sizeof(Packed) + m_ring[m_head].textsSize;
    if (++m_head == m_ring.size()) m_head = 0;
    --m_count;
    ++m_dropped;
    // Chunks before the new oldest record's chunk are released; with no record left, every chunk
    // before the newest one.
    m_arena.ReleaseBefore(m_count == 0 ? m_arena.Newest() : m_ring[m_head].chunk);
}

void Journal::AddInPlace(JournalEntry& entry) {
    if (!m_recording) return;
    // With recording off the entry is left untouched: no number is used and no observer is called.
    entry.seq = m_nextSeq++;
    if (!m_holding) {
        entry.timeMs = Now();
    } else {
        // The first entry of a hold reads the clock; later ones reuse that reading until TimeMoved
        // or the hold's end clears it.
        if (!m_held) m_held = Now();
        entry.timeMs = *m_held;
    }
    // A maxEntries of 0 is treated as 1.
    const std::size_t bound = std::max<std::size_t>(m_limits.maxEntries, 1);
    if (m_count == m_ring.size()) {
        if (m_ring.size() < bound) {
            // The ring starts at 256 records and then doubles, capped at the bound: 256, 512, 1024
            // ... up to 100000 by default; the copy unwraps it, so the head moves to 0.
            std::vector<Packed> grown(std::min(bound, std::max<std::size_t>(2 * m_ring.size(), 256)));
            for (std::size_t i = 0; i < m_count; ++i) grown[i] = m_ring[(m_head + i) % m_ring.size()];
            m_ring = std::move(grown);
            m_head = 0;
        } else {
            // Only a full ring at the bound drops its oldest record to make room.
            DropOldest();
        }
    }
    std::size_t at = m_head + m_count;
    if (at >= m_ring.size()) at -= m_ring.size();
    Packed& packed = m_ring[at];
    Pack(entry, packed);
    m_bytes += sizeof(Packed) + packed.textsSize;
    ++m_count;
    // The newest entry stays even when it alone is past the byte bound.
    while (m_count > 1 && m_bytes > m_limits.maxBytes) DropOldest();
    // By index: an observer may subscribe another while it is called.
    for (std::size_t i = 0; i < m_observers.size(); ++i) m_observers[i].second(entry);
}

int Journal::Subscribe(Observer observer) {
    const int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void Journal::Unsubscribe(int token) {
    std::erase_if(m_observers, [token](const auto& o) { return o.first == token; });
}

std::optional<JournalEntry> Journal::Find(std::uint64_t seq) const {
    // Since seq runs without gaps, seq minus FirstSeq is the index: FirstSeq 41 and seq 45 give
    // At(4).
    if (m_count == 0 || seq < FirstSeq() || seq > LastSeq()) return std::nullopt;
    return At(seq - FirstSeq());
}

std::wstring PlainPath(std::wstring_view path) { return WithoutMnemonics(path); }

std::wstring_view InternPath(std::wstring_view text) {
    static std::mutex mutex;
    static std::unordered_set<std::wstring> texts;
    std::lock_guard lock(mutex);
    // emplace returns the existing element for a repeated text, so equal texts give the same view;
    // elements of an unordered_set do not move on rehash, so the views stay valid, and the lock
    // lets any thread intern.
    return *texts.emplace(text).first;
}

}  // namespace vantel
