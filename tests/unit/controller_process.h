// vantel-controller as a process of the test's own, for tests of what talks to it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bounded.h"
#include "platform/command_socket.h"
#include "temp_stores.h"

extern char** environ;

namespace vantel::test {

// Runs args (the program first) with its standard error written to errFile and, when given,
// passFd as its fd 3 (the first a socket activation passes); the child's pid.
inline pid_t SpawnProcess(std::vector<std::string> args, const std::string& errFile, int passFd = -1) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// How the child ended: its exit status, 128 + the signal that ended it, or nothing when it
// hung (it is killed then).
inline std::optional<int> ExitStatus(pid_t pid) {
    int status = 0;
    if (!Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::optional(128 + WTERMSIG(status));
}

// vantel-controller in a folder of the test's own, with the simulator's latency given.
class Controller {
public:
    explicit Controller(int latencyMs, std::vector<std::string> args = {}) : m_args(std::move(args)) {
        if (const char* old = std::getenv("VANTEL_SIM_LATENCY_MS")) m_oldLatency = old;
        setenv("VANTEL_SIM_LATENCY_MS", std::to_string(latencyMs).c_str(), 1);
        Start();
    }
    ~Controller() {
        Kill();
        if (m_oldLatency) {
            setenv("VANTEL_SIM_LATENCY_MS", m_oldLatency->c_str(), 1);
        } else {
            unsetenv("VANTEL_SIM_LATENCY_MS");
        }
    }

    void Start() {
        std::vector<std::string> all = {VANTEL_CONTROLLER_PATH, "--listen", "unix:" + Socket()};
        all.insert(all.end(), m_args.begin(), m_args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (temp.Dir() + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(Eventually([&] { return remote::Answers(Socket()); })) << Log();
    }
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

    std::string Socket() const { return temp.Dir() + "/controller.sock"; }
    // The port of the controller's TCP listener, once it has said it listens.
    std::string TcpPort() const {
        const std::string said = "listening on tcp:127.0.0.1:";
        std::string port;
        EXPECT_TRUE(Eventually([&] {
            const std::string log = Log();
            const auto at = log.find(said);
            if (at == std::string::npos) return false;
            port = log.substr(at + said.size(), log.find('\n', at) - at - said.size());
            return true;
        })) << Log();
        return port;
    }
    std::string Log() const { return FileText(temp.Dir() + "/log"); }
    test::TempStores temp;

private:
    std::vector<std::string> m_args;
    std::optional<std::string> m_oldLatency;
    pid_t m_pid = 0;
};

}  // namespace vantel::test
