// The cost of a check: "S&how" followed by "wait" against the same followed by an "expect
// box" that its result holds, at latency 0 against the embedded simulated controller. Each
// iteration is one whole round trip; the expect also searches the box's text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <string>

#include "batch/runner.h"
#include "scratch_stores.h"

namespace {

class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void Run(benchmark::State& state, const char* check, const char* then = nullptr) {
    ScratchStores stores;
    setenv("VANTEL_SIM_LATENCY_MS", "0", 1);
    NullBuffer sink;
    std::ostream out(&sink);
    vantel::batch::Options options;
    vantel::batch::Runner runner(options, out);
    runner.Open();
    bool closed = false;
    if (const vantel::Outcome typed = runner.Execute("field 1 $OV_PRO", closed); !typed) state.SkipWithError(typed.Why().c_str());
    for (auto _ : state) {
        vantel::Outcome ran = runner.Execute("menu Variablen > Show", closed);
        if (ran) ran = runner.Execute(check, closed);
        if (ran && then != nullptr) ran = runner.Execute(then, closed);
        if (!ran) {
            state.SkipWithError(ran.Why().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ShowThenWait(benchmark::State& state) { Run(state, "wait"); }
void BM_ShowThenExpect(benchmark::State& state) { Run(state, "expect box /^100$/"); }
void BM_ShowThenWaitThenExpect(benchmark::State& state) { Run(state, "wait", "expect box /^100$/"); }

BENCHMARK(BM_ShowThenWait)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ShowThenExpect)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ShowThenWaitThenExpect)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
