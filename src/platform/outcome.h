// Done, or failed with a reason in words: the one way a function here says that it could not
// do its work, and why. The reason is UTF-8; the simulator's wide reasons go in and come back
// out unchanged (an unpaired surrogate, which no text here can show, becomes U+FFFD).
// A layer that acts on the kind of failure (a busy store, a missing value) gives it a code of
// its own; 0 means no particular kind.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "platform/text.h"

namespace vantel {

class [[nodiscard]] Outcome {
public:
    Outcome() = default;  // done
    static Outcome Failed(std::string why, int code = 0) {
        Outcome o;
        o.m_failed = true;
        o.m_code = code;
        o.m_why = std::move(why);
        return o;
    }
    static Outcome Failed(const char* why, int code = 0) { return Failed(std::string(why), code); }
    static Outcome Failed(std::wstring_view why, int code = 0) { return Failed(ToUtf8(why), code); }
    static Outcome Failed(const wchar_t* why, int code = 0) { return Failed(std::wstring_view(why), code); }
    static Outcome Failed(const std::wstring& why, int code = 0) { return Failed(std::wstring_view(why), code); }

    explicit operator bool() const noexcept { return !m_failed; }
    // Why it failed; empty when it was done.
    const std::string& Why() const noexcept { return m_why; }
    std::wstring WideWhy() const { return FromUtf8(m_why); }
    int Code() const noexcept { return m_code; }

private:
    bool m_failed = false;
    int m_code = 0;
    std::string m_why;
};

// A value, or why there is none.
template <class T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : m_value(std::move(value)) {}
    Expected(Outcome failed) : m_outcome(std::move(failed)) {}
    explicit operator bool() const noexcept { return static_cast<bool>(m_outcome); }
    const std::string& Why() const noexcept { return m_outcome.Why(); }
    std::wstring WideWhy() const { return m_outcome.WideWhy(); }
    const Outcome& Result() const noexcept { return m_outcome; }
    T& operator*() noexcept { return m_value; }
    const T& operator*() const noexcept { return m_value; }
    T* operator->() noexcept { return &m_value; }
    const T* operator->() const noexcept { return &m_value; }

private:
    T m_value{};
    Outcome m_outcome;
};

}  // namespace vantel
