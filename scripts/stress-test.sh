#!/usr/bin/env bash
# Runs the test phase of the test command (ctest of an existing build) several
# times in a row on an oversubscribed machine: twice as many tests at once as
# the machine has cores, beside as many busy loops of CPU load. A test that
# waits for time to pass instead of the event it is about fails here sooner
# or later; use it to check a change to a timing-sensitive test.
#
#   scripts/stress-test.sh [build folder] [ctest arguments...]
#
# VELMIRA_STRESS_JOBS: tests at once (default: twice the cores);
# VELMIRA_STRESS_LOAD: busy loops beside them (default: as many as the jobs);
# VELMIRA_STRESS_RUNS: runs in a row (default 3). Every run is made; each
# one's failed tests are named, and the exit status is non-zero when any run
# failed. The busy loops end with the script.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${1:-build/test}
[ $# -gt 0 ] && shift
JOBS=${VELMIRA_STRESS_JOBS:-$(($(nproc) * 2))}
LOAD=${VELMIRA_STRESS_LOAD:-$JOBS}
RUNS=${VELMIRA_STRESS_RUNS:-3}
[ -f "$BUILD/CTestTestfile.cmake" ] || { echo "stress-test.sh: no tests built in $BUILD" >&2; exit 2; }

export QT_QPA_PLATFORM=xcb
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

loops=()
stop_load() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null; done
  wait "${loops[@]}" 2>/dev/null
  loops=()
}
trap stop_load EXIT
trap 'exit 143' TERM INT

for _ in $(seq 1 "$LOAD"); do
  sh -c 'while :; do :; done' &
  loops+=($!)
done

echo "stress: $RUNS runs of ctest -j $JOBS in $BUILD, beside $LOAD busy loops, on $(nproc) cores"
failed=0
for run in $(seq 1 "$RUNS"); do
  start=$(date +%s)
  env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300 "$@" \
    >"$BUILD/stress-$run.log" 2>&1
  rc=$?
  seconds=$(($(date +%s) - start))
  summary=$(grep -E '^[0-9]+% tests passed' "$BUILD/stress-$run.log" || echo "no summary")
  echo "run $run: ${seconds} s, $summary, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ "$rc" -ne 0 ]; then
    grep -E '^\s+[0-9]+ - ' "$BUILD/stress-$run.log"
    echo "stress: run $run failed (log: $BUILD/stress-$run.log)"
    failed=$((failed + 1))
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "stress: $failed of $RUNS runs failed"
  exit 1
fi
echo "stress: $RUNS runs passed"
