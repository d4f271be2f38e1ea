#!/usr/bin/env bash
# Builds the fuzz target with clang's libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs a campaign: a fixed number of executions (first argument, default 200000), at most the
# given seconds (second argument, default 240). Fails on any finding; the finding's input is left
# in the build folder as crash-* / timeout-* / oom-*.
#
#   fuzz/run-campaign.sh [RUNS] [SECONDS] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200000}
seconds=${2:-240}
jobs=${3:-0}
build=build-fuzz
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELOX_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target velox_fuzz velox_fuzz_seeds
corpus="$build/fuzz/corpus"
mkdir -p "$corpus"
cd "$build"
# A finding aborts with a report on standard error; the exit statuses of the runs themselves
# (message numbers) are never looked at.
# With JOBS, that many processes run RUNS executions each and log to fuzz-N.log.
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ./fuzz/velox_fuzz -runs="$runs" -max_total_time="$seconds" "${parallel[@]}" \
  -dict=fuzz/velox.dict -max_len=4096 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
  fuzz/corpus fuzz/seeds
