// vantel-batch as a process of the test's own: what it printed and how it ended.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bounded.h"

extern char** environ;

namespace vantel::test {

struct Ran {
    int status = -1;  // -1: it did not end by itself (it was killed) or was ended by a signal
    std::string out, err;
};

// vantel-batch with these arguments in dir; its output goes through dir/.out and dir/.err.
inline Ran Batch(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), VANTEL_BATCH_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, (dir + "/.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir + "/.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Ran ran;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int ws = 0;
    if (!Eventually([&] { return waitpid(pid, &ws, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &ws, 0);
        ADD_FAILURE() << "vantel-batch did not end";
    }
    if (WIFEXITED(ws)) ran.status = WEXITSTATUS(ws);
    ran.out = FileText(dir + "/.out");
    ran.err = FileText(dir + "/.err");
    return ran;
}

}  // namespace vantel::test
