// Argument types of the controller link's calls.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <type_traits>
#include <vector>

#include "platform/filetime.h"
#include "platform/wintypes.h"

namespace vantel::link {

using StringArray = std::vector<std::wstring>;
using BoolArray = std::vector<bool>;
using ByteArray = std::vector<std::uint8_t>;
using DWordArray = std::vector<std::uint32_t>;
using Orvo_Time::CFileTime;

// The kind of a controller message or dialog; the console only shows the number.
enum EMessageType : std::int32_t {
    eMsgInfo = 0,
    eMsgState = 1,
    eMsgAcknowledge = 2,
    eMsgWait = 3,
    eMsgDialog = 4,
};

// The type of a notification the link posts (its lParam); the low 16 bits of wParam carry
// the handle it is about.
enum class ENotifyType : std::int32_t {
    Result = 0,               // a job's result is ready to fetch
    SyncAddMessage = 1,
    CommandAbort = 2,         // the job was aborted
    AsyncAddInfo = 10,        // a message added to the buffer, by its kind
    AsyncAddState = 11,
    AsyncAddAcknowledge = 12,
    AsyncSubMessage = 20,     // a message removed from the buffer
    AsyncAddWait = 30,
    AsyncConfirm = 50,
    AsyncAddDialog = 60,
    AsyncAnswer = 70,
    SyncAddDialog = 100,      // a question the controller waits on
    Mouse6D = 200,
    KeySwitch = 300,
    ProgressInfo = 400,
};

// The types by their names, as the journal and scripts write them.
inline constexpr std::pair<ENotifyType, std::string_view> kNotifyTypeNames[] = {
    {ENotifyType::Result, "Result"},
    {ENotifyType::SyncAddMessage, "SyncAddMessage"},
    {ENotifyType::CommandAbort, "CommandAbort"},
    {ENotifyType::AsyncAddInfo, "AsyncAddInfo"},
    {ENotifyType::AsyncAddState, "AsyncAddState"},
    {ENotifyType::AsyncAddAcknowledge, "AsyncAddAcknowledge"},
    {ENotifyType::AsyncSubMessage, "AsyncSubMessage"},
    {ENotifyType::AsyncAddWait, "AsyncAddWait"},
    {ENotifyType::AsyncConfirm, "AsyncConfirm"},
    {ENotifyType::AsyncAddDialog, "AsyncAddDialog"},
    {ENotifyType::AsyncAnswer, "AsyncAnswer"},
    {ENotifyType::SyncAddDialog, "SyncAddDialog"},
    {ENotifyType::Mouse6D, "Mouse6D"},
    {ENotifyType::KeySwitch, "KeySwitch"},
    {ENotifyType::ProgressInfo, "ProgressInfo"},
};
// Empty for a number that is no type.
constexpr std::string_view NotifyTypeName(std::int32_t type) {
    for (const auto& [t, name] : kNotifyTypeNames) {
        if (static_cast<std::int32_t>(t) == type) return name;
    }
    return {};
}

// What "Tandix" asks of the controller. The console passes the number typed, named or not.
enum ETandix : std::int32_t {
    eTandixOff = 0,
    eTandixOn = 1,
};

// The file manager's and the log's enumerations. The link library numbers them; the console
// only passes numbers read from a field and shows the numbers it gets back, so it names no
// values.
enum EVolumeType : std::int32_t {};
enum EItemType : std::int32_t {};
enum EModulePart : std::int32_t {};
enum EEditMode : std::int32_t {};
enum EStructKind : std::int32_t {};
enum ECodeType : std::int32_t {};
enum ESourceType : std::int32_t {};
enum EItemState : std::int32_t {};
enum ELogClass : std::int32_t {};
enum ELogType : std::int32_t {};

// How one argument crosses the link: its type, and whether the callee fills it.
enum class ArgType : std::uint8_t { I16, I32, U32, Enum, Window, Str, Time, StrArray, BoolArray, ByteArray, DWordArray };

struct LinkArg {
    ArgType type;
    bool out;
    void* ptr;  // the caller's value, alive for the duration of the call

