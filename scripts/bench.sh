#!/usr/bin/env bash
# Builds and runs the benchmarks and prints, for each, its median time and its
# ratio to every baseline (BM_Baseline_*) of the same program and size.
#   scripts/bench.sh                 every benchmark program in build/bench
#   scripts/bench.sh large_photo     only the programs whose name contains this
# Set VELK_BENCH_REPETITIONS (default 5) for more or fewer repetitions.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
scripts/build.sh build >/dev/null
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
echo "machine: $(nproc) cores, $(uname -m)"
for program in build/bench/*_bench; do
  name=$(basename "$program")
  [[ -z "${1:-}" || "$name" == *"$1"* ]] || continue
  "$program" --benchmark_repetitions="${VELK_BENCH_REPETITIONS:-5}" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json >/dev/null 2>&1
done
python3 scripts/bench_table.py "$results"/*.json
