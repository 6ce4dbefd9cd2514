"""Prints Google Benchmark JSON results as a table of medians and ratios.

Every benchmark whose name contains "Baseline" is a baseline. Each other
benchmark is shown with its median real time and its ratio to each baseline
of the same program that has the same arguments (the part of the name after
the first slash), or to every baseline of the program when none has them.

A benchmark that reported an error (State.SkipWithError) is listed as FAILED
with its message, is no baseline to any other, and makes the exit status 1.
"""
import json
import os
import sys


# Fields every Google Benchmark entry has; anything else is a counter of its own.
STANDARD_FIELDS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "threads", "aggregate_name", "aggregate_unit", "iterations", "real_time", "cpu_time",
    "time_unit", "bytes_per_second", "items_per_second", "repetition_index", "error_occurred",
    "error_message",
}


def split(name):
    base, _, args = name.partition("/")
    args = args.replace("/real_time", "").replace("real_time", "").strip("/")
    return base, args


def milliseconds(entry):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
    return entry["real_time"] * scale


def main(paths):
    failed = 0
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        medians = {}
        counters = {}
        errors = {}
        for entry in data["benchmarks"]:
            if entry.get("error_occurred"):
                # A failed run has no time worth showing, and no aggregates.
                errors[entry["run_name"]] = entry.get("error_message", "(no message)")
                continue
            if entry.get("aggregate_name", "median") != "median":
                continue
            medians[entry["run_name"]] = milliseconds(entry)
            counters[entry["run_name"]] = ", ".join(
                f"{key} {value:.1f}" for key, value in entry.items()
                if key not in STANDARD_FIELDS and isinstance(value, (int, float)))
        baselines = {n: t for n, t in medians.items() if "Baseline" in n}
        print(f"\n## {os.path.basename(path)[:-5]}\n")
        print("| benchmark | median ms | ratios |")
        print("|---|---:|---|")
        for name, message in errors.items():
            print(f"| {name} | FAILED | {message} |")
        failed += len(errors)
        for name, time in medians.items():
            if name in baselines:
                print(f"| {name} | {time:.3f} | (baseline) |")
                continue
            _, args = split(name)
            same = {b: t for b, t in baselines.items() if split(b)[1] == args} or baselines
            ratios = ", ".join(f"{time / t:.2f} x {split(b)[0].replace('BM_Baseline_', '')}"
                               for b, t in same.items())
            extra = counters.get(name, "")
            print(f"| {name} | {time:.3f} | {'; '.join(x for x in (ratios, extra) if x)} |")
    if failed:
        print(f"\n{failed} benchmark(s) FAILED", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
