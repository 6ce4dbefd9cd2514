#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize, the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [[ "${1:-}" == "--sanitize" ]]; then
  scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_SANITIZE=ON \
    -DVELK_BUILD_BENCHMARKS=OFF
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" --timeout 600
else
  scripts/build.sh build
  ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
fi
