// Child processes of the regression runner: a script's run and the controller of its own,
// each in a process group of its own so that a bound can end it with all it started.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/outcome.h"

namespace vantel::batch {

// Starts argv (argv[0] a path; searched in PATH when env is null) in dir, with standard
// output and error appended to the two files; its pid.
Expected<pid_t> Start(std::vector<std::string> argv, std::vector<std::string>* env, const std::string& dir,
                      const std::string& outPath, const std::string& errPath);

// Waits for pid to end, at most bound (0: no bound); past it the process group is killed.
// Its exit status when it ended by itself; otherwise what went wrong.
Expected<int> Finish(pid_t pid, std::chrono::seconds bound);

// Start, then Finish.
Expected<int> Spawn(std::vector<std::string> argv, std::vector<std::string>* env, const std::string& dir,
                    const std::string& outPath, const std::string& errPath, std::chrono::seconds bound);

// A controller of one script's own, started in that script's environment and ended when
// the script has run.
class ScriptController {
public:
    ScriptController() = default;
    ScriptController(const ScriptController&) = delete;
    ScriptController& operator=(const ScriptController&) = delete;
    ~ScriptController();

    // Done when it listens on socketPath; otherwise why not (and it is gone).
    Outcome Begin(const std::string& program, std::vector<std::string> env, const std::string& workdir,
                  const std::string& socketPath, const std::string& logPath);
    // SIGTERM; done when it ended with status 0, otherwise how it ended.
    Outcome End();

private:
    pid_t m_pid = 0;
};

}  // namespace vantel::batch
