"""Prints Google Benchmark JSON results as a table of medians and ratios.

Every benchmark whose name contains "Baseline" is a baseline. Each other
benchmark is shown with its median real time and its ratio to each baseline
of the same program that has the same arguments (the part of the name after
the first slash), or to every baseline of the program when none has them.
"""
import json
import os
import sys


def split(name):
    base, _, args = name.partition("/")
    args = args.replace("/real_time", "").replace("real_time", "").strip("/")
    return base, args


def milliseconds(entry):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
    return entry["real_time"] * scale


def main(paths):
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        medians = {}
        for entry in data["benchmarks"]:
            if entry.get("aggregate_name", "median") != "median":
                continue
            medians[entry["run_name"]] = milliseconds(entry)
        baselines = {n: t for n, t in medians.items() if "Baseline" in n}
        print(f"\n## {os.path.basename(path)[:-5]}\n")
        print("| benchmark | median ms | ratios |")
        print("|---|---:|---|")
        for name, time in medians.items():
            if name in baselines:
                print(f"| {name} | {time:.3f} | (baseline) |")
                continue
            _, args = split(name)
            same = {b: t for b, t in baselines.items() if split(b)[1] == args} or baselines
            ratios = ", ".join(f"{time / t:.2f} x {split(b)[0].replace('BM_Baseline_', '')}"
                               for b, t in same.items())
            print(f"| {name} | {time:.3f} | {ratios} |")


if __name__ == "__main__":
    main(sys.argv[1:])
