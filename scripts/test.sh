#!/usr/bin/env bash
# Sets up the machine, builds everything and runs all tests: the normal
# build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the fuzz targets for a bounded time. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
# VELMIRA_TEST_JOBS: how many tests (and build jobs) run at once.
JOBS=${VELMIRA_TEST_JOBS:-$(nproc)}
FUZZ_SECONDS=${VELMIRA_FUZZ_SECONDS:-30}

# A committed link that points outside the tree works only on the machine
# that made it: stop before anything else.
bash scripts/check-tree.sh

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=xcb
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_ctest() {
  local dir=$1
  # Each GUI test case starts a virtual desktop of its own (Xvfb and openbox,
  # tests/support/with-desktop.sh); the rest need no display.
  env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 300
}

echo "== build (debug)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/test -j "$JOBS"
echo "== tests"
run_ctest build/test

echo "== build (address and undefined-behaviour sanitizers)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMIRA_SANITIZE=ON -DVELMIRA_BENCH=OFF >/dev/null
cmake --build build/asan -j "$JOBS"
echo "== tests under the sanitizers"
run_ctest build/asan

echo "== fuzz targets (${FUZZ_SECONDS} s each)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMIRA_FUZZ=ON \
  -DVELMIRA_TESTS=OFF -DVELMIRA_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$JOBS"
fuzz_total=0
fuzz_failed=0
while IFS= read -r target; do
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "-- $name"
  fuzz_total=$((fuzz_total + 1))
  if ! (cd build/fuzz && "$ROOT/$target" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 "$ROOT/$corpus" \
        >"$ROOT/build/fuzz/$name.log" 2>&1); then
    fuzz_failed=$((fuzz_failed + 1))
    tail -n 40 "build/fuzz/$name.log"
  fi
done < <(find build/fuzz -type f -name 'fuzz_*' -perm -u+x | sort)
echo "fuzz: $((fuzz_total - fuzz_failed)) passed, $fuzz_failed failed"
[ "$fuzz_failed" -eq 0 ]
