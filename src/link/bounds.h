// How much one call of the link may carry. The embedded controller and the controller service
// refuse the same calls, so a script behaves alike on both; and every call within these bounds
// fits one message of the wire, in either direction.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "link/plexa.h"

namespace vantel::link {

// One call or one answer on the wire, encoded.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{8} << 20;
// The values of one call, in or out, estimated as they travel: room is left for the rest of
// the message (session, call number, framing).
inline constexpr std::size_t kMaxValueBytes = kMaxMessageBytes - (std::size_t{64} << 10);
// One text: a string argument, or one item of a list (a line of a block).
inline constexpr std::size_t kMaxTextChars = 16384;
// One list: lines of a block, names, flags or numbers.
inline constexpr std::size_t kMaxListItems = 65536;

// An estimate, never below the encoded size, of what the value occupies on the wire.
std::size_t WireBytes(const LinkArg& arg);

// Why the in-values of this call are more than a call may carry ("argument 3 of
// ModuleCodeInsertLines holds 70000 lines; a call carries at most 65536"), or nothing.
std::optional<std::string> OversizedIn(CallId call, std::span<const LinkArg> args);
// The same for the out-values a call would return.
std::optional<std::string> OversizedOut(CallId call, std::span<const LinkArg> args);

// The wording both checks share, for the wire's own reader.
std::string TooManyItems(std::string_view call, std::size_t argument, std::size_t items);
std::string TooLongText(std::string_view call, std::size_t argument, std::size_t chars);
std::string TooManyBytes(std::string_view call, std::size_t bytes);

}  // namespace vantel::link
