#!/usr/bin/env bash
# Runs the test suite under load, as a busy CI machine would: the whole suite with
# `ctest -j <jobs>` several rounds in a row, then each test program in several copies at
# once. Prints each failing test with the run it failed in and keeps the logs of failed
# runs; exits 1 when anything failed.
#
# usage: scripts/load-tests.sh [build folder] [rounds] [copies] [jobs]
#        (defaults: build 3 8 16)
#
# How long: a round takes about what `make test` takes at that width (the long loops add
# at most about their own length again: testsupport/fault_sweep.h); the copies about the
# time of the whole suite run test by test, divided by jobs / copies: a run for a lunch
# break, not for every change. On the shared 8-core development machine, its load near 20
# from other work, `scripts/load-tests.sh build 1 4 6` took 27 minutes for its round and 35
# for its copies (one shard).
set -uo pipefail

# The whole script is one function, read before it starts: bash reads a script as it goes,
# and an edit to it during a run would otherwise run from a shifted place.
main() {
  build=$(cd "${1:-build}" && pwd)
  rounds=${2:-3}
  copies=${3:-8}
  jobs=${4:-16}
  source_dir=$(cd "$(dirname "$0")/.." && pwd)
  logs=$(mktemp -d "${TMPDIR:-/tmp}/dossara-load.XXXXXX")
  failed=0

  export QT_QPA_PLATFORM=offscreen
  export DOSSARA_SOURCE_DIR="$source_dir"
  # The copies skip the disk syncs as ctest's runs do (cmake/DossaraTargets.cmake), except
  # in a sanitizer build, whose runtime must be the first library loaded.
  eatmydata=$(sed -n 's/^DOSSARA_EATMYDATA:FILEPATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
  if [ -n "$eatmydata" ] && [ -e "$eatmydata" ] && ! grep -q '^DOSSARA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    copies_preload=$eatmydata
  else
    copies_preload=
  fi
  # the loops that kill or fail programs at random points run long here
  export DOSSARA_LONG_LOOPS=1
  # A test's time limit (`make test` gives 600 s): a kill loop that takes a minute alone runs
  # six times slower at this width and visits up to twice its points here. The limit only
  # catches a test that hangs; the answers do not depend on it.
  timeout=2400

  minutes() { echo "$(($1 / 60)) min $(($1 % 60)) s"; }

  for round in $(seq "$rounds"); do
    log="$logs/ctest-$round.log"
    started=$SECONDS
    if (cd "$build" && ctest -j "$jobs" --timeout "$timeout" --output-on-failure >"$log" 2>&1); then
      echo "ctest -j $jobs, round $round: passed ($(minutes $((SECONDS - started))))"
    else
      failed=1
      echo "ctest -j $jobs, round $round: failed ($(minutes $((SECONDS - started))))"
      sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*[0-9]* - /  /'
    fi
  done

  # The copies look for test programs that clash when they run side by side (a fixed temporary
  # file, a port, a settings folder); the long loops add nothing to that, so here they run their
  # ordinary points. Each program is cut into gtest shards so that about `jobs` processes run at
  # once, each shard in `copies` copies; the next shard starts as soon as one ends.
  unset DOSSARA_LONG_LOOPS
  shards=$((jobs / copies))
  [ "$shards" -ge 1 ] || shards=1

  # run_copies <program> <shard>: the shard in `copies` copies at once; one line of outcome.
  run_copies() {
    local program=$1 shard=$2 name label copy bad=0 report pids=()
    name=$(basename "$program")
    label=$name
    [ "$shards" -eq 1 ] || label="$name, shard $((shard + 1)) of $shards"
    # a program whose tests need a launcher (an X server of its own) runs through it, as ctest runs it
    local launcher=()
    [ -f "$program.launcher" ] && mapfile -t launcher <"$program.launcher"
    for copy in $(seq "$copies"); do
      (cd "$build/tests" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard LD_PRELOAD=$copies_preload \
        exec "${launcher[@]}" "$program" --gtest_brief=1 >"$logs/$name.$shard-$copy.log" 2>&1) &
      pids+=("$!")
    done
    report=""
    for copy in $(seq "$copies"); do
      if ! wait "${pids[$((copy - 1))]}"; then
        bad=1
        if ! grep -q '^\[  FAILED  \]' "$logs/$name.$shard-$copy.log"; then
          report+="  $label copy $copy ended without a test failure (crash or timeout): $logs/$name.$shard-$copy.log"$'\n'
        fi
      else
        rm -f "$logs/$name.$shard-$copy.log"
      fi
    done
    if [ "$bad" -eq 0 ]; then
      echo "$label, $copies copies at once: passed"
    else
      touch "$logs/copies-failed"
      report+=$(for log in "$logs/$name.$shard"-*.log; do
        grep -E '^\[  FAILED  \] [^ ,]+\.[^ ,]+' "$log" | sed -E 's/^\[  FAILED  \] ([^ ,]+).*/\1/' | sort -u
      done | sort | uniq -c | sed -E 's/^ *([0-9]+) (.*)/  \2 failed in \1 of '"$copies"' copies/')
      printf '%s, %s copies at once: failed\n%s\n' "$label" "$copies" "${report%$'\n'}"
    fi
  }

  started=$SECONDS
  running=0
  for program in "$build"/tests/*; do
    [ -x "$program" ] && [ -f "$program" ] || continue
    # Only the test programs: build/tests also holds the helper programs the tests start.
    case "$program" in *_tests) ;; *) continue ;; esac
    for shard in $(seq 0 $((shards - 1))); do
      if [ "$running" -ge "$shards" ]; then
        wait -n
        running=$((running - 1))
      fi
      run_copies "$program" "$shard" &
      running=$((running + 1))
    done
  done
  wait
  echo "each test program in $copies copies at once: $(minutes $((SECONDS - started)))"
  if [ -e "$logs/copies-failed" ]; then
    failed=1
    rm -f "$logs/copies-failed"
  fi

  if [ "$failed" -eq 0 ]; then
    rm -rf "$logs"
  else
    echo "logs of the failed runs: $logs"
  fi
  exit "$failed"
}

main "$@"
