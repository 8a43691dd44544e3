// vantel-batch --check from the outside: scripts at once and in shards, coverage and its
// merge, what a JUnit failure holds, scripts that carry their own checks, and # env: settings
// a shared controller never sees.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "batch/coverage.h"
#include "batch_process.h"
#include "bounded.h"
#include "controller_process.h"
#include "temp_stores.h"

extern char** environ;

namespace vantel::batch {
namespace {

using test::Eventually;
using test::FileText;

using test::Batch;
using test::Ran;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The lines of text that start with one of these words, in order.
std::vector<std::string> LinesStarting(const std::string& text, std::initializer_list<std::string_view> words) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (std::any_of(words.begin(), words.end(), [&](std::string_view w) { return line.starts_with(w); }))
            lines.push_back(line);
    }
    return lines;
}

constexpr char kKeys[] = "# args: --link script\nbofkey 1\nwait\n";
constexpr char kKeysOut[] = "box: OnBOFKey: 0001\n";

// A folder of cases whose first takes longest, so that at once they end out of order.
class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.Dir() + "/cases";
        std::filesystem::create_directory(dir);
        Write(dir + "/a_slow.vbs", "# args: --link script\nsleep 300\nbofkey 1\nwait\n");
        Write(dir + "/a_slow.out", kKeysOut);
        Write(dir + "/b_differs.vbs", kKeys);
        Write(dir + "/b_differs.out", "box: OnBOFKey: 0002\n");
        Write(dir + "/c_group.1.vbs", kKeys);
        Write(dir + "/c_group.2.vbs", "# args: --link script\nbofkey 2\nwait\n");
        Write(dir + "/c_group.out", "box: OnBOFKey: 0001\nbox: OnBOFKey: 0002\n");
        Write(dir + "/d_status.vbs", "# args: --link script\nfield 11 x\n");
        Write(dir + "/d_status.out", "");
    }
    test::TempStores temp;
    std::string dir;
};

TEST_F(Folder, AtOnceAndInShardsTheOutcomesAreThoseOfOneAfterTheOther) {
    const auto verdicts = [](const std::string& out) { return LinesStarting(out, {"ok ", "FAILED ", "0 ", "1 ", "2 "}); };
    const Ran serial = Batch(temp.Dir(), {"--check", dir});
    EXPECT_EQ(serial.status, 1);
    const std::vector<std::string> expected = {"ok a_slow", "FAILED b_differs: standard output differs from b_differs.out",
                                               "ok c_group", "FAILED d_status: d_status.vbs: exit status 2, expected 0",
                                               "2 passed, 2 failed"};
    ASSERT_EQ(verdicts(serial.out), expected) << serial.out;

    const Ran parallel = Batch(temp.Dir(), {"--check", dir, "-j", "2"});
    EXPECT_EQ(parallel.status, 1);
    EXPECT_EQ(verdicts(parallel.out), expected) << parallel.out;

    // Round robin by name: 1/2 takes the first and third.
    const Ran first = Batch(temp.Dir(), {"--check", dir, "--shard", "1/2", "-j2"});
    const Ran second = Batch(temp.Dir(), {"--check", dir, "--shard=2/2"});
    EXPECT_EQ(verdicts(first.out), (std::vector<std::string>{expected[0], expected[2], "2 passed, 0 failed"}));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(verdicts(second.out), (std::vector<std::string>{expected[1], expected[3], "0 passed, 2 failed"}));
    EXPECT_EQ(second.status, 1);

    // A CI matrix wider than the folder: the shards left without a case pass.
    const Ran empty = Batch(temp.Dir(), {"--check", dir, "--shard", "5/8"});
    EXPECT_EQ(empty.out, "0 passed, 0 failed\n");
    EXPECT_EQ(empty.status, 0);
    const Ran only = Batch(temp.Dir(), {"--check", dir, "--only", "c_group", "--shard", "1/3"});
    EXPECT_EQ(only.out, "ok c_group\n1 passed, 0 failed\n");

    for (const char* bad : {"0/2", "3/2", "1/0", "1", "a/b", "1/2/3"}) {
        const Ran refused = Batch(temp.Dir(), {"--check", dir, "--shard", bad});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_TRUE(refused.err.starts_with("vantel-batch: --shard needs K/N")) << refused.err;
    }
}

