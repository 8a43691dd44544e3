#include "jobs/series.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace vantel {

Series::Series(std::wstring name, std::size_t bound) : m_name(std::move(name)), m_bound(std::max<std::size_t>(bound, 1)) {}

void Series::Append(std::int64_t timeMs, double value) {
    if (!m_samples.empty()) timeMs = std::max(timeMs, m_samples.back().timeMs);
    m_samples.push_back({timeMs, value, false});
    ++m_count;
    m_min = m_min ? std::min(*m_min, value) : value;
    m_max = m_max ? std::max(*m_max, value) : value;
    if (m_samples.size() > m_bound) {
        m_samples.pop_front();
        ++m_first;
        ++m_dropped;
    }
}

void Series::AppendState(std::int64_t timeMs, std::wstring_view text) {
    auto it = std::find(m_states.begin(), m_states.end(), text);
    if (it == m_states.end()) it = m_states.insert(m_states.end(), std::wstring(text));
    if (!m_samples.empty()) timeMs = std::max(timeMs, m_samples.back().timeMs);
    m_samples.push_back({timeMs, static_cast<double>(it - m_states.begin()), true});
    ++m_count;
    if (m_samples.size() > m_bound) {
        m_samples.pop_front();
        ++m_first;
        ++m_dropped;
    }
}

std::optional<double> Series::Number(std::wstring_view text) {
    while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
    if (text.empty() || text.size() > 64) return std::nullopt;
    const std::wstring s(text);
    wchar_t* end = nullptr;
    const double v = std::wcstod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    // Only decimal numbers: no hex, no "inf", no exponent-less oddities from wcstod.
    if (s.find_first_not_of(L"+-0123456789.eE") != std::wstring::npos) return std::nullopt;
    return v;
}

void Series::AppendText(std::int64_t timeMs, std::wstring_view text) {
    if (const auto n = Number(text)) return Append(timeMs, *n);
    AppendState(timeMs, text);
}

std::size_t Series::Size() const { return m_samples.size(); }
const Sample& Series::At(std::size_t i) const { return m_samples[i]; }
const std::wstring& Series::StateText(std::uint32_t index) const { return m_states.at(index); }

std::wstring Series::Text(const Sample& s) const {
    if (s.state) return StateText(static_cast<std::uint32_t>(s.value));
    return fmt::format(L"{}", s.value);
}

std::optional<double> Series::Min() const { return m_min; }
std::optional<double> Series::Max() const { return m_max; }

std::vector<Column> Series::Decimate(std::int64_t fromMs, std::int64_t toMs, std::size_t columns) const {
    std::vector<Column> out(columns);
    if (columns == 0 || toMs <= fromMs) return out;
    const auto first = std::lower_bound(m_samples.begin(), m_samples.end(), fromMs,
                                        [](const Sample& s, std::int64_t t) { return s.timeMs < t; });
    const double width = static_cast<double>(toMs - fromMs) / static_cast<double>(columns);
    for (auto it = first; it != m_samples.end() && it->timeMs < toMs; ++it) {
        const auto c = std::min(columns - 1, static_cast<std::size_t>(static_cast<double>(it->timeMs - fromMs) / width));
        Column& col = out[c];
        if (it->state) {
            const auto index = static_cast<std::uint32_t>(it->value);
            if (!col.states) col.firstState = index;
            col.states = true;
            col.lastState = index;
            continue;
        }
        col.min = col.any ? std::min(col.min, it->value) : it->value;
        col.max = col.any ? std::max(col.max, it->value) : it->value;
        col.any = true;
    }
    return out;
}

std::optional<Sample> Series::Nearest(std::int64_t timeMs) const {
    if (m_samples.empty()) return std::nullopt;
    const auto it = std::lower_bound(m_samples.begin(), m_samples.end(), timeMs,
                                     [](const Sample& s, std::int64_t t) { return s.timeMs < t; });
    if (it == m_samples.end()) return m_samples.back();
    if (it == m_samples.begin()) return *it;
    const auto before = std::prev(it);
    return (timeMs - before->timeMs <= it->timeMs - timeMs) ? *before : *it;
}

}  // namespace vantel
