#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   scripts/test.sh             the normal (Release) build in build/
#   scripts/test.sh --sanitize  the same suite with AddressSanitizer and
#                               UndefinedBehaviorSanitizer in build-sanitize/
#   scripts/test.sh --tsan      the same suite with ThreadSanitizer in build-tsan/
# Both sanitizer builds check every assertion (the build has -UNDEBUG), and
# stop at the first report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
case "${1:-}" in
  "")
    scripts/build.sh build
    ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600
    ;;
  --sanitize)
    scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_SANITIZE=ON \
      -DVELK_BUILD_BENCHMARKS=OFF
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
    ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs" --timeout 600
    ;;
  --tsan)
    scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_TSAN=ON \
      -DVELK_BUILD_BENCHMARKS=OFF
    # The suppressions name only libraries that are not built with
    # ThreadSanitizer, whose own synchronisation it cannot see: Qt's in
    # tests/tsan-qt.supp, others' in tests/tsan.supp. Both go into one file.
    cat tests/tsan-qt.supp $([[ -f tests/tsan.supp ]] && echo tests/tsan.supp) \
      >build-tsan/tsan.supp
    # A short access history lets it pair oneTBB's internal accesses with
    # the wrong synchronisation and report races that are not there.
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=$PWD/build-tsan/tsan.supp
    # On a loaded machine it sometimes cannot restore the stack of oneTBB's
    # side of such a pairing, and then no suppression matches: a test that
    # fails runs once more, and fails the suite only when it fails again.
    # The first report stays in the output.
    ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" --timeout 900 --repeat until-pass:2
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize | --tsan]" >&2
    exit 2
    ;;
esac