    template <class T> T& As() const { return *static_cast<T*>(ptr); }
};

template <class T> struct ArgTypeOf;
template <> struct ArgTypeOf<std::int16_t> { static constexpr ArgType value = ArgType::I16; };
template <> struct ArgTypeOf<std::int32_t> { static constexpr ArgType value = ArgType::I32; };
template <> struct ArgTypeOf<std::uint32_t> { static constexpr ArgType value = ArgType::U32; };
template <> struct ArgTypeOf<HWND> { static constexpr ArgType value = ArgType::Window; };
template <> struct ArgTypeOf<std::wstring> { static constexpr ArgType value = ArgType::Str; };
template <> struct ArgTypeOf<CFileTime> { static constexpr ArgType value = ArgType::Time; };
template <> struct ArgTypeOf<StringArray> { static constexpr ArgType value = ArgType::StrArray; };
template <> struct ArgTypeOf<BoolArray> { static constexpr ArgType value = ArgType::BoolArray; };
template <> struct ArgTypeOf<ByteArray> { static constexpr ArgType value = ArgType::ByteArray; };
template <> struct ArgTypeOf<DWordArray> { static constexpr ArgType value = ArgType::DWordArray; };

// The link's enumerations travel as plain 32-bit numbers.
template <class T>
constexpr ArgType ArgTypeFor() {
    if constexpr (std::is_enum_v<T>) {
        static_assert(sizeof(T) == sizeof(std::int32_t));
        return ArgType::Enum;
    } else {
        return ArgTypeOf<T>::value;
    }
}

// Declared parameter type -> LinkArg. A by-value or const-reference parameter is an in-value.
template <class P>
LinkArg MakeArg(P& value) {
    using T = std::remove_cvref_t<P>;
    constexpr bool out = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
    return LinkArg{ArgTypeFor<T>(), out, const_cast<T*>(&value)};
}

// The value type behind each ArgType (the enumerations travel as int32_t), and its short name
// as the call list's description spells it.
template <ArgType T> struct ArgTraits;
template <> struct ArgTraits<ArgType::I16> { using type = std::int16_t; static constexpr std::string_view name = "i16"; };
template <> struct ArgTraits<ArgType::I32> { using type = std::int32_t; static constexpr std::string_view name = "i32"; };
template <> struct ArgTraits<ArgType::U32> { using type = std::uint32_t; static constexpr std::string_view name = "u32"; };
template <> struct ArgTraits<ArgType::Enum> { using type = std::int32_t; static constexpr std::string_view name = "enum"; };
template <> struct ArgTraits<ArgType::Window> { using type = HWND; static constexpr std::string_view name = "window"; };
template <> struct ArgTraits<ArgType::Str> { using type = std::wstring; static constexpr std::string_view name = "text"; };
template <> struct ArgTraits<ArgType::Time> { using type = CFileTime; static constexpr std::string_view name = "time"; };
template <> struct ArgTraits<ArgType::StrArray> { using type = StringArray; static constexpr std::string_view name = "texts"; };
template <> struct ArgTraits<ArgType::BoolArray> { using type = BoolArray; static constexpr std::string_view name = "bools"; };
template <> struct ArgTraits<ArgType::ByteArray> { using type = ByteArray; static constexpr std::string_view name = "bytes"; };
template <> struct ArgTraits<ArgType::DWordArray> { using type = DWordArray; static constexpr std::string_view name = "dwords"; };

template <ArgType T> using ArgTag = std::integral_constant<ArgType, T>;
template <class Tag> using ArgValue = typename ArgTraits<Tag::value>::type;

// The list types (StringArray, BoolArray, ByteArray, DWordArray).
template <class T> inline constexpr bool kIsArgList = false;
template <class T> inline constexpr bool kIsArgList<std::vector<T>> = true;

// The one place that spells out every ArgType: f(ArgTag<T>{}) for the type given.
template <class F>
constexpr decltype(auto) VisitArgType(ArgType type, F&& f) {
    switch (type) {
        case ArgType::I16: return f(ArgTag<ArgType::I16>{});
        case ArgType::I32: return f(ArgTag<ArgType::I32>{});
        case ArgType::U32: return f(ArgTag<ArgType::U32>{});
        case ArgType::Enum: return f(ArgTag<ArgType::Enum>{});
        case ArgType::Window: return f(ArgTag<ArgType::Window>{});
        case ArgType::Str: return f(ArgTag<ArgType::Str>{});
        case ArgType::Time: return f(ArgTag<ArgType::Time>{});
        case ArgType::StrArray: return f(ArgTag<ArgType::StrArray>{});
        case ArgType::BoolArray: return f(ArgTag<ArgType::BoolArray>{});
        case ArgType::ByteArray: return f(ArgTag<ArgType::ByteArray>{});
        case ArgType::DWordArray: break;
    }
    // Out of range only through a corrupt LinkArg; the last type keeps every path returning.
    return f(ArgTag<ArgType::DWordArray>{});
}

// f(value) with the caller's value as its own type. Every ArgType but Enum (an int32_t like
// I32) has a value type of its own, so f can tell them apart by overloads or if constexpr.
template <class F>
decltype(auto) VisitArg(const LinkArg& a, F&& f) {
    return VisitArgType(a.type, [&](auto tag) -> decltype(auto) { return f(a.As<ArgValue<decltype(tag)>>()); });
}

// An out-value as a call leaves it that did not fill it: zero, or empty.
inline void ClearOut(const LinkArg& a) {
    if (!a.out) return;
    VisitArg(a, [](auto& value) { value = {}; });
}

}  // namespace vantel::link