TEST_F(Folder, ScriptsAtOnceAgainstOneSharedControllerOnlyWhenAllowed) {
    const std::string link = "--link=unix:" + temp.Dir() + "/nobody.sock";
    const Ran refused = Batch(temp.Dir(), {"--check", dir, "-j", "2", link});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("would share its state"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    // Allowed, they run (and fail where the controller is needed and not there).
    const Ran allowed = Batch(temp.Dir(), {"--check", dir, "-j", "2", link, "--shared-controller-ok"});
    EXPECT_EQ(allowed.status, 1);
    EXPECT_NE(allowed.out.find("passed,"), std::string::npos);
    EXPECT_EQ(Batch(temp.Dir(), {"--check", dir, "-j", "1", link}).status, 1);  // one at a time shares nothing at once
    // A script that names the shared controller in its own header is as much at stake.
    Write(dir + "/e_shared.vbs", "# args: " + link + "\nwait\n");
    const Ran byHeader = Batch(temp.Dir(), {"--check", dir, "-j", "2"});
    EXPECT_EQ(byHeader.status, 2);
    EXPECT_NE(byHeader.err.find("would run e_shared at once with other scripts"), std::string::npos) << byHeader.err;
    std::filesystem::remove(dir + "/e_shared.vbs");

    for (const char* bad : {"0", "257", "x", "-1"}) EXPECT_EQ(Batch(temp.Dir(), {"--check", dir, "-j", bad}).status, 2) << bad;
    EXPECT_EQ(Batch(temp.Dir(), {"--expect", "a.out", "a.vbs", "-j", "2"}).status, 2);
}

// The end of a failed run's journal is the test case's output; its failure names the line.
TEST_F(Folder, JUnitFailureHoldsTheFailedLineAndTheJournalEnd) {
    Write(dir + "/e_expect.vbs", "# golden: no\n# args: --link script\nbofkey 7\nexpect box /0009/ within 50\nbofkey 8\n");
    Batch(temp.Dir(), {"--check", dir, "--junit", "report.xml"});
    const std::string xml = FileText(temp.Dir() + "/report.xml");
    const auto testcase = [&](const std::string& name) {
        const std::size_t at = xml.find("<testcase classname=\"" + dir + "\" name=\"" + name + "\"");
        EXPECT_NE(at, std::string::npos) << name << "\n" << xml;
        const std::size_t end = xml.find("<testcase", at + 1);
        return xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    const std::string failed = testcase("e_expect");
    EXPECT_NE(failed.find("<failure message=\"e_expect.vbs: exit status 1, expected 0; e_expect.vbs: line 4: expected "
                          "box /0009/ within 50 ms; saw: box &quot;OnBOFKey: 0007&quot;\">"),
              std::string::npos)
        << failed;
    const std::size_t out = failed.find("<system-out>");
    ASSERT_NE(out, std::string::npos) << failed;
    const std::string journal = failed.substr(out);
    EXPECT_NE(journal.find("&quot;kind&quot;:&quot;start&quot;"), std::string::npos) << journal;
    EXPECT_NE(journal.find("&quot;text&quot;:&quot;OnBOFKey: 0007&quot;"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("OnBOFKey: 0008"), std::string::npos);  // the run ended at the failed line
    // and says so last.
    EXPECT_NE(journal.find("&quot;kind&quot;:&quot;script&quot;,&quot;text&quot;:&quot;line 4: expected box /0009/"),
              std::string::npos)
        << journal;

    // Output differs, but the status was right: no line to name.
    EXPECT_NE(testcase("b_differs").find("<failure message=\"standard output differs from b_differs.out\">"),
              std::string::npos);
    EXPECT_EQ(testcase("a_slow").find("system-out"), std::string::npos);
}

// A script that holds its own checks passes and fails by them, with no .out.
TEST(BatchCheck, ScriptsWithTheirOwnChecksNeedNoOut) {
    test::TempStores temp;
    const std::string dir = temp.Dir();
    Write(dir + "/said.vbs", "# golden: no\n# args: --link script\nbofkey 1\nexpect box /0001/\n");
    Write(dir + "/unsaid.vbs", "# golden: no\n# args: --link script\nbofkey 1\nexpect box /0002/ within 50\n");
    // No header, but an expect line, written with a value captured before.
    Write(dir + "/implied.vbs", "# args: --link script\nbofkey 1\nset N 0001\nexpect box /${N}/\n");
    Write(dir + "/both.vbs", "# golden: no\n# args: --link script\nbofkey 1\n");
    Write(dir + "/both.out", kKeysOut);
    // "expect" only as a field's text: a golden script after all.
    Write(dir + "/plain.vbs", "# args: --link script\nfield 1 expect box /x/\n");
    Write(dir + "/said_err.vbs", "# golden: no\n# status: 2\n# args: --link script\nbofkey 1\nfield 0 x\n");
    Write(dir + "/said_err.err", "vantel-batch: line 5: usage: field N TEXT, with N from 1 to 10\n");
    const Ran ran = Batch(dir, {"--check", dir});
    EXPECT_EQ(LinesStarting(ran.out, {"ok ", "FAILED ", "3 "}),
              (std::vector<std::string>{
                  "FAILED both: both.out is there, but both.vbs says \"# golden: no\" (remove one of them)", "ok implied",
                  "FAILED plain: no plain.out (--update writes it)", "ok said", "ok said_err",
                  "FAILED unsaid: unsaid.vbs: exit status 1, expected 0", "3 passed, 3 failed"}))
        << ran.out;

    // --update writes no .out for them; standard error is still theirs to keep.
    std::filesystem::remove(dir + "/said_err.err");
    EXPECT_EQ(Batch(dir, {"--check", dir, "--only", "said_err", "--update"}).out, "updated said_err\n1 passed, 0 failed\n");
    EXPECT_EQ(FileText(dir + "/said_err.err"), "vantel-batch: line 5: usage: field N TEXT, with N from 1 to 10\n");
    Batch(dir, {"--check", dir, "--only", "said", "--update"});
    EXPECT_FALSE(std::filesystem::exists(dir + "/said.out"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/said_err.out"));
    // --expect names its .out: there the output of a script with expect lines is kept.
    Batch(dir, {"--expect", dir + "/implied.out", dir + "/implied.vbs", "--update"});
    EXPECT_EQ(FileText(dir + "/implied.out"), kKeysOut);
}

// A command chosen twice in one script and once in another, types handled or not.
TEST(BatchCoverage, CountsWhatEveryRunExercised) {
    test::TempStores temp;
    const std::string dir = temp.Dir() + "/cases";
    std::filesystem::create_directory(dir);
    Write(dir + "/twice.vbs", "# golden: no\n# args: --link script --journal own.jsonl\nmenu 32711\npost 1 0\nwait\n"
                              "menu 32711\npost 2 0\nwait\npost 9 300\nwait\n");
    Write(dir + "/once.1.vbs", "# golden: no\n# args: --link script\nmenu 32711\npost 1 0\nwait\n");
    // A run that fails is counted up to where it ended.
    Write(dir + "/once.2.vbs", "# golden: no\n# args: --link script\nmenu 32810\nexpect box /never/ within 10\n");
    const Ran ran = Batch(temp.Dir(), {"--check", dir, "--coverage", "cov.json", "-j", "2"});
    EXPECT_EQ(ran.status, 1);
    const std::vector<std::string> lines = LinesStarting(ran.out, {"1 passed", "commands "});
    ASSERT_EQ(lines.size(), 2u) << ran.out;
    EXPECT_EQ(lines[0], "1 passed, 1 failed");
    const auto report = nlohmann::json::parse(FileText(temp.Dir() + "/cov.json"));
    EXPECT_EQ(report["runs"], 3);
    using Counted = std::pair<std::string, int>;
    std::map<int, Counted> commands;
    for (const auto& c : report["commands"]) commands[c["id"]] = {c["path"], c["count"]};
    EXPECT_EQ(commands[32711], Counted("Variablen > Show", 3));
    EXPECT_EQ(commands[32810], Counted("Init > Init", 1));
    EXPECT_EQ(commands[32811], Counted("Init > Exit", 0));
    std::map<std::string, int> types;
    for (const auto& t : report["notification_types"]) types[t["name"]] = t["count"];
    EXPECT_EQ(types.size(), 15u);
    EXPECT_EQ(types["Result"], 3);
    EXPECT_EQ(types["KeySwitch"], 1);
    EXPECT_EQ(types["Mouse6D"], 0);
    EXPECT_EQ(lines[1], "commands 2/" + std::to_string(report["commands"].size()) + ", notification types 2/15");

    // --expect counts its one run; the script's own --journal is written all the same.
    const Ran one = Batch(dir, {"--expect", "twice.out", "twice.vbs", "--coverage", "one.json"});
    EXPECT_EQ(one.out, "ok twice\ncommands 1/" + std::to_string(report["commands"].size()) + ", notification types 2/15\n")
        << one.err;
    EXPECT_NE(FileText(dir + "/own.jsonl").find("\"kind\":\"command\""), std::string::npos);
}

TEST(BatchCoverage, MergeAddsReportsAndRefusesWhatIsNoReport) {
    test::TempStores temp;
    const std::string dir = temp.Dir();
    Coverage a, b;
    a.runs = 1;
    a.commands = {{32711, 2}};
    a.types = {{0, 1}};
    b.runs = 2;
    b.commands = {{32711, 1}, {32810, 4}};
    b.types = {{300, 5}};
    Write(dir + "/a.json", CoverageReport(a));
    Write(dir + "/b.json", CoverageReport(b));
    const Ran merged = Batch(dir, {"--coverage-merge", "a.json", "b.json"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const auto report = nlohmann::json::parse(merged.out);
    EXPECT_EQ(report["runs"], 3);
    std::map<int, int> commands, types;
    for (const auto& c : report["commands"]) commands[c["id"]] = c["count"];
    for (const auto& t : report["notification_types"]) types[t["type"]] = t["count"];
    EXPECT_EQ(commands[32711], 3);
    EXPECT_EQ(commands[32810], 4);
    EXPECT_EQ(commands[32811], 0);
    EXPECT_EQ(types[0], 1);
    EXPECT_EQ(types[300], 5);
    // A merged report is a report: adding it again doubles it.
    Write(dir + "/ab.json", merged.out);
    EXPECT_EQ(nlohmann::json::parse(Batch(dir, {"--coverage-merge", "ab.json", "ab.json"}).out)["runs"], 6);

    Write(dir + "/junit.xml", "<testsuites/>");
    const Ran refused = Batch(dir, {"--coverage-merge", "a.json", "junit.xml"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "vantel-batch: junit.xml: not a coverage report: no JSON\n");
    EXPECT_EQ(Batch(dir, {"--coverage-merge", "missing.json"}).status, 2);

    const auto refusal = [](std::string text) {
        CoverageMerge merge;
        const Outcome added = merge.Add(text);
        EXPECT_FALSE(added) << text;
        return added.Why();
    };
    std::string good = CoverageReport(a);
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    EXPECT_EQ(refusal("{\"runs\": 1}"), "not a coverage report: no \"vantel_coverage\" mark");
    EXPECT_EQ(refusal(with("\"vantel_coverage\": 1", "\"vantel_coverage\": 2")),
              "not a coverage report: of another version (2)");
    EXPECT_EQ(refusal(with("\"count\": 2", "\"count\": -2")),
              "not a coverage report: an entry of \"commands\" is not {\"id\", \"path\", \"count\"}");
    EXPECT_EQ(refusal(with("\"id\": 32810", "\"id\": 32711")), "not a coverage report: \"commands\" has id 32711 twice");
    CoverageMerge merge;
    const Outcome first = merge.Add(with("\"count\": 2", "\"count\": 18446744073709551615"));
    ASSERT_TRUE(first) << first.Why();
    const Outcome second = merge.Add(good);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.Why(), "not a coverage report: counts too large to add");
}

// Settings for the simulator in a script's # env: reach a controller the runner starts for it,
// never one someone else started.
TEST(BatchEnv, SimulatorSettingsOverAControllerOfOthersAreSaidOnce) {
    test::Controller controller(0);
    const std::string dir = controller.temp.Dir();
    const std::string script =
        "# env: VANTEL_SIM_LATENCY_MS=0 TZ=UTC VANTEL_SIM_CLOCK_MS=0\n# env: VANTEL_SIM_LATENCY_MS=1\n"
        "field 1 $OV_PRO\nmenu 32711\nwait\n";
    std::filesystem::create_directory(dir + "/cases");
    Write(dir + "/cases/show.vbs", script);
    Write(dir + "/cases/show.out", "box: 100\n");
    const Ran shared = Batch(dir, {"--link", "unix:" + controller.Socket(), "cases/show.vbs"});
    EXPECT_EQ(shared.status, 0);
    EXPECT_EQ(shared.out, "box: 100\n");
    EXPECT_EQ(shared.err, "vantel-batch: # env: VANTEL_SIM_LATENCY_MS, VANTEL_SIM_CLOCK_MS do not reach the controller "
                          "at unix:" + controller.Socket() + "; they are ignored\n");

    // The runner's own controller was started with them: not a word, so standard error stays empty.
    const Ran own = Batch(dir, {"--check", dir + "/cases", "--controller", VANTEL_CONTROLLER_PATH});
    EXPECT_EQ(own.out, "ok show\n1 passed, 0 failed\n");
    EXPECT_EQ(own.status, 0);
    // A header cannot claim the runner's word for itself.
    Write(dir + "/claim.vbs", "# args: --own-controller\nwait\n");
    const Ran claim = Batch(dir, {"claim.vbs"});
    EXPECT_EQ(claim.status, 2);
    EXPECT_EQ(claim.err, "vantel-batch: line 1: # args: unknown option \"--own-controller\"\n");
}

}  // namespace
}  // namespace vantel::batch
