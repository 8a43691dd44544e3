// Words apart by blanks (spaces and tabs), as script lines and the simulator's program lines
// have them.
#pragma once
#include <string_view>

namespace vantel {

template <class C>
constexpr bool IsSpaceOrTab(C c) {
    return c == C(' ') || c == C('\t');
}

// Cuts the next word off the front of rest; rest then starts at the blanks after it.
template <class C>
std::basic_string_view<C> NextWord(std::basic_string_view<C>& rest) {
    std::size_t i = 0;
    while (i < rest.size() && IsSpaceOrTab(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !IsSpaceOrTab(rest[j])) ++j;
    const std::basic_string_view<C> word = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return word;
}

}  // namespace vantel
