#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "remote/module.h"

namespace vantel::remote {
namespace {

// The folder of the executable itself, whatever the search path or link it was started by.
std::string OwnFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return {};
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

Expected<std::unique_ptr<IRemoteLink>> LoadRemoteLinkFrom(const std::string& dir, const LinkChoice& choice,
                                                          const std::string& client, bool reconnect) {
    const std::string path = dir + "/" + kModuleName;
    // dlerror is one per process: two loads at once would read each other's.
    static std::mutex loading;
    ModuleFactory make = nullptr;
    {
        std::lock_guard lock(loading);
        // Never closed: the link's threads and gRPC's run from it until the process ends.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            return Outcome::Failed("the remote link cannot be loaded: " + std::string(why != nullptr ? why : path));
        }
        make = reinterpret_cast<ModuleFactory>(dlsym(module, kFactoryName));
        if (make == nullptr) return Outcome::Failed("the remote link cannot be loaded: " + path + " has no " + kFactoryName);
    }
    std::string why;
    IRemoteLink* link = make(kModuleAbi, choice, client, reconnect, &PostMessageW, why);
    if (link == nullptr) return Outcome::Failed(why);
    return std::unique_ptr<IRemoteLink>(link);
}

Expected<std::unique_ptr<IRemoteLink>> LoadRemoteLink(const LinkChoice& choice, const std::string& client,
                                                      bool reconnect) {
    return LoadRemoteLinkFrom(OwnFolder(), choice, client, reconnect);
}

}  // namespace vantel::remote
