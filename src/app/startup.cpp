/*
 * Decides at start-up whether to register, unregister, refuse to start or run the main dialog.
 * ParseCommandLine splits the arguments into flags, and CVantelCmdLine recognises them. RunStartup
 * then reads the executable's version and handles /RegServer or /UnregServer. Otherwise it
 * compares the version stored in the application registry pair with the file's version before OLE
 * start-up and the dialog. Every user message goes through IStartupHost, so the same sequence runs
 * with the wx host or, without a display, with the stream host, which writes messages to an error
 * stream and counts them.
 */
#include "app/startup.h"

#include <cwctype>
#include <vector>

#include <fmt/xchar.h>

#include "platform/ole.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/version.h"

namespace vantel {

// Flag names are compared after upper-casing, so "regserver" and "RegServer" both match. Non-flags
// and unknown flags change nothing.
void CVantelCmdLine::ParseParam(const std::wstring& param, bool isFlag, bool /*isLast*/) {
    if (isFlag) {
        std::wstring upper = param;
        for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
        if (upper == L"REGSERVER") {
            m_bRegServer = true;
            return;
        }
        if (upper == L"UNREGSERVER") {
            m_bUnregServer = true;
            return;
        }
    }
    // Everything else would go to the framework, which records nothing the console uses.
}

// A leading '/' or '-' marks a flag and is stripped before parsing, so "-RegServer" arrives as
// "RegServer". An empty argument is never a flag. isLast is true only for the final argument.
void ParseCommandLine(const std::vector<std::wstring>& args, CVantelCmdLine& cmdLine) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        const bool isFlag = !a.empty() && (a[0] == L'/' || a[0] == L'-');
        cmdLine.ParseParam(isFlag ? a.substr(1) : a, isFlag, i + 1 == args.size());
    }
}

// Both helpers build the string from the count the call returns, in a 1024-character buffer, so
// nothing past that count is kept.
std::wstring IStartupHost::ExecutablePath() {
    wchar_t path[1024];
    const DWORD n = GetModuleFileNameW(nullptr, path, 1024);
    return std::wstring(path, n);
}

std::wstring IStartupHost::CurrentDirectory() {
    wchar_t dir[1024];
    const DWORD n = GetCurrentDirectoryW(1024, dir);
    return std::wstring(dir, n);
}

// Splits the list at each ';' and compares each entry whole against dir. For example, with list
// "C:\a;C:\ab", dir "C:\a" matches the first entry, while "C:\" matches neither.
bool PathListContains(const std::wstring& list, const std::wstring& dir) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(L';', start);
        // For the last entry, end is npos, so the comparison runs to the end of the list.
        if (list.compare(start, end == std::wstring::npos ? std::wstring::npos : end - start, dir) == 0) return true;
        if (end == std::wstring::npos) return false;
        start = end + 1;
    }
}

namespace {

// Writes the default value first, and touches Path only if that write succeeded. An existing Path
// gets currentDir appended only if it is not already an entry; a missing Path is created with it.
// Close runs on every path, and the result is the last write attempted.
Outcome WriteAppPaths(const std::wstring& exePath, const std::wstring& currentDir) {
    CRegItem item(HKEY_LOCAL_MACHINE, kAppPathsKey, false);
    Outcome ok = item.SetValue(L"", exePath);
    if (ok) {
        std::wstring path;
        if (item.GetValue(L"Path", path)) {
            // Whole entries only: a parent of a listed folder is a folder of its own.
            if (!PathListContains(path, currentDir)) ok = item.SetValue(L"Path", path + L";" + currentDir);
        } else {
            ok = item.SetValue(L"Path", currentDir);
        }
    }
    item.Close();
    return ok;
}

}  // namespace

