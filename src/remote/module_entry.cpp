// The remote link's module: its one entry point. Everything else in it stays hidden, so the
// module's copies of the console's layers never stand in for the host's.
#include <type_traits>

#include "remote/module.h"
#include "remote/remote_link.h"

extern "C" __attribute__((visibility("default"))) vantel::remote::IRemoteLink* vantel_remote_make_link(
    int abi, const vantel::remote::LinkChoice& choice, const std::string& client, bool reconnect,
    bool (*post)(HWND, UINT, WPARAM, LPARAM), std::string& why) {
    using namespace vantel;
    using namespace vantel::remote;
    if (abi != kModuleAbi) {
        why = "the remote link cannot be loaded: " + std::string(kModuleName) + " is of another build";
        return nullptr;
    }
    Expected<std::unique_ptr<RemoteLink>> made = MakeRemoteLink(choice, client, reconnect, post);
    if (!made) {
        why = made.Why();
        return nullptr;
    }
    return made->release();
}

// Checked where both are seen: the host calls through this type.
static_assert(std::is_same_v<decltype(&vantel_remote_make_link), vantel::remote::ModuleFactory>);
