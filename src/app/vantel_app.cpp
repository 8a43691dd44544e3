/*
 * Connects the wxWidgets application object to the shared start-up sequence. InitInstance gathers
 * the arguments and runs RunStartup with a host that shows wx message boxes. That host's main
 * dialog takes a remote link when VANTEL_LINK is set and the embedded one otherwise. The dialog
 * runs modally and is the termination target only while it runs.
 */
#include "app/vantel_app.h"

#include <cstdlib>
#include <string>

#include <fmt/xchar.h>
#include <unistd.h>
#include <wx/msgdlg.h>

#include "app/startup.h"
#include "app/termination.h"
#include "dialog/vantel_dlg.h"
#include "platform/text.h"
#include "remote/module.h"
#include "sim/embedded.h"

namespace vantel {
namespace {

// An unset variable reads as an empty string, so an unset VANTEL_LINK selects the embedded link.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class WxStartupHost final : public IStartupHost {
public:
    explicit WxStartupHost(CVantelApp& app) : m_app(app) {}
    void AfxMessageBox(const std::wstring& text) override { wxMessageBox(wxString(text), L"Vantel", wxOK); }
    void RunMainDialog() override {
        // $VANTEL_LINK names a controller of its own; without it the console has the
        // simulator inside.
        const std::string where = Environment("VANTEL_LINK");
        std::unique_ptr<link::ILinkBackend> backend;
        remote::IRemoteLink* controller = nullptr;
        if (!where.empty()) {
            Expected<std::unique_ptr<remote::IRemoteLink>> made = remote::LoadRemoteLink(
                {where, Environment("VANTEL_LINK_TOKEN_FILE"), Environment("VANTEL_LINK_CA")},
                "vantel " + std::to_string(getpid()), true);
            // On failure the reason is shown and no dialog opens; RunStartup still reports
            // DialogRun.
            if (!made) {
                AfxMessageBox(L"VANTEL_LINK: " + made.WideWhy());
                return;
            }
            // Not reached now: the status line says so, and the link keeps trying.
            (void)(*made)->Connect();
            // The raw pointer is taken before the move, because made holds null afterwards.
            controller = made->get();
            backend = std::move(*made);
        } else {
            backend = link::MakeEmbeddedLink();
        }
        auto* dlg = new CVantelDlg(m_app.RegPair(), std::move(backend));
        if (controller != nullptr) {
            dlg->FollowLink(*controller);
        } else {
            dlg->ShowSimulatedLink();
        }
        m_app.SetTopWindow(dlg);
        // The target is set only around DoModal and cleared before Destroy, so it never names a
        // dialog that is gone.
        SetTerminationTarget(dlg->Handle(), CVantelDlg::CloseRequestMessage());
        dlg->DoModal();
        SetTerminationTarget(0, 0);
        m_app.SetTopWindow(nullptr);
        dlg->Destroy();
    }

private:
    CVantelApp& m_app;
};

}  // namespace

CVantelApp::CVantelApp() { SetAppName(L"Vantel"); }

bool CVantelApp::OnInit() { return InitInstance(); }

bool CVantelApp::InitInstance() {
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(argv[i].ToStdWstring());
    WxStartupHost host(*this);
    RunStartup(host, m_regPair, args);
    return false;
}

}  // namespace vantel