// The three writes run in order, each only after the previous one succeeded, and a failure
// produces one message that tells a busy registry apart from other errors. UpdateRegistryAll(true)
// runs even after a failure. The return says whether every write succeeded.
bool RegisterServer(IStartupHost& host, CRegPair& appPair, const std::wstring& fileVersion) {
    const std::wstring exePath = host.ExecutablePath();
    const std::wstring currentDir = host.CurrentDirectory();
    Outcome ok = appPair.SetValue(L"", fileVersion, true, false);
    if (ok) ok = appPair.SetValue(L"AppName", exePath, true, false);
    if (ok) ok = WriteAppPaths(exePath, currentDir);
    if (!ok) host.AfxMessageBox(reg::StatusOf(ok) == reg::Status::Busy ? kRegistryBusy : kRegistryError);
    COleObjectFactory::UpdateRegistryAll(true);
    return static_cast<bool>(ok);
}

bool UnregisterServer(CRegPair& appPair) {
    // Nothing there to delete is as good as deleted.
    (void)appPair.DeleteValue(L"", false, false);
    (void)appPair.DeleteValue(L"AppName", false, false);
    COleObjectFactory::UpdateRegistryAll(false);
    return true;
}

// /RegServer and /UnregServer return before the version check, so a version that is not yet
// registered can still register itself. OLE starts only after the stored version matches.
StartupOutcome RunStartup(IStartupHost& host, CRegPair& appPair, const std::vector<std::wstring>& args) {
    if (!host.BaseInitInstance()) return StartupOutcome::BaseInitFailed;

    CVantelCmdLine cmdLine;
    ParseCommandLine(args, cmdLine);

    std::wstring internalName, fileVersion;
    ReadVersionInfo(host.ExecutablePath(), internalName, fileVersion);

    if (cmdLine.m_bRegServer) {
        RegisterServer(host, appPair, fileVersion);
        return StartupOutcome::Registered;
    }
    if (cmdLine.m_bUnregServer) {
        UnregisterServer(appPair);
        return StartupOutcome::Unregistered;
    }

    std::wstring registered;
    const Outcome found = appPair.GetValue(L"", registered, false, false);
    // A busy registry is reported apart from a missing value and ends start-up with an outcome of
    // its own.
    if (!found && reg::StatusOf(found) == reg::Status::Busy) {
        host.AfxMessageBox(kRegistryBusy);
        return StartupOutcome::RegistryBusy;
    }
    // The stored version must equal the file's version exactly. A missing value and another
    // version's number both end with the same message, which names internalName.
    if (!found || registered != fileVersion) {
        host.AfxMessageBox(fmt::format(L"{} Version {} not registered\nStart {} with Option /RegServer", internalName,
                                       fileVersion, internalName));
        return StartupOutcome::NotRegistered;
    }

    if (!AfxOleInit()) {
        host.AfxMessageBox(kOleInitFailed);
        return StartupOutcome::OleFailed;
    }
    host.RunMainDialog();
    return StartupOutcome::DialogRun;
}

namespace {

// Writes each message as one "vantel: " line on the stream and counts it. RunMainDialog does
// nothing, since no window exists.
class StreamStartupHost final : public IStartupHost {
public:
    explicit StreamStartupHost(std::ostream& err) : m_err(err) {}
    void AfxMessageBox(const std::wstring& text) override {
        m_err << "vantel: " << ToUtf8(text) << '\n';
        ++messages;
    }
    void RunMainDialog() override {}

    int messages = 0;

private:
    std::ostream& m_err;
};

}  // namespace

// Returns 1 without running start-up unless one of the two flags is present. Otherwise the result
// depends only on whether any message was written.
int RunStartupWithoutDisplay(CRegPair& appPair, const std::vector<std::wstring>& args, std::ostream& err) {
    CVantelCmdLine cmdLine;
    ParseCommandLine(args, cmdLine);
    if (!cmdLine.m_bRegServer && !cmdLine.m_bUnregServer) {
        err << "vantel: no display to show the console on (set DISPLAY or WAYLAND_DISPLAY); "
               "only /RegServer and /UnregServer run without one\n";
        return 1;
    }
    StreamStartupHost host(err);
    RunStartup(host, appPair, args);
    // Every box of registration reports a failure.
    return host.messages == 0 ? 0 : 1;
}

}  // namespace vantel
