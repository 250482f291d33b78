#!/usr/bin/env python3
"""bench/table.py: each figure beside its reference or budget, with the ratio and the unit."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TABLE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../bench/table.py")


def entry(name, time, unit="ms", label=None, **counters):
    b = {"name": name, "run_type": "iteration", "iterations": 1, "real_time": time, "cpu_time": time,
         "time_unit": unit}
    if label:
        b["label"] = label
    b.update(counters)
    return b


class TableTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sb-bench-table-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_table(self, programs):
        paths = []
        for program, entries in programs.items():
            path = os.path.join(self.dir, program + ".json")
            with open(path, "w") as f:
                json.dump({"benchmarks": entries}, f)
            paths.append(path)
        p = subprocess.run([sys.executable, TABLE] + paths, capture_output=True, text=True)
        rows = [line.split() for line in p.stdout.splitlines()[2:]]
        return p.returncode, rows, p.stderr

    def test_figures_beside_references_and_budgets(self):
        rc, rows, err = self.run_table({"bench_a": [
            entry("Bare/100", 2.0, rss_mb=100.0, bodies=100),
            entry("Engine/100", 3.0, label="vs Bare/100, vs Other, time<=6, rss_mb<=300", rss_mb=150.0,
                  p95_ms=4.0, bodies=100),
            entry("Other", 1.5),
        ]})
        self.assertEqual(rc, 0, err)
        engine = [r for r in rows if r[1] == "Engine/100"]
        cases = [  # (reference, reference value, ratio) of the time figure, in row order
            ("Bare/100", "2.000", "1.500x"),
            ("Other", "1.500", "2.000x"),
            ("budget", "6.000", "0.500x"),
        ]
        self.assertEqual([(r[4], r[5], r[7]) for r in engine], cases)
        self.assertTrue(all(r[3] == "ms" for r in engine))
        self.assertIn("bodies=100", engine[0])
        rss = [r for r in rows if r[1] == "Engine/100:rss_mb"]
        self.assertEqual([(r[2], r[3], r[4], r[7]) for r in rss],
                         [("150.0", "MB", "Bare/100", "1.500x"), ("150.0", "MB", "budget", "0.500x")])
        p95 = [r for r in rows if r[1] == "Engine/100:p95_ms"]
        self.assertEqual(len(p95), 1)  # no reference reports it, no budget: the figure alone
        self.assertEqual(p95[0][2:4], ["4.000", "ms"])
        self.assertFalse(any(r[1].endswith(":bodies") for r in rows), "a count is a note, not a figure")

    def test_reference_only_within_its_program(self):
        rc, rows, err = self.run_table({
            "bench_a": [entry("Bare", 2.0)],
            "bench_b": [entry("Engine", 3.0, label="vs Bare")],
        })
        self.assertEqual(rc, 1)
        self.assertIn("bench_b: Engine names reference 'Bare'", err)
        self.assertIn(["bench_b", "Engine", "3.000", "ms", "Bare", "missing"], rows)

    def test_reference_time_in_the_rows_unit(self):
        cases = [  # (row time, row unit, reference time, reference unit, shown reference, ratio)
            (2000.0, "us", 1.0, "ms", "1000", "2.000x"),
            (0.5, "ms", 250.0, "us", "0.2500", "2.000x"),
            (3.0, "s", 3000.0, "ms", "3.000", "1.000x"),
        ]
        for time, unit, reftime, refunit, shown, ratio in cases:
            with self.subTest(unit=unit, refunit=refunit):
                rc, rows, err = self.run_table({"bench_a": [entry("A", time, unit, label="vs B"),
                                                            entry("B", reftime, refunit)]})
                self.assertEqual(rc, 0, err)
                self.assertEqual(rows[0][3:8], [unit, "B", shown, unit, ratio])

    def test_run_settings_left_out_of_names_and_either_form_names_a_reference(self):
        for ref in ("Bare/iterations:5/manual_time", "Bare"):
            with self.subTest(ref=ref):
                rc, rows, err = self.run_table({"bench_a": [
                    entry("Bare/iterations:5/manual_time", 2.0),
                    entry("Engine/iterations:5/manual_time", 3.0, label="vs " + ref, start_ms=1.0)]})
                self.assertEqual(rc, 0, err)
                self.assertEqual([r[1] for r in rows], ["Bare", "Engine", "Engine:start_ms"])
                self.assertEqual(rows[1][4:8], ["Bare", "2.000", "ms", "1.500x"])

    def test_budget_for_a_figure_not_reported(self):
        rc, _, err = self.run_table({"bench_a": [entry("A", 2.0, label="rss_mb<=300")]})
        self.assertEqual(rc, 1)
        self.assertIn("sets a budget for 'rss_mb'", err)

    def test_failed_benchmark_keeps_its_row(self):
        failed = entry("Gl", 0.0, label="vs Bare")
        failed.update(error_occurred=True, error_message="no GL context")
        rc, rows, err = self.run_table({"bench_a": [failed]})
        self.assertEqual(rc, 0, err)
        self.assertEqual(rows[0][:3], ["bench_a", "Gl", "-"])
        self.assertIn("no GL context", " ".join(rows[0]))


if __name__ == "__main__":
    unittest.main()
