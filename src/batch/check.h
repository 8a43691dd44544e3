// vantel-batch as a regression runner: scripts run in child processes of their own and their
// output compared with the expected files beside them.
#pragma once
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/coverage.h"
#include "batch/report.h"
#include "platform/outcome.h"
#include "script/script.h"

namespace vantel::batch {

// A script NAME.vbs, or a group NAME.1.vbs, NAME.2.vbs, ... run in turn on one work folder,
// against NAME.out (and NAME.err when it exists; otherwise standard error must stay empty).
// A case that carries its own checks has no NAME.out: one of its scripts says "# golden: no",
// or NAME.out is missing and one of them has an "expect" line. Its exit status and standard
// error are checked, its standard output is not.
struct Case {
    std::string name;
    std::vector<std::string> scripts;
    std::string expected;  // NAME.out, whether it exists or not
    std::string problem;   // why the case cannot run; empty when it can
};

// The cases of dir, ordered by name; why not when dir cannot be read.
Expected<std::vector<Case>> FindCases(const std::string& dir);

struct CaseOptions {
    std::string self;               // this program, run for each script
    std::vector<std::string> args;  // options each run gets before the script
    // A fresh work folder, stores, host folder and TZ=UTC for the case, none of the caller's
    // VANTEL_ settings but the link's token and CA, and headers that must stay in that folder
    // (--check); otherwise the current folder and the environment as they are (--expect).
    bool fresh = true;
    bool update = false;  // rewrite the expected files from this run's output
    // A script still running this long after its "# timeout:" is stopped; 0: no bound.
    std::chrono::seconds bound{0};
    // vantel-controller: each script that does not use the scripted link runs against a fresh
    // one of its own, started in the script's environment and ended by SIGTERM. Empty: none.
    std::string controller;
    // Count every run's journal into CaseResult::coverage.
    bool coverage = false;
};

// Whether a script's headers choose the simulated controller (by "--link sim" or by naming
// no link), the one a controller of its own can stand in for.
bool ChoosesSimulator(const script::ScriptHeader& header);

// The controller someone else started that one of the case's scripts names in its
// "# args:" (--link unix:PATH or tcp:HOST:PORT); empty when none does or a script cannot
// be read (its run says why).
std::string SharedController(const Case& c);

inline constexpr std::size_t kJournalTail = 50;

CaseResult RunCase(const Case& c, const CaseOptions& options);

// Runs every case in cases, jobs at once, and hands each outcome to report in the order of
// cases as soon as it and every one before it are done.
std::vector<CaseResult> RunCases(const std::vector<Case>& cases, const CaseOptions& options, unsigned jobs,
                                 const std::function<void(const CaseResult&)>& report);

}  // namespace vantel::batch
