// vantel: the console's executable.
#include <iostream>
#include <string>
#include <vector>

#include <wx/init.h>

#include "app/startup.h"
#include "app/termination.h"
#include "app/vantel_app.h"
#include "platform/cli.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/version.h"

namespace {

constexpr char kUsage[] =
    "usage: vantel [/RegServer | /UnregServer]\n"
    "       vantel --version | --help\n"
    "Opens the test console for the controller link, against the embedded simulated\n"
    "controller, or against a running vantel-controller when VANTEL_LINK says\n"
    "unix:PATH or tcp:HOST:PORT. Each version is registered once with /RegServer (any\n"
    "letter case, also -RegServer); /UnregServer removes it. Other arguments are ignored.\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before the toolkit looks for a display and before the registration check.
    const std::vector<std::string> given = vantel::cli::Arguments(argc, argv);
    if (vantel::cli::Asks(given, "--help")) {
        std::cout << kUsage << std::flush;
        return std::cout ? 0 : 3;
    }
    if (vantel::cli::Asks(given, "--version")) {
        std::cout << "vantel " << vantel::OwnVersion() << '\n' << std::flush;
        return std::cout ? 0 : 3;
    }

    // Before the toolkit starts threads of its own.
    vantel::BlockTerminationSignals();
    vantel::WatchTerminationSignals();

    // Taken before the toolkit's start-up, which may remove the arguments it knows.
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(vantel::FromUtf8(argv[i]));

    wxApp::SetInstance(new vantel::CVantelApp());
    if (!wxEntryStart(argc, argv)) {
        // No display: registration still runs, with its messages on standard error.
        CRegPair appPair(vantel::kAppPairName, false);
        return vantel::RunStartupWithoutDisplay(appPair, args, std::cerr);
    }
    wxTheApp->CallOnInit();
    wxEntryCleanup();
    return 0;
}
