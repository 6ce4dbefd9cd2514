#!/usr/bin/env bash
# Builds and runs the benchmarks and prints, for each, its median time and its
# ratio to every baseline (BM_Baseline_*) of the same program and size.
#   scripts/bench.sh                 every benchmark program in build/bench
#   scripts/bench.sh large_photo     only the programs whose name contains this
# Set VELK_BENCH_REPETITIONS (default 5) for more or fewer repetitions.
# A program that fails shows its output; a program that fails or a benchmark
# that reports an error makes the script exit non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
scripts/build.sh build >/dev/null
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
echo "machine: $(nproc) cores, $(uname -m)"
failures=0
tables=()
for program in build/bench/*_bench; do
  name=$(basename "$program")
  [[ -z "${1:-}" || "$name" == *"$1"* ]] || continue
  if "$program" --benchmark_repetitions="${VELK_BENCH_REPETITIONS:-5}" \
      --benchmark_report_aggregates_only=true \
      --benchmark_out="$results/$name.json" --benchmark_out_format=json \
      >"$results/$name.log" 2>&1; then
    tables+=("$results/$name.json")
  else
    status=$?
    failures=$((failures + 1))
    echo "bench: $name failed (exit $status); its last output:" >&2
    tail -n 40 "$results/$name.log" >&2
    # What it measured before it failed still goes into the table.
    python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$results/$name.json" \
      2>/dev/null && tables+=("$results/$name.json")
  fi
done
if ((${#tables[@]} > 0)); then
  python3 scripts/bench_table.py "${tables[@]}" || failures=$((failures + 1))
fi
if ((failures > 0)); then
  echo "bench: FAILED (see above)" >&2
  exit 1
fi
