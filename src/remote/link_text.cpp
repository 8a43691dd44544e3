// What people see of the remote link: its status, and the reasons the controller gives.
#include <string>

#include "platform/text.h"
#include "platform/translate.h"
#include "remote/remote_link.h"

namespace vantel::remote {
namespace {

// A failed job's reason as the controller sent it, made fit to show: the controller is not
// trusted with the console's memory or its lines. Only the first kMaxReasonBytes are read, at
// most kMaxReasonChars characters kept, and control and direction-changing characters become blanks.
constexpr std::size_t kMaxReasonBytes = 1024;
constexpr std::size_t kMaxReasonChars = 256;

bool Unshowable(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x200E && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::wstring ShowableReason(std::string_view wire) {
    std::wstring text = FromUtf8(wire.substr(0, kMaxReasonBytes));
    if (text.size() > kMaxReasonChars) text.resize(kMaxReasonChars);
    for (wchar_t& c : text) {
        if (Unshowable(c)) c = L' ';
    }
    return text;
}

std::wstring StatusText(const Endpoint& endpoint, const LinkStatus& status) {
    std::wstring text = L"Controller " + FromUtf8(endpoint.text);
    switch (status.state) {
        case LinkState::Connected: break;
        case LinkState::Lost: text += Tr(L": Verbindung verloren"); break;
        case LinkState::Reconnecting: text += Tr(L": verbinde neu"); break;
        case LinkState::Refused: text += Tr(L": abgewiesen"); break;
    }
    return text;
}

std::wstring JournalText(const Endpoint& endpoint, const LinkStatus& status) {
    std::wstring text = StatusText(endpoint, status);
    if (status.state == LinkState::Connected) {
        text += Tr(L": verbunden");
        if (!status.controller.empty()) text += L" (" + FromUtf8(status.controller) + L")";
    } else if (!status.reason.empty()) {
        text += L": " + FromUtf8(status.reason);
    }
    return text;
}

std::wstring PlainReason(const Endpoint& endpoint, const LinkStatus& status) {
    std::string_view why = status.reason;
    // gRPC's wording around the system's: "failed to connect to all addresses; last error:
    // UNKNOWN: unix:/x.sock: No such file or directory".
    constexpr std::string_view kLast = "last error: ";
    if (const auto at = why.rfind(kLast); at != std::string_view::npos) why.remove_prefix(at + kLast.size());
    for (const std::string_view code : {"UNKNOWN: ", "UNAVAILABLE: "}) {
        if (why.starts_with(code)) why.remove_prefix(code.size());
    }
    for (const std::string& place : {endpoint.text, endpoint.target}) {
        if (!place.empty() && why.starts_with(place + ": ")) why.remove_prefix(place.size() + 2);
    }
    return FromUtf8(std::string(why));
}

}  // namespace vantel::remote
