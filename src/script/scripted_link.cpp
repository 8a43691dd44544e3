/*
 * Answers link calls from data the script has queued, with no controller behind it. QueueResult
 * checks a "result" line against the call's parameter table (the kCallArgs out-parameters and
 * kCallIsRequest) before appending it to that call's own queue, so a bad line is refused when it
 * is read. Invoke later pops the oldest entry and writes its values into the call's out-arguments
 * through Fill; with nothing queued it falls back to queued handles or a counter. Accepts and Fill
 * are two halves: Fill uses std::get without checks because Accepts has already passed the same
 * value.
 */
#include "script/scripted_link.h"

#include <type_traits>

namespace vantel::link {
namespace {

// Names the kind of value a parameter type takes, for QueueResult's error message.
const char* Describe(ArgType t) {
    return VisitArgType(t, []<class Tag>(Tag) {
        using T = ArgValue<Tag>;
        if constexpr (std::is_same_v<T, HWND>) return "a window number";
        else if constexpr (std::is_same_v<T, std::int16_t>) return "a 16-bit number";
        else if constexpr (std::is_integral_v<T>) return "a 32-bit number";
        else if constexpr (std::is_same_v<T, std::wstring>) return "a string";
        else if constexpr (std::is_same_v<T, CFileTime>) return "a time stamp (a number of ticks)";
        else if constexpr (std::is_same_v<T, StringArray>) return "an array of strings";
        else if constexpr (std::is_same_v<T, BoolArray>) return "an array of true/false";
        else if constexpr (std::is_same_v<T, ByteArray>) return "an array of 8-bit numbers";
        else return "an array of 32-bit numbers";
    });
}

// Whether s can stand for a T: a string, true/false, or a number within T's width.
template <class T, class S>
bool Fits(const S& s) {
    // Strings and true/false need exactly that alternative: a number such as 1 is not taken for
    // true.
    if constexpr (std::is_same_v<T, std::wstring> || std::is_same_v<T, bool>) {
        return std::holds_alternative<T>(s);
    } else {
        const auto* n = std::get_if<Number>(&s);
        // The width passed is in bits: 16 for std::int16_t, 64 for std::uint64_t.
        return n != nullptr && n->Fits(8 * sizeof(T));
    }
}

template <class Pred>
bool AllItems(const Value& v, Pred pred) {
    // A single scalar where an array is expected is refused; an empty array passes, since no item
    // fails the predicate.
    const auto* array = std::get_if<Array>(&v);
    if (array == nullptr) return false;
    for (const Scalar& s : array->items) {
        if (!pred(s)) return false;
    }
    return true;
}

bool Accepts(ArgType t, const Value& v) {
    return VisitArgType(t, [&]<class Tag>(Tag) {
        using T = ArgValue<Tag>;
        if constexpr (std::is_same_v<T, CFileTime>) {
            // Fits has already shown that v holds a Number, so std::get cannot throw here; time
            // stamps take any 64-bit number that is not negative.
            return Fits<std::uint64_t>(v) && !std::get<Number>(v).negative;
        } else if constexpr (kIsArgList<T>) {
            // Each item is checked against the array's element type.
            return AllItems(v, [](const Scalar& s) { return Fits<typename T::value_type>(s); });
        } else {
            return Fits<T>(v);
        }
    });
}

template <class T, class Item>
void FillArray(const Value* v, std::vector<T>& out, Item item) {
    // Cleared first, so that a null value leaves the array empty rather than holding what the
    // caller had in it.
    out.clear();
    if (v == nullptr) return;
    for (const Scalar& s : std::get<Array>(*v).items) out.push_back(item(s));
}

template <class T>
T Item(const Scalar& s) {
    // Numbers become T through their raw bits, so a 32-bit item keeps only the low 32 bits.
    if constexpr (std::is_same_v<T, std::wstring> || std::is_same_v<T, bool>) return std::get<T>(s);
    else return static_cast<T>(std::get<Number>(s).Bits());
}

// Writes v (already checked with Accepts), or the empty value when v is null.
void Fill(const LinkArg& a, const Value* v) {
    // bits is 0 when v is null or is not a Number, which gives zero integers and a zero time
    // stamp.
    const std::uint64_t bits = v != nullptr && std::holds_alternative<Number>(*v) ? std::get<Number>(*v).Bits() : 0;
    VisitArg(a, [&]<class T>(T& out) {
        if constexpr (std::is_same_v<T, CFileTime>) {
            out = CFileTime(bits);
        } else if constexpr (std::is_integral_v<T>) {
            out = static_cast<T>(bits);
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            out = v != nullptr ? std::get<std::wstring>(*v) : std::wstring();
        } else {
            FillArray(v, out, Item<typename T::value_type>);
        }
    });
}

}  // namespace

// Handles are used first in, first out, and only by requests that have no queued result.
void ScriptedLink::QueueHandle(std::int16_t h) { m_handles.push_back(h); }

Outcome ScriptedLink::QueueResult(CallId call, const Number& ret, std::vector<Value> values) {
    const auto index = static_cast<std::size_t>(call);
    const std::string name(kCallNames[index]);
    const bool request = kCallIsRequest[index];
    // A request's return value is its 16-bit job handle and any other call's is a 32-bit number.
    // On failure nothing is queued.
    if (!ret.Fits(request ? 16 : 32)) {
        return Outcome::Failed(name + " returns " + (request ? "a 16-bit job handle" : "a 32-bit number"));
    }
    // k counts only the out-parameters, so the k-th value belongs to the k-th out-parameter in
    // declaration order; fewer values than out-parameters is allowed.
    std::size_t k = 0;
    for (const ArgSpec& param : kCallArgs[index]) {
        if (!param.out) continue;
        if (k == values.size()) break;
        if (!Accepts(param.type, values[k])) {
            return Outcome::Failed("out-value " + std::to_string(k + 1) + " of " + name + " must be " + Describe(param.type));
        }
        ++k;
    }
    // More values than out-parameters: with 2 out-parameters and 3 values, k stops at 2 and the
    // message reads "has 2 out-values, 3 given".
    if (k < values.size()) {
        return Outcome::Failed(name + " has " + std::to_string(k) + " out-value" + (k == 1 ? "" : "s") + ", " +
                std::to_string(values.size()) + " given");
    }
    const std::uint64_t bits = ret.Bits();
    // A request's handle is sign-extended from 16 bits, so a ret whose low bits are 0xFFFF is
    // stored as -1.
    const auto r = request ? std::int32_t{static_cast<std::int16_t>(bits)} : static_cast<std::int32_t>(bits);
    m_results[index].push_back(Result{r, std::move(values)});
    return {};
}

std::int32_t ScriptedLink::Invoke(CallId id, std::span<const LinkArg> args) {
    auto& queue = m_results[static_cast<std::size_t>(id)];
    if (!queue.empty()) {
        const Result result = std::move(queue.front());
        queue.pop_front();
        std::size_t k = 0;
        for (const LinkArg& a : args) {
            if (!a.out) continue;
            // Out-arguments beyond the queued values are filled from null: empty strings and
            // arrays, zero numbers.
            Fill(a, k < result.values.size() ? &result.values[k] : nullptr);
            ++k;
        }
        return result.ret;
    }
    for (const LinkArg& a : args) {
        if (a.out) Fill(a, nullptr);
    }
    // Only requests go on to use handles; any other call without a queued result returns 1.
    if (!kCallIsRequest[static_cast<std::size_t>(id)]) return 1;
    if (!m_handles.empty()) {
        const std::int16_t h = m_handles.front();
        m_handles.pop_front();
        return h;
    }
    // The counter starts at 1 and wraps from 32767 back to 1, so it never hands out 0 or a
    // negative handle.
    m_lastCounted = m_lastCounted == 0x7FFF ? 1 : static_cast<std::int16_t>(m_lastCounted + 1);
    return m_lastCounted;
}

}  // namespace vantel::link
