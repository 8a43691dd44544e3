// The remote link lives in a module of its own (gRPC and what it needs weigh on every start
// otherwise), loaded from the executable's folder the first time a controller is named.
#pragma once
#include <memory>
#include <string>

#include "platform/outcome.h"
#include "platform/winmsg.h"
#include "remote/console_link.h"

namespace vantel::remote {

// The module's file name, beside the executable.
inline constexpr char kModuleName[] = "vantel-remote.so";

// The factory the module exports: the link, or nullptr with why filled. abi must be
// kModuleAbi; post is how the link reaches the host's windows.
inline constexpr int kModuleAbi = 1;
inline constexpr char kFactoryName[] = "vantel_remote_make_link";
using ModuleFactory = IRemoteLink* (*)(int abi, const LinkChoice& choice, const std::string& client, bool reconnect,
                                       bool (*post)(HWND, UINT, WPARAM, LPARAM), std::string& why);

// The link from the module in dir; fails, in words naming the module, when it cannot be
// loaded, or when the choice is wrong (endpoint, credential files).
Expected<std::unique_ptr<IRemoteLink>> LoadRemoteLinkFrom(const std::string& dir, const LinkChoice& choice,
                                                          const std::string& client, bool reconnect);
// The same from the running executable's own folder.
Expected<std::unique_ptr<IRemoteLink>> LoadRemoteLink(const LinkChoice& choice, const std::string& client,
                                                      bool reconnect);

}  // namespace vantel::remote
