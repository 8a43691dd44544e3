// vantel-controller as a service of systemd: the sockets a socket unit passes, readiness on
// NOTIFY_SOCKET, a stop that tells every client why, and log lines the journal can rank.
// The activated daemon is started by systemd-socket-activate, as systemd would on a client's
// first connection. Waits are bounded only so that a hang fails (20 s); nothing is timed.
#include <gtest/gtest.h>
#include <grpcpp/grpcpp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "controller/systemd.h"
#include "controller_client.h"
#include "controller_process.h"

extern char** environ;

namespace vantel::controller {
namespace {

using namespace test;

// The journal's name for a file, as JOURNAL_STREAM gives it.
std::string StreamId(const std::string& path) {
    // Zeroed so that a failed stat gives "0:0" rather than garbage. The device:inode pair in
    // decimal is the form JOURNAL_STREAM carries.
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Binds a socket at path and listens with a backlog of 4 only when asked. Failures become test
// failures, but the fd is returned regardless.
int UnixSocket(int type, const std::string& path, bool listening) {
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most size minus 1 bytes are copied, so the zeroed last byte of sun_path always ends the
    // string, even for a path that is too long.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    if (listening) EXPECT_EQ(listen(fd, 4), 0);
    return fd;
}

TEST(ControllerActivation, TakesListeningUnixStreamSocketsOnlyAndNamesWhatItRefuses) {
    TempStores temp;
    const int good = UnixSocket(SOCK_STREAM, temp.Dir() + "/good.sock", true);
    const Expected<std::vector<ActivatedSocket>> taken = CheckActivatedSockets(good, 1);
    ASSERT_TRUE(taken) << taken.Why();
    ASSERT_EQ(taken->size(), 1u);
    EXPECT_EQ(taken->front().path, temp.Dir() + "/good.sock");

    const int bound = UnixSocket(SOCK_STREAM, temp.Dir() + "/bound.sock", false);
    const int datagram = UnixSocket(SOCK_DGRAM, temp.Dir() + "/dgram.sock", false);
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    // Each refused fd must be named in the reason together with what it is: an unlistened stream
    // socket, an unlistened datagram socket, or a pipe.
    const std::pair<int, std::string> refused[] = {
        {bound, " is a Unix stream socket, not listening;"},
        {datagram, " is a Unix datagram socket, not listening;"},
        {pipe[0], " is a pipe;"},
    };
    for (const auto& [fd, what] : refused) {
        const Expected<std::vector<ActivatedSocket>> other = CheckActivatedSockets(fd, 1);
        EXPECT_FALSE(other);
        EXPECT_NE(other.Why().find("fd " + std::to_string(fd) + what), std::string::npos) << other.Why();
    }
    // A count one past kMaxActivatedSockets is refused even though the first fd is good.
    EXPECT_FALSE(CheckActivatedSockets(good, kMaxActivatedSockets + 1));
    // A negative count is taken as an errno: -EBADF must produce a reason containing
    // strerror(EBADF).
    const Expected<std::vector<ActivatedSocket>> bad = CheckActivatedSockets(good, -EBADF);
    EXPECT_FALSE(bad);
    EXPECT_NE(bad.Why().find(std::strerror(EBADF)), std::string::npos) << bad.Why();
    for (int fd : {good, bound, datagram, pipe[0], pipe[1]}) close(fd);
}

TEST(ControllerActivation, LogLinesCarryAPriorityOnlyWhenStandardErrorIsTheJournal) {
    TempStores temp;
    const std::string path = temp.Dir() + "/err";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The value JOURNAL_STREAM would hold if fd were the journal's stream.
    const std::string id = StreamId(path);
    EXPECT_TRUE(IsJournalStream(fd, id.c_str()));
    const int other = open((temp.Dir() + "/other").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_FALSE(IsJournalStream(other, id.c_str())) << "another file";
    // Only the exact device:inode matches. A suffix, the device alone, a leading colon or space,
    // and the empty string are all refused.
    for (const std::string bad : {id + "x", id.substr(0, id.find(':')), ":" + id, " " + id, std::string()}) {
        EXPECT_FALSE(IsJournalStream(fd, bad.c_str())) << bad;
    }
    EXPECT_FALSE(IsJournalStream(fd, nullptr));
    close(fd);
    close(other);

    // A journal stream gets a "<N>" prefix the journal can rank: Warning gives 4 here, and the
    // later tests expect 6 for the listening line and 3 for an error.
    EXPECT_EQ(LogLine("refused uid 7", Priority::Warning, true), "<4>vantel-controller: refused uid 7\n");
    EXPECT_EQ(LogLine("refused uid 7", Priority::Warning, false), "vantel-controller: refused uid 7\n");
}

#ifdef VANTEL_CONTROLLER_PATH
constexpr char kActivate[] = "/usr/bin/systemd-socket-activate";

// What arrives on a NOTIFY_SOCKET of the test's own.
class NotifySocket {
public:
    // A datagram socket takes no listen, so it is only bound. Datagrams sent to the path queue on
    // m_fd until Await reads them.
    explicit NotifySocket(const std::string& path) : m_fd(UnixSocket(SOCK_DGRAM, path, false)) {}
    ~NotifySocket() { close(m_fd); }
    // Whether a message holding line came within the bound; the messages before it are kept.
    bool Await(const std::string& line) {
        // Eventually retries until true or until its bound runs out. Each try reads at most one
        // datagram, and poll with timeout 0 keeps a try from blocking.
        return Eventually([&] {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 0) != 1) return false;
            char buffer[4096];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            const std::string message(buffer, static_cast<std::size_t>(n));
            // Every message is appended to told, ended by '|', so that a failed wait can print
            // what did arrive.
            told += message + "|";
            // Wrapping both sides in newlines matches line only as a whole line of the message.
            // "READY=1" matches "STATUS=x\nREADY=1" but not "READY=10".
            return ("\n" + message + "\n").find("\n" + line + "\n") != std::string::npos;
        });
    }
    std::string told;

private:
    int m_fd;
};

TEST(ControllerActivation, ServesThePassedSocketSaysReadyAndOnSigtermEndsEachStreamSayingWhy) {
    if (access(kActivate, X_OK) != 0) GTEST_SKIP() << kActivate << " is not installed (Debian's package systemd)";
    TempStores temp;
    const std::string socket = temp.Dir() + "/activated.sock", err = temp.Dir() + "/err", runtime = temp.Dir() + "/runtime";
    std::filesystem::create_directory(runtime);
    NotifySocket notify(temp.Dir() + "/notify");
    // The err file must exist before StreamId stats it for JOURNAL_STREAM.
    close(open(err.c_str(), O_WRONLY | O_CREAT, 0600));
    // systemd-socket-activate hands its child only the variables named here.
    const pid_t pid = SpawnProcess({kActivate, "-l", socket, "-E", "NOTIFY_SOCKET=" + temp.Dir() + "/notify", "-E", "XDG_RUNTIME_DIR=" + runtime,
                             "-E", "JOURNAL_STREAM=" + StreamId(err), "-E", "VANTEL_SIM_LATENCY_MS=0", VANTEL_CONTROLLER_PATH},
                            err);
    // The socket file is made by systemd-socket-activate, not the controller, so the client can
    // connect before the controller runs.
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(socket); })) << FileText(err);

    Client client(grpc::CreateChannel("unix:" + socket, grpc::InsecureChannelCredentials()));
    client.Start();  // the first connection starts the controller
    EXPECT_NE(client.Request(CallId::ShowVar, {Text("$OV_PRO"), Text("")}), 0);
    EXPECT_TRUE(notify.Await("READY=1")) << notify.told;
    EXPECT_NE(FileText(err).find("<6>vantel-controller: listening on unix:" + socket + " (socket activation)\n"), std::string::npos)
        << FileText(err);
    // An empty XDG_RUNTIME_DIR shows the controller made no socket of its own next to the passed
    // one.
    EXPECT_TRUE(std::filesystem::is_empty(runtime)) << "a default socket besides the one passed";

    // After SIGTERM the order checked is STOPPING=1 on the notify socket, then the client's stream
    // ending UNAVAILABLE with the reason, then exit status 0.
    kill(pid, SIGTERM);
    EXPECT_TRUE(notify.Await("STOPPING=1")) << notify.told;
    const auto end = client.StreamEnd();
    ASSERT_TRUE(end.has_value()) << "the stream did not end";
    EXPECT_EQ(end->error_code(), grpc::StatusCode::UNAVAILABLE);
    EXPECT_NE(end->error_message().find("the controller has stopped"), std::string::npos) << end->error_message();
    EXPECT_EQ(ExitStatus(pid), 0) << FileText(err);
    EXPECT_TRUE(std::filesystem::exists(socket)) << "the socket's file is its maker's to remove";
}

TEST(ControllerActivation, APassedTcpSocketIsRefusedAsCannotStart) {
    TempStores temp;
    const std::string err = temp.Dir() + "/err";
    close(open(err.c_str(), O_WRONLY | O_CREAT, 0600));
    // Inherited by the child, as a socket unit's would be.
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(tcp, 4), 0);
    // LISTEN_PID must be the controller's own pid: the shell's, which exec keeps.
    const pid_t pid = SpawnProcess({"/bin/sh", "-c", "export LISTEN_FDS=1 LISTEN_PID=$$ JOURNAL_STREAM=" + StreamId(err) + "; exec \"$0\"",
                             VANTEL_CONTROLLER_PATH},
                            err, tcp);
    // The parent's copy is closed once the child holds its own.
    close(tcp);
    // Exit status 3 and priority <3> are what a refused activated socket gives.
    EXPECT_EQ(ExitStatus(pid), 3) << FileText(err);
    EXPECT_NE(FileText(err).find("<3>vantel-controller: socket activation: fd 3 is an IPv4 stream socket, listening; this controller "
                                 "takes only listening Unix stream sockets"),
              std::string::npos)
        << FileText(err);
}
#endif

}  // namespace
}  // namespace vantel::controller
