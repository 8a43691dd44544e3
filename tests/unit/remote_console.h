// The console on a remote link, its posts and the link's changes of state dispatched on the
// test's thread, in the order they came, as the window does.
#pragma once
#include <deque>
#include <memory>
#include <mutex>
#include <tuple>

#include "controller_process.h"
#include "fakes.h"
#include "platform/text.h"
#include "platform/winmsg.h"
#include "remote/remote_link.h"

namespace vantel::test {

struct RemoteConsole {
    // A message number of the test's own for a change of the link's state.
    static constexpr UINT kLinkChanged = 0xBFFF;

    explicit RemoteConsole(const std::string& socket, bool followLink = false)
        : RemoteConsole(Quick(socket), followLink) {}
    // On a link made elsewhere (the console's module).
    RemoteConsole(std::unique_ptr<remote::IRemoteLink> made, bool followLink) {
        link = made.get();
        (void)link->Connect();  // not yet perhaps: the link keeps trying
        console = std::make_unique<CConsole>(surface, std::move(made), app, Catalogue());
        window = CreatePostTarget([this](UINT msg, WPARAM w, LPARAM l) { Queue({msg, w, l}); });
        console->Start(window);
        if (!followLink) return;
        const remote::LinkStatus now = link->SetObserver([this](const remote::LinkStatus& s) {
            std::lock_guard lock(mu);
            states.push_back(s);
            posts.push_back({kLinkChanged, 0, 0});
        });
        console->LinkStarted(Report(now));
    }
    ~RemoteConsole() {
        link->SetObserver(nullptr);
        console.reset();
        DestroyPostTarget(window);
    }
    CConsole::LinkReport Report(const remote::LinkStatus& s) const {
        const remote::Endpoint& where = link->Where();
        return {s.state == remote::LinkState::Connected, remote::JournalText(where, s), FromUtf8(where.text),
                remote::PlainReason(where, s)};
    }
    // Dispatches what came until done() holds; false when it never did.
    template <class Done>
    bool Until(Done done) {
        return Eventually([&] {
            std::deque<std::tuple<UINT, WPARAM, LPARAM>> now;
            std::deque<remote::LinkStatus> changed;
            {
                std::lock_guard lock(mu);
                now.swap(posts);
                changed.swap(states);
            }
            for (const auto& [msg, w, l] : now) {
                if (msg != kLinkChanged) {
                    console->OnMessage(msg, w, l);
                    continue;
                }
                console->LinkChanged(Report(changed.front()));
                changed.pop_front();
            }
            return done();
        });
    }

    TempStores stores;
    CRegPair app{L"Plexa.Vantel", false};
    FakeSurface surface;
    remote::IRemoteLink* link = nullptr;
    std::unique_ptr<CConsole> console;
    HWND window = 0;

private:
    static std::unique_ptr<remote::IRemoteLink> Quick(const std::string& socket) {
        remote::RemoteOptions options;
        options.endpoint = *remote::ParseEndpoint("unix:" + socket);
        options.firstRetry = options.lastRetry = std::chrono::milliseconds(50);
        return std::make_unique<remote::RemoteLink>(options);
    }
    void Queue(std::tuple<UINT, WPARAM, LPARAM> post) {
        std::lock_guard lock(mu);
        posts.push_back(post);
    }
    std::mutex mu;
    std::deque<std::tuple<UINT, WPARAM, LPARAM>> posts;
    std::deque<remote::LinkStatus> states;
};

}  // namespace vantel::test
