// Typed views of a call's arguments: Args<CallId::X> names each argument of call X as the
// call list does ("key message" is keyMessage), so code reads args.keyMessage instead of
// counting positions. The views themselves are generated from the call list (call_views.py).
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "link/plexa.h"

namespace vantel::link {

namespace view {
template <class Sig> struct Params;
template <class R, class... A> struct Params<R(A...)> {
    using type = std::tuple<A...>;
};
template <CallId C> struct Signature;
template <class Tuple> struct Values;
template <class... A> struct Values<std::tuple<A...>> {
    using type = std::tuple<std::remove_cvref_t<A>...>;
};
#define PLEXA_CALL(name, ret, params, names, kind) \
    template <> struct Signature<CallId::name> { using type = typename Params<ret params>::type; };
#include "link/plexa_calls.def"
#undef PLEXA_CALL
}  // namespace view

// The declared type of argument I of call C.
template <CallId C, std::size_t I> using ParamOf = std::tuple_element_t<I, typename view::Signature<C>::type>;
template <CallId C> inline constexpr std::size_t kArityOf = std::tuple_size_v<typename view::Signature<C>::type>;

template <class P> inline constexpr bool kIsOutParam = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

// How a view hands out argument I: an in-value to read, an out-value to fill.
template <CallId C, std::size_t I>
using ArgRef = std::conditional_t<kIsOutParam<ParamOf<C, I>>, std::remove_cvref_t<ParamOf<C, I>>&,
                                  const std::remove_cvref_t<ParamOf<C, I>>&>;

// What the generated views share: the caller's list, and a spare value for each argument the
// list lacks or types otherwise, so a short or mistyped list reads as empty or 0 and what is
// written to a missing out-value goes nowhere. The members refer into the view: no copies.
template <CallId C>
class ArgsOf {
public:
    ArgsOf(const ArgsOf&) = delete;
    ArgsOf& operator=(const ArgsOf&) = delete;

protected:
    explicit ArgsOf(std::span<const LinkArg> args) : m_args(args) {}

    template <std::size_t I>
    ArgRef<C, I> Get() {
        using P = ParamOf<C, I>;
        using T = std::remove_cvref_t<P>;
        if (I < m_args.size() && m_args[I].type == ArgTypeFor<T>() && m_args[I].out == kIsOutParam<P>) {
            return m_args[I].template As<T>();
        }
        return std::get<I>(m_spare);
    }

private:
    std::span<const LinkArg> m_args;
    typename view::Values<typename view::Signature<C>::type>::type m_spare{};
};

template <CallId C> struct Args;

// A queued call's in-values by name (Named<C, Src>{src}.member()), over a source that keeps
// them: src.Get<C, I>() hands out in-value I of call C.
template <CallId C, class Src> struct Named;

// A call's argument list over the caller's values, each passed as the call list declares it.
template <CallId C, class... V>
std::array<LinkArg, sizeof...(V)> MakeArgs(V&... values) {
    static_assert(sizeof...(V) == kArityOf<C>, "one value for each argument of the call");
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<LinkArg, sizeof...(V)>{MakeArg<ParamOf<C, I>>(values)...};
    }(std::index_sequence_for<V...>{});
}

}  // namespace vantel::link

#include "link/call_views.h"
