/*
 * Wraps a backend so that each Invoke is passed on first and reported afterwards, and formats
 * calls as text. ObservedLink holds the inner backend and the observer. MakeTraceLink builds one
 * whose observer formats each call with FormatCall and prefixes it with "call: ". Formatting takes
 * each LinkArg through VisitArg and picks the written form by the value's type.
 */
#include "link/trace_link.h"

#include <charconv>
#include <string>

#include "link/script_value.h"

namespace vantel::link {
namespace {

// Hands every call to the link behind it, then tells the observer what the call did.
class ObservedLink final : public ILinkBackend {
public:
    ObservedLink(std::unique_ptr<ILinkBackend> inner, CallObserver observer)
        : m_inner(std::move(inner)), m_observer(std::move(observer)) {}

    // The observer runs after the inner call, so out-values show what that call filled in; it gets
    // the same span and return value.
    std::int32_t Invoke(CallId id, std::span<const LinkArg> args) override {
        const std::int32_t ret = m_inner->Invoke(id, args);
        m_observer(id, args, ret);
        return ret;
    }

    // These queries pass straight through and are not reported.
    std::size_t JobsInFlight() const override { return m_inner->JobsInFlight(); }
    std::wstring FailureReason(std::int16_t h) const override { return m_inner->FailureReason(h); }

private:
    std::unique_ptr<ILinkBackend> m_inner;
    CallObserver m_observer;
};

template <class T>
void AppendNumber(std::string& out, T value) {
    // 24 characters hold any 64-bit integer in decimal, sign included.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

template <class T, class Each>
void AppendBracketed(std::string& out, const std::vector<T>& items, Each each) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        each(items[i]);
    }
    out += ']';
}

void AppendQuoted(std::string& out, const std::wstring& s) {
    out += '"';
    AppendEscapedText(out, s);
    out += '"';
}

void AppendItem(std::string& out, const std::wstring& s) { AppendQuoted(out, s); }
void AppendItem(std::string& out, bool b) { out += b ? "true" : "false"; }
// Numbers of every width print in decimal, uint8_t included: bytes {1, 255} give [1, 255].
template <class T> void AppendItem(std::string& out, T number) { AppendNumber(out, number); }

// Appends rather than returns: the journal formats every call the console makes.
void AppendArg(std::string& out, const LinkArg& a) {
    // Enum values print as their int32_t number, and a time stamp as GetTime's value.
    VisitArg(a, [&]<class T>(const T& v) {
        if constexpr (std::is_same_v<T, CFileTime>) {
            AppendNumber(out, v.GetTime());
        } else if constexpr (kIsArgList<T>) {
            AppendBracketed(out, v, [&](const auto& item) { AppendItem(out, item); });
        } else {
            AppendItem(out, v);
        }
    });
}

}  // namespace

std::string FormatArg(const LinkArg& a) {
    std::string out;
    AppendArg(out, a);
    return out;
}

std::string FormatCall(CallId id, std::span<const LinkArg> args, std::int32_t ret) {
    std::string line;
    AppendCall(line, id, args, ret);
    return line;
}

void AppendCall(std::string& line, CallId id, std::span<const LinkArg> args, std::int32_t ret) {
    // id indexes kCallNames, so it must lie within that table; the reserve is only an estimate of
    // twelve bytes per argument.
    const std::string_view name = kCallNames[static_cast<std::size_t>(id)];
    line.reserve(line.size() + name.size() + 16 + 12 * args.size());
    line += name;
    line += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ", ";
        AppendArg(line, args[i]);
    }
    line += ") -> ";
    AppendNumber(line, ret);
}

std::unique_ptr<ILinkBackend> MakeObservedLink(std::unique_ptr<ILinkBackend> inner, CallObserver observer) {
    return std::make_unique<ObservedLink>(std::move(inner), std::move(observer));
}

// Each call yields one line, such as call: Name(1, "a") -> 0.
std::unique_ptr<ILinkBackend> MakeTraceLink(std::unique_ptr<ILinkBackend> inner, TraceSink sink) {
    return MakeObservedLink(std::move(inner), [sink = std::move(sink)](CallId id, std::span<const LinkArg> args,
                                                                       std::int32_t ret) {
        sink("call: " + FormatCall(id, args, ret));
    });
}

}  // namespace vantel::link
