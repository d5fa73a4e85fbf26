#!/usr/bin/env bash
# Runs every benchmark program of the build once, briefly, and checks that each one still
# answers: the program exits 0, no benchmark stopped with an error (a benchmark stops when
# its side and the peer's give different answers), and every counter named differing* is 0.
# Figures printed here are not for the README (few iterations, small sizes): this only shows
# that each benchmark still runs and still agrees with its peer. `make bench-check` builds the
# benchmarks and runs this; it is not part of `make test`.
#
#   scripts/check-benchmarks.sh [build folder] [program name filter (grep -E)]
#
# BENCH_CHECK_TIMEOUT (seconds, default 1200) bounds each program; BENCH_CHECK_BRANCHES
# (default 10000) is the size of the generated explorer and search database.
set -uo pipefail
build=${1:-build}
filter=${2:-.}
results="$build/bench-check"
mkdir -p "$results"
results=$(cd "$results" && pwd)  # some benchmarks change their working folder
# Run from the build folder: some benchmarks keep their generated data in the working folder.
build=$(cd "$build" && pwd)
cd "$build" || exit 1
shopt -s nullglob

# Small sizes: each knob a benchmark reads for a shorter run.
export DOSSARA_BENCH_BRANCHES=${BENCH_CHECK_BRANCHES:-10000}
export DOSSARA_REPORT_BENCH_RECORDS=${DOSSARA_REPORT_BENCH_RECORDS:-10000}
export EDIT_SWEEP_SEEDS=${EDIT_SWEEP_SEEDS:-3}
export FTS_BENCH_QUERIES=${FTS_BENCH_QUERIES:-5}
export DOSSARA_MEMBER_BENCH_N=${DOSSARA_MEMBER_BENCH_N:-200}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
timeout_s=${BENCH_CHECK_TIMEOUT:-1200}

passed=0
failed=0
failures=()
for b in "$build"/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "$name" | grep -Eq -- "$filter" || continue
  # The FTS5 session is a helper that the quick search benchmark starts itself.
  [ "$name" = dossara_fts5_search_session ] && continue
  json="$results/$name.json"
  log="$results/$name.log"
  rm -f "$json"
  echo "== $name"
  start=$(date +%s)
  if [ "$name" = dossara_report_shapes_sweep ] || [ "$name" = dossara_report_grammar_sweep ]; then
    # A sweep of generated report shapes checked against SQL, not a timing: a few seeds, and
    # its status says whether every shape printed what SQL answers.
    timeout --kill-after=10 "$timeout_s" "$b" 1001 "${BENCH_CHECK_SWEEP_SEEDS:-40}" >"$log" 2>&1
    rc=$?
    echo "{\"benchmarks\": [{\"name\": \"$name\"}]}" >"$json"
  elif [ "$name" = dossara_nested_shapes_sweep ]; then
    # The same for shapes of nested sub-reports: the first seeds the output tests run, less
    # those whose faults are known and still open (nestedshapes::KnownOpenSeeds).
    NESTED_SHAPES_SKIP_KNOWN=1 timeout --kill-after=10 "$timeout_s" "$b" 1 "${BENCH_CHECK_NESTED_SEEDS:-20}" >"$log" 2>&1
    rc=$?
    echo '{"benchmarks": [{"name": "nested shapes sweep"}]}' >"$json"
  else
    timeout --kill-after=10 "$timeout_s" "$b" --benchmark_min_time=0.01 --benchmark_repetitions=1 \
      --benchmark_counters_tabular=true --benchmark_out="$json" --benchmark_out_format=json >"$log" 2>&1
    rc=$?
  fi
  took=$(( $(date +%s) - start ))
  problem=""
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    problem="did not finish within ${timeout_s} s"
  elif [ $rc -ne 0 ]; then
    problem="exited with status $rc: $(tail -n 3 "$log" | tr '\n' ' ')"
  elif [ ! -s "$json" ]; then
    problem="wrote no results"
  else
    problem=$(python3 - "$json" "$name" <<'EOF'
import json, sys
# (program, benchmark name prefix, counter): the largest value the counter may take.
RATIO_BOUNDS = {
    # The list report archived, against its text export in the same rounds, in processor time
    # (the median of nine rounds): 1.26 on a machine under a load of 16 to 20; a slowdown of
    # the archive's own work of a quarter or more crosses the bound.
    ("dossara_report_text_export_bench", "BM_ArchiveExport_Interleaved", "cpu_ratio"): 1.6,
}
with open(sys.argv[1]) as f:
    data = json.load(f)
bad = []
for b in data.get("benchmarks", []):
    name = b.get("name", "?")
    if b.get("error_occurred"):
        bad.append(f"{name}: {b.get('error_message', 'stopped with an error')}")
    for key, value in b.items():
        if key.startswith("differing") and isinstance(value, (int, float)) and value != 0:
            bad.append(f"{name}: {key} = {value:g}")
    # Ratios to a peer of the same run that must stay within their bounds: a slowdown that
    # comes back shows here, whatever the machine's load (both sides of a ratio run in turn,
    # and processor time leaves out the waiting).
    for (program, prefix, counter), bound in RATIO_BOUNDS.items():
        if program == sys.argv[2] and name.startswith(prefix) and counter in b and b[counter] > bound:
            bad.append(f"{name}: {counter} = {b[counter]:.2f}, above its bound {bound:g}")
if not data.get("benchmarks"):
    bad.append("ran no benchmark")
print("; ".join(bad))
EOF
)
  fi
  if [ -n "$problem" ]; then
    failed=$((failed + 1))
    failures+=("$name: $problem")
    echo "FAILED ($took s): $problem"
  else
    passed=$((passed + 1))
    echo "answers agree ($took s)"
  fi
done

for f in "${failures[@]}"; do echo "failed: $f"; done
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
