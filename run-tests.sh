#!/usr/bin/env bash
# Builds VELOX three times (plain, with AddressSanitizer + UndefinedBehaviorSanitizer, and as a
# packager's optimised Release build) with warnings as errors, and runs the whole test suite in each.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

for variant in plain sanitize release; do
  dir=build-test-$variant
  sanitize=OFF
  type=RelWithDebInfo
  [ "$variant" = sanitize ] && sanitize=ON
  [ "$variant" = release ] && type=Release
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=$type -DVELOX_SANITIZE=$sanitize -DVELOX_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
