/*
 * Looks calls up by name and maps requests and notification types to the calls that fetch what
 * they announce. ResultCallOf tries a short table of shared result calls first, then the name plus
 * "Result". A compile-time check keeps each call's return type and its kind column in agreement.
 */
#include "link/plexa.h"

#include <string>
#include <utility>

namespace vantel::link {

bool FindCall(std::string_view name, CallId& id) {
    // A linear scan in call-list order; on failure id is left untouched.
    for (std::size_t i = 0; i < kCallCount; ++i) {
        if (kCallNames[i] == name) {
            id = static_cast<CallId>(i);
            return true;
        }
    }
    return false;
}

// Fails the build when a call returning a job handle is not marked Request, or when a Request
// returns anything else.
static_assert([] {
    for (std::size_t i = 0; i < kCallCount; ++i) {
        if (kCallIsRequest[i] != (kCallKinds[i] == CallKind::Request)) return false;
    }
    return true;
}(), "a request, and only a request, returns a job handle");

std::string_view KindName(CallKind kind) {
    switch (kind) {
        case CallKind::Request: return "request";
        case CallKind::Result: return "result";
        case CallKind::NotificationRead: return "notification read";
        case CallKind::Answer: return "answer";
        case CallKind::Direct: return "direct";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::optional<CallId> ResultCallOf(CallId request) {
    if (KindOf(request) != CallKind::Request) return std::nullopt;
    // The requests whose result call is not named after them.
    static constexpr std::pair<CallId, CallId> kShared[] = {
        {CallId::StopSteu, CallId::StopResult},          {CallId::CancelSteu, CallId::CancelResult},
        {CallId::RobMovePTP, CallId::RobMoveResult},     {CallId::RobMoveLIN, CallId::RobMoveResult},
        {CallId::RobMovePTP_REL, CallId::RobMoveResult}, {CallId::RobMoveLIN_REL, CallId::RobMoveResult},
        {CallId::ItemCopySrcMem, CallId::ItemCopyResult},
    };
    for (const auto& [r, result] : kShared) {
        if (r == request) return result;
    }
    CallId id{};
    // For a request X this looks up "XResult" and accepts it only when that call is of kind
    // Result; otherwise the request has no result call.
    if (FindCall(std::string(kCallNames[static_cast<std::size_t>(request)]) + "Result", id) && KindOf(id) == CallKind::Result) return id;
    return std::nullopt;
}

std::optional<CallId> FetchCallOf(ENotifyType type) {
    using T = ENotifyType;
    switch (type) {
        case T::SyncAddMessage: return CallId::GetSyncAddMessage;
        // All four asynchronous add types are fetched by the same read.
        case T::AsyncAddInfo:
        case T::AsyncAddState:
        case T::AsyncAddAcknowledge:
        case T::AsyncAddWait: return CallId::GetAsyncAddMessage;
        case T::AsyncSubMessage: return CallId::GetAsyncSubMessage;
        case T::AsyncConfirm: return CallId::GetAsyncConfirm;
        case T::AsyncAddDialog: return CallId::GetAsyncAddDialog;
        case T::AsyncAnswer: return CallId::GetAsyncAnswer;
        case T::SyncAddDialog: return CallId::GetSyncAddDialog;
        case T::Mouse6D: return CallId::PHGGet6DMouse;
        case T::KeySwitch: return CallId::KeySwitchResult;
        case T::ProgressInfo: return CallId::GetProgressInfo;
        case T::Result:
        // Both fall through to the empty result below.
        case T::CommandAbort: break;
    }
    return std::nullopt;
}

}  // namespace vantel::link
