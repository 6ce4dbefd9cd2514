# Sourced by fuzz.sh and fuzz-io.sh (from the source root): fuzz_build
# TARGET... configures build-fuzz/ with clang and the fuzzers, builds the
# TARGETs, makes build-fuzz/artifacts/ for the inputs that fail, and sets the
# sanitizers to stop at the first fault and report leaks.
fuzz_build() {
  scripts/setup.sh
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DVELK_BUILD_FUZZERS=ON \
    -DVELK_BUILD_UI=OFF -DVELK_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build-fuzz --target "$@"
  mkdir -p build-fuzz/artifacts
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
}
