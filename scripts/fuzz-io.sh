#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers in io/ (the JSON and .acv
# curve files, the PNG and netpbm readers, the picture metadata) with clang
# into build-fuzz/ and runs each on RUNS inputs (default 50000), seeded with
# the files of tests/data/curves, tests/data/png, tests/data/pnm and
# tests/data/metadata:
# fuzz-io.sh [RUNS [SEED]]. With a SEED the run is the same inputs each time
# and on every machine (CI); without, libFuzzer picks one. Exits non-zero
# when a fuzzer finds a crash, a leak, a time-out or undefined behaviour; the
# input that caused it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-50000}
fuzz_seed=${2:-0} # libFuzzer's 0: a seed of its own
source scripts/fuzz-build.sh
fuzz_build curve_json_fuzz acv_reader_fuzz png_reader_fuzz pnm_reader_fuzz picture_metadata_fuzz

status=0
for target in curve_json_fuzz:curves/*.json acv_reader_fuzz:curves/*.acv png_reader_fuzz:png/*.png \
    pnm_reader_fuzz:pnm/* picture_metadata_fuzz:metadata/*; do
  fuzzer=${target%%:*}
  seeds=${target#*:}
  # The fuzzer adds what it finds to its corpus: give it a copy of the seeds.
  corpus=$(mktemp -d)
  cp tests/data/$seeds "$corpus"/
  echo "fuzz: running $fuzzer on $runs inputs"
  if build-fuzz/"$fuzzer" -runs="$runs" -seed="$fuzz_seed" -max_len=16384 -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 \
      "$corpus" 2>build-fuzz/"$fuzzer".log; then
    grep -E '^stat::number_of_executed_units' build-fuzz/"$fuzzer".log || true
  else
    tail -n 60 build-fuzz/"$fuzzer".log >&2
    echo "fuzz: $fuzzer failed; see build-fuzz/$fuzzer.log and build-fuzz/artifacts/" >&2
    status=1
  fi
  rm -rf "$corpus"
done
((status == 0)) && echo "fuzz: no failure in $runs inputs of each reader of io/"
exit $status
