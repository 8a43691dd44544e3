/*
 * Starts child processes with standard input from /dev/null and standard output and error appended
 * to files, each as the leader of a process group of its own, and waits for them with an optional
 * bound past which the whole group is killed. Spawn is Start followed by Finish. ScriptController
 * uses Start to launch a controller, polls its socket until it answers, and ends it by SIGTERM
 * through Finish; its destructor kills the group of one that was never ended.
 */
#include "batch/child.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/command_socket.h"

namespace vantel::batch {
namespace {

using Clock = std::chrono::steady_clock;

// Generous bounds for a controller of a script's own: up and listening, and gone after SIGTERM.
constexpr std::chrono::seconds kControllerBound{20};

// The pointers point into the strings' own buffers and end with the null execve expects; the
// vector of strings must outlive them and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

Expected<pid_t> Start(std::vector<std::string> argv, std::vector<std::string>* env, const std::string& dir,
                      const std::string& outPath, const std::string& errPath) {
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp;
    if (env != nullptr) envp = Pointers(*env);
    const pid_t pid = fork();
    if (pid < 0) return Outcome::Failed(std::string("cannot start a process: ") + std::strerror(errno));
    if (pid == 0) {
        // Child and parent both set the group, so it exists before either goes on, and a later
        // kill of -pid reaches all the child starts.
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Any failure before exec exits 127, the status Finish reports as "could not be started".
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        if (env != nullptr) {
            // execve does not search PATH, so with an environment argv[0] must be a path.
            execve(args[0], args.data(), envp.data());
        } else {
            execvp(args[0], args.data());
        }
        _exit(127);
    }
    setpgid(pid, pid);  // either side may get there first
    return pid;
}

Expected<int> Finish(pid_t pid, std::chrono::seconds bound) {
    const auto deadline = Clock::now() + bound;
    int ws = 0;
    for (;;) {
        // With a bound the wait polls every 10 ms so the deadline can be checked; with none it
        // blocks, and an interrupted wait is retried.
        const pid_t done = waitpid(pid, &ws, bound.count() > 0 ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return Outcome::Failed(std::string("lost its process: ") + std::strerror(errno));
        if (done == 0 && Clock::now() >= deadline) {
            // The whole group is killed, then the leader reaped so it leaves no zombie.
            kill(-pid, SIGKILL);
            while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
            }
            return Outcome::Failed("still running after " + std::to_string(bound.count()) + " s, stopped");
        }
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFSIGNALED(ws)) return Outcome::Failed("ended by signal " + std::to_string(WTERMSIG(ws)));
    const int status = WEXITSTATUS(ws);
    if (status == 127) return Outcome::Failed("could not be started");
    return status;
}

Expected<int> Spawn(std::vector<std::string> argv, std::vector<std::string>* env, const std::string& dir,
                    const std::string& outPath, const std::string& errPath, std::chrono::seconds bound) {
    const Expected<pid_t> pid = Start(std::move(argv), env, dir, outPath, errPath);
    if (!pid) return pid.Result();
    return Finish(*pid, bound);
}

Outcome ScriptController::Begin(const std::string& program, std::vector<std::string> env, const std::string& workdir,
                                const std::string& socketPath, const std::string& logPath) {
    // Removes any socket file left at the path from an earlier run before starting.
    std::remove(socketPath.c_str());
    const Expected<pid_t> started = Start({program, "--listen", "unix:" + socketPath}, &env, workdir, logPath, logPath);
    if (!started) return started.Result();
    m_pid = *started;
    const auto deadline = Clock::now() + kControllerBound;
    // Polls every 10 ms for up to 20 s; a controller that exits first is reaped and forgotten, so
    // End and the destructor then do nothing.
    while (!remote::Answers(socketPath)) {
        int ws = 0;
        if (waitpid(m_pid, &ws, WNOHANG) == m_pid) {
            m_pid = 0;
            return Outcome::Failed("the controller ended before it listened (see " + logPath + ")");
        }
        if (Clock::now() >= deadline) {
            (void)End();
            return Outcome::Failed("the controller did not listen within " + std::to_string(kControllerBound.count()) + " s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

Outcome ScriptController::End() {
    if (m_pid == 0) return {};
    // SIGTERM goes to the controller alone; only when it outlasts the 20 s bound does Finish kill
    // its whole group.
    kill(m_pid, SIGTERM);
    const Expected<int> status = Finish(m_pid, kControllerBound);
    m_pid = 0;
    if (!status) return status.Result();
    if (*status != 0) return Outcome::Failed("exit status " + std::to_string(*status));
    return {};
}

// Reached with a live pid only when End was never called, so the whole group is killed at once.
ScriptController::~ScriptController() {
    if (m_pid != 0) {
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

}  // namespace vantel::batch
