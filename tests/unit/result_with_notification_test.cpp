// A job's result sent with the notification that ends it: the console's result call answered
// from it gives what the controller answers, and a result kept for a client that never reads
// still counts toward its session's bound. Waits are bounded only so that a hang fails.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "controller_client.h"
#include "link/plexa.h"
#include "platform/text.h"
#include "platform/winmsg.h"
#include "remote/remote_link.h"

namespace vantel::controller {
namespace {

using namespace test;

struct Answer {
    std::int32_t ret = 0;
    std::string value;  // the one out-value, as text
    bool operator==(const Answer&) const = default;
};

std::string AsText(const Value& v) { return v.has_text() ? v.text() : std::to_string(v.number()); }

// A client of its own that fetches as before: the controller answers its result call.
Answer AskedOfTheController(Served& served, CallId request, std::vector<Value> args, CallId result) {
    Client client(served.Channel());
    client.Start();
    const std::int16_t h = client.Request(request, std::move(args));
    client.Settle();
    const auto notes = client.Notes();
    const auto note = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return static_cast<std::int16_t>(n.wparam()) == h; });
    EXPECT_TRUE(note != notes.end() && note->has_result()) << "the result comes with its notification";
    const service::CallReply reply = client.Call(result, {Num(h), kOut});
    return {reply.ret(), reply.outs_size() == 1 ? AsText(reply.outs(0)) : "?"};
}

// The console's link: the result call answered from what came with the notification.
struct LinkConsole {
    explicit LinkConsole(Served& served) {
        remote::RemoteOptions options;
        options.endpoint = *remote::ParseEndpoint("unix:" + served.temp.Dir() + "/controller.sock");
        options.reconnect = false;
        auto made = std::make_unique<remote::RemoteLink>(options);
        link = made.get();
        plexa = std::make_unique<link::CPlexa>(std::move(made));
        window = CreatePostTarget([this](UINT, WPARAM w, LPARAM) {
            std::lock_guard lock(mu);
            posted.push_back(static_cast<std::int16_t>(w & 0xFFFF));
        });
        EXPECT_TRUE(link->Connect());
        EXPECT_EQ(plexa->Init(L"Vantel", L"", 0xC100, window, 223, 0xC101), 1);
    }
    ~LinkConsole() {
        plexa.reset();
        DestroyPostTarget(window);
    }
    bool Heard(std::int16_t h) {
        return Eventually([&] {
            std::lock_guard lock(mu);
            return std::find(posted.begin(), posted.end(), h) != posted.end();
        });
    }

    std::mutex mu;
    std::deque<std::int16_t> posted;
    remote::RemoteLink* link = nullptr;
    std::unique_ptr<link::CPlexa> plexa;
    HWND window = 0;
};

// Every session is dropped after its third call: a result call that went over the wire would
// be the link's third (after Init and the request) and end its session there and then.
TEST(ResultWithNotification, TheLinkAnswersTheResultCallAsTheControllerWouldWithoutAsking) {
    Served served(QuickConfig(), SharedController::Faults{.disconnectAfter = 3});
    const auto viaLink = [&](auto request, auto fetch) {
        LinkConsole console(served);
        const std::int16_t h = request(*console.plexa);
        EXPECT_NE(h, 0);
        EXPECT_TRUE(console.Heard(h));
        const Answer answer = fetch(*console.plexa, h);
        EXPECT_EQ(served.shared.Sessions(), 1u) << "the result call went to the controller";
        return answer;
    };
    const auto showVar = [&](const std::string& name) {
        return viaLink([&](link::CPlexa& p) { return p.ShowVar(FromUtf8(name), L""); },
                       [](link::CPlexa& p, std::int16_t h) {
                           std::wstring value = L"left over";
                           const int ret = p.ShowVarResult(h, value);
                           return Answer{ret, ToUtf8(value)};
                       });
    };
    // A text, a refusal (return 0, the out-value emptied) and a number.
    const Answer text = showVar("$OV_PRO");
    EXPECT_EQ(text, AskedOfTheController(served, CallId::ShowVar, {Text("$OV_PRO"), Text("")}, CallId::ShowVarResult));
    EXPECT_EQ(text.ret, 1);
    const Answer refused = showVar("$NO_SUCH");
    EXPECT_EQ(refused, AskedOfTheController(served, CallId::ShowVar, {Text("$NO_SUCH"), Text("")}, CallId::ShowVarResult));
    EXPECT_EQ(refused, (Answer{0, ""}));
    const Answer active = viaLink([](link::CPlexa& p) { return p.GetActiveInterface(); },
                                  [](link::CPlexa& p, std::int16_t h) {
                                      std::int32_t value = -7;
                                      const int ret = p.GetActiveInterfaceResult(h, value);
                                      return Answer{ret, std::to_string(value)};
                                  });
    EXPECT_EQ(active, AskedOfTheController(served, CallId::GetActiveInterface, {}, CallId::GetActiveInterfaceResult));
}

// Fetched for the session, a result no longer waits in the controller's mailbox; kept for a
// client that never reads, it still counts, and a client that fetches its results frees them.
TEST(ResultWithNotification, AKeptResultCountsTowardTheUnreadBytesOfItsSession) {
    Served served(QuickConfig(), {}, {}, Limits{.unreadBytes = 8192});
    Client reader(served.Channel()), deaf(served.Channel());
    reader.Start();
    for (int i = 0; i < 200; ++i) {
        const std::int16_t h = reader.Request(CallId::ShowVar, {Text("$OV_PRO"), Text("")});
        reader.Settle();
        ASSERT_EQ(reader.Call(CallId::ShowVarResult, {Num(h), kOut}).ret(), 1);
    }
    ASSERT_TRUE(deaf.Open().ok());
    ASSERT_EQ(deaf.Call(CallId::Init, {Text("Vantel"), Text(""), Num(0xC100), Num(0), Num(223), Num(0xC101)}).ret(), 1);
    grpc::Status status;
    for (int i = 0; i < 200 && status.ok(); ++i) deaf.Call(CallId::ShowVar, {Text("$OV_PRO"), Text("")}, &status);
    ASSERT_TRUE(Eventually([&] { return served.shared.Sessions() == 1; }));
    deaf.Call(CallId::GetLogOpt, {}, &status);
    EXPECT_NE(status.error_message().find("--max-unread-bytes"), std::string::npos) << status.error_message();
    reader.Call(CallId::GetLogOpt, {}, &status);
    EXPECT_TRUE(status.ok()) << "the client that fetched goes on";
}

}  // namespace
}  // namespace vantel::controller
