"""Tests of scripts/bench_table.py: the table of medians and ratios, and how
it reports a benchmark that failed (it used to show one as "0.000 ms")."""
import contextlib
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

TABLE = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "bench_table.py")


def entry(name, real_time, **extra):
    result = {"name": name + "_median", "run_name": name, "run_type": "aggregate",
              "aggregate_name": "median", "real_time": real_time, "cpu_time": real_time,
              "time_unit": "ms", "iterations": 5}
    result.update(extra)
    return result


def failed(name, message):
    # What Google Benchmark writes for State.SkipWithError: one iteration
    # entry per repetition, time 0, and no aggregates.
    return {"name": name, "run_name": name, "run_type": "iteration", "repetitions": 5,
            "repetition_index": 0, "threads": 1, "error_occurred": True,
            "error_message": message, "iterations": 1, "real_time": 0.0, "cpu_time": 0.0,
            "time_unit": "ns"}


def run_table(benchmarks):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "some_bench.json")
        with open(path, "w") as f:
            json.dump({"benchmarks": benchmarks}, f)
        done = subprocess.run([sys.executable, TABLE, path], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


class BenchTable(unittest.TestCase):
    def test_ratios_to_the_baseline_of_the_same_size(self):
        status, out, _ = run_table([entry("BM_Baseline_Memcpy/1000", 2.0),
                                    entry("BM_Apply/1000", 3.0)])
        self.assertEqual(status, 0)
        self.assertIn("| BM_Baseline_Memcpy/1000 | 2.000 | (baseline) |", out)
        self.assertIn("| BM_Apply/1000 | 3.000 | 1.50 x Memcpy |", out)

    def test_a_failed_benchmark_shows_its_error_and_fails_the_table(self):
        status, out, err = run_table([entry("BM_Baseline_Memcpy", 2.0),
                                      failed("BM_LargePhoto", "cannot write /tmp/photo.bmp"),
                                      failed("BM_LargePhoto", "cannot write /tmp/photo.bmp")])
        self.assertEqual(status, 1)
        self.assertIn("| BM_LargePhoto | FAILED | cannot write /tmp/photo.bmp |", out)
        self.assertNotIn("0.000", out)
        self.assertEqual(out.count("BM_LargePhoto"), 1)
        self.assertIn("1 benchmark(s) FAILED", err)

    def test_a_failed_baseline_is_no_baseline(self):
        status, out, _ = run_table([failed("BM_Baseline_Memcpy", "no memory"),
                                    entry("BM_Apply", 3.0)])
        self.assertEqual(status, 1)
        self.assertIn("| BM_Apply | 3.000 |  |", out)


if __name__ == "__main__":
    unittest.main()
