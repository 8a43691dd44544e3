// What both ends of the controller service share: one argument of a call as a wire value,
// and the fingerprint of the call list they were built from.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/plexa.h"
#include "platform/outcome.h"
#include "service/controller.pb.h"

namespace vantel::service {

// The call list's fingerprint: a client and a daemon built from different lists refuse
// each other.
std::string CallListFingerprint();

// The call list and the notification types as Describe answers them (all but the controller's name).
void DescribeCallList(DescribeReply& reply);

// Runs f over an argument list for call id on values of its own, each empty or 0: where a
// call that travels has its in-values read in, and its out-values left to read after it ran.
void WithFreshArgs(link::CallId id, const std::function<void(std::span<const link::LinkArg>)>& f);

// An argument's value (in- or out-value) as it travels.
void PutValue(const link::LinkArg& arg, Value& value);
// Writes a value that came over the wire into arg; false when its kind does not fit.
bool TakeValue(const Value& value, const link::LinkArg& arg);

// What a CallRequest carries, read from its bytes without building it: so that a request
// past a bound is refused before it takes the memory its values would.
struct CallShape {
    std::uint32_t call = 0;
    struct Arg {
        std::size_t items = 0;        // of a list
        std::size_t longestText = 0;  // bytes of the longest text, alone or in a list
    };
    std::vector<Arg> args;
};
// Fails saying what is wrong when the bytes are no CallRequest.
Expected<CallShape> ScanCall(std::string_view bytes);

}  // namespace vantel::service
