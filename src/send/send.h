// vantel-send: hands a command id to a running console over the socket it listens on
// (platform/command_socket.h), as a command message from outside would.
#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/outcome.h"

namespace vantel::send {

// Failed: the request never left. Unknown: it reached the console but no answer came back,
// so the command may run.
enum class SendStatus { Ok, BadId, NoConsole, Refused, Failed, Unknown };

// Delivers id to the console with that pid, or with pid 0 to the most recently started
// one that answers, and waits up to 5 s for its answer. A failure says the console's reason
// or what went wrong, its SendStatus the code (StatusOf).
Outcome SendCommand(std::string_view idText, pid_t pid);
inline SendStatus StatusOf(const Outcome& sent) { return static_cast<SendStatus>(sent.Code()); }

// vantel-send's whole behaviour: "vantel-send [--] ID [PID]", --help and --version on out,
// errors on err; returns the exit status (0 delivered or answered, 1 no console, refused or
// not sent, 2 bad arguments, 3 outcome unknown).
int RunSend(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vantel::send
