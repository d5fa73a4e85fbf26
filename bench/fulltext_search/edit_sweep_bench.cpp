// The bigger sweep of random edits and searches (the test runs a few short sequences): many
// seeds, longer sequences and larger tables, each edit followed by every kind of search and
// its answer checked against a scan of the table's rows. A difference stops the benchmark
// with its description; the counters say how many edits and searches were checked.
//
// Environment knob: EDIT_SWEEP_SEEDS=<n> (default 40) sequences of 400 edits each.

#include "fulltext/testsupport/edit_sequence.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_EditSweep(benchmark::State& state) {
    const int seeds = qEnvironmentVariableIsSet("EDIT_SWEEP_SEEDS") ? qEnvironmentVariableIntValue("EDIT_SWEEP_SEEDS") : 40;
    const int records = int(state.range(0));
    for (auto _ : state) {
        int edits = 0, searches = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            QTemporaryDir dir;
            const auto r = fulltext::testing::RunEditSequence(dir.path(), unsigned(seed), records, 400, seed % 2 == 0);
            edits += r.edits;
            searches += r.searches;
            if (!r.firstDifference.isEmpty()) {
                state.SkipWithError(("seed " + std::to_string(seed) + ": " + r.firstDifference.toStdString()).c_str());
                return;
            }
        }
        state.counters["edits"] = edits;
        state.counters["searches"] = searches;
    }
}

}  // namespace

BENCHMARK(BM_EditSweep)->Arg(20)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
