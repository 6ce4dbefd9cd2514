#!/usr/bin/env bash
# Builds the BMP reader's libFuzzer target with clang into build-fuzz/ and runs
# it for RUNS inputs (default 100000), starting from the good and the bad BMP
# suite: fuzz.sh [RUNS [SEED]]. With a SEED the run's random choices are that
# seed's (the CI gives one): a count of runs, not of seconds, so that the gate
# is the same inputs on every machine, however fast; without, each run picks
# its own. Exits non-zero when the fuzzer finds a crash, a
# leak, a time-out, undefined behaviour or a failed assertion; the input that
# caused it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100000}
fuzz_seed=${2:-0} # libFuzzer's 0: a seed of its own
source scripts/fuzz-build.sh
fuzz_build bmp_reader_fuzz

# The fuzzer adds what it finds to its corpus: give it a copy of the seeds.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
for set in good bad; do
  for seed in tests/data/bmp-suite/"$set"/*.bmp; do
    cp "$seed" "$corpus/$set-$(basename "$seed")"
  done
done

echo "fuzz: running the BMP reader on $runs inputs, seed $fuzz_seed"
build-fuzz/bmp_reader_fuzz -runs="$runs" -seed="$fuzz_seed" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 \
  "$corpus" 2>build-fuzz/fuzz.log || {
    status=$?
    tail -n 60 build-fuzz/fuzz.log >&2
    echo "fuzz: the BMP reader failed (exit $status); see build-fuzz/fuzz.log and build-fuzz/artifacts/" >&2
    exit 1
  }
grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' build-fuzz/fuzz.log || true
echo "fuzz: no failure in $runs inputs"
