#!/usr/bin/env bash
# Builds and runs every test: once normally (with the end-to-end tests), once
# under AddressSanitizer and UndefinedBehaviorSanitizer (the end-to-end tests
# against the sanitizer build too), then a short run of each fuzzer. Each
# stage's time is printed at the end, also when one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs="$(nproc)"

times=()
current=setup
stage() {
  local name="$1" t0=$SECONDS
  shift
  current="$name"
  "$@"
  times+=("$(printf '%-14s %5d s' "$name" $((SECONDS - t0)))")
}
report() {
  local status=$?
  ((${#times[@]})) && { echo "---- stage times (load now: $(cut -d' ' -f1-3 /proc/loadavg)) ----"; printf '%s\n' "${times[@]}"; }
  printf '%-14s %5d s\n' total "$SECONDS"
  [ "$status" = 0 ] || echo "FAILED in: $current"
  exit "$status"
}
trap report EXIT

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
stage build cmake --build build -j"$jobs"
# The web page's build, which the web tests of the normal run load.
stage web-build env JOBS="$jobs" bash scripts/webbuild.sh build-web
stage tests bash -c "cd build && ctest --output-on-failure -j$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLERY_SANITIZE=ON -DQUILLERY_BENCH=OFF >/dev/null
stage asan-build cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
stage asan-tests bash -c "cd build-asan && ctest --output-on-failure -j$jobs"

# The fuzzers: clang with libFuzzer, only the fuzz targets, optimised lightly.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
  -DQUILLERY_FUZZ=ON -DQUILLERY_BENCH=OFF >/dev/null
stage fuzz-build cmake --build build-fuzz -j"$jobs" --target fuzzers
stage fuzz-tests bash -c "cd build-fuzz && ctest --output-on-failure -j$jobs"
