#include "link/init_args.h"

#include <utility>

namespace vantel::link {
namespace {

// Each as the call list types it; the link's callers build them from that.
template <class T>
T Value(std::span<const LinkArg> args, std::size_t i) {
    if (i >= args.size() || args[i].type != ArgTypeFor<T>()) return T{};
    return args[i].As<T>();
}

}  // namespace

InitArgs ReadInitArgs(std::span<const LinkArg> args) {
    return InitArgs{Value<std::wstring>(args, 0), Value<std::wstring>(args, 1), Value<UINT>(args, 2),
                    Value<HWND>(args, 3),         Value<std::int32_t>(args, 4), Value<UINT>(args, 5)};
}

InitArgList::InitArgList(InitArgs values)
    : m_values(std::move(values)),
      m_args{MakeArg<const std::wstring&>(m_values.app), MakeArg<const std::wstring&>(m_values.robot),
             MakeArg<UINT>(m_values.message),            MakeArg<HWND>(m_values.window),
             MakeArg<std::int32_t>(m_values.options),    MakeArg<UINT>(m_values.keyMessage)} {}

}  // namespace vantel::link
