#!/usr/bin/env python3
"""Prints the one benchmark table from Google Benchmark JSON files (one per program).

Usage: table.py FILE.json...   (the program's name is the file's name without .json)
The conventions a benchmark follows to name its figures and references are in bench/run's header.
Exit status 1 when a label names a reference that is not there (the table is still printed).
"""
import json
import os
import re
import sys

# Keys of a benchmark entry that are not counters.
NOT_COUNTERS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
    "items_per_second", "bytes_per_second", "aggregate_name", "aggregate_unit", "error_occurred",
    "error_message", "skipped",
}
UNITS = [("_ms", "ms"), ("_us", "us"), ("_ns", "ns"), ("_s", "s"), ("_mb", "MB"), ("_kb", "KB"),
         ("_pct", "%"), ("_diag", "diag"), ("_x", "factor")]
TIME_SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}  # Google Benchmark time units
BUDGET = re.compile(r"^\s*([A-Za-z0-9_]+)\s*<=\s*([-+0-9.eE]+)\s*$")


def unit_of(counter):
    for suffix, unit in UNITS:
        if counter.endswith(suffix):
            return unit
    return None


def number(v):
    a = abs(v)
    if a == 0:
        return "0"
    if a >= 1000:
        return "%.0f" % v
    if a >= 100:
        return "%.1f" % v
    if a >= 1:
        return "%.3f" % v
    if a >= 0.001:
        return "%.4f" % v
    return "%.3e" % v


# Google Benchmark's run settings at the end of a name; the table shows names without them, and a
# reference may be named either way.
SETTINGS = re.compile(r"(/(iterations|repeats|min_time|threads):[^/]*|/(manual|real)_time)+$")


def short(name):
    return SETTINGS.sub("", name)


def count(v):
    return "%d" % v if float(v).is_integer() and abs(v) < 1e15 else number(v)


def parse_label(label):
    refs, budgets, notes = [], {}, []
    for item in [s for s in (label or "").split(", ") if s.strip()]:
        m = BUDGET.match(item)
        if item.startswith("vs "):
            refs.append(item[3:].strip())
        elif m:
            budgets[m.group(1)] = float(m.group(2))
        else:
            notes.append(item)
    return refs, budgets, notes


def figures(b):
    """The figures of one benchmark entry: {figure key: (value, unit)}; 'time' is its time."""
    out = {"time": (b["real_time"], b["time_unit"])}
    for k, v in b.items():
        if k not in NOT_COUNTERS and isinstance(v, (int, float)) and unit_of(k):
            out[k] = (float(v), unit_of(k))
    return out


def notes_of(b, extra):
    parts = []
    if b.get("items_per_second"):
        parts.append("%s items/s" % count(round(b["items_per_second"])))
    for k, v in sorted(b.items()):
        if k not in NOT_COUNTERS and isinstance(v, (int, float)) and not unit_of(k):
            parts.append("%s=%s" % (k, count(v)))
    return " ".join(parts + extra)


def rows_of(program, entries, problems):
    by_name = {b["name"]: b for b in entries}
    by_name.update({short(b["name"]): b for b in entries if short(b["name"]) not in by_name})
    rows = []
    for b in entries:
        refs, budgets, extra = parse_label(b.get("label"))
        if b.get("error_occurred"):
            rows.append((program, short(b["name"]), "-", "", "", "", "", "error: %s" % b.get("error_message", "")))
            continue
        figs = figures(b)
        note = notes_of(b, extra)
        for key, (value, unit) in figs.items():
            name = short(b["name"]) if key == "time" else "%s:%s" % (short(b["name"]), key)
            compared = []
            for r in refs:
                ref = by_name.get(r)
                if ref is None:
                    if key == "time":
                        problems.append("%s: %s names reference '%s', which the program did not run" %
                                        (program, b["name"], r))
                    compared.append((short(r), "missing", ""))
                    continue
                rf = figures(ref).get(key)
                if rf is None:
                    continue
                refvalue = rf[0] * TIME_SCALE.get(rf[1], 1) / TIME_SCALE.get(unit, 1)  # in this row's unit
                ratio = "%.3fx" % (value / refvalue) if refvalue else "-"
                compared.append((short(r), "%s %s" % (number(refvalue), unit), ratio))
            if key in budgets:
                limit = budgets[key]
                compared.append(("budget", "%s %s" % (number(limit), unit), "%.3fx" % (value / limit) if limit else "-"))
            if not compared:
                compared.append(("", "", ""))
            for i, (ref, refvalue, ratio) in enumerate(compared):
                rows.append((program, name, number(value), unit, ref, refvalue, ratio, note if key == "time" and i == 0 else ""))
        for key in budgets:
            if key not in figs:
                problems.append("%s: %s sets a budget for '%s', which it does not report" % (program, b["name"], key))
    return rows


def main(paths):
    problems, rows = [], []
    for path in paths:
        program = os.path.basename(path)[:-len(".json")] if path.endswith(".json") else os.path.basename(path)
        with open(path) as f:
            data = json.load(f)
        entries = [b for b in data.get("benchmarks", [])
                   if b.get("run_type") != "aggregate" or b.get("aggregate_name") == "mean"]
        rows += rows_of(program, entries, problems)
    head = ("program", "figure", "value", "unit", "reference", "ref value", "ratio", "notes")
    w = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    fmt = "  ".join("%%-%ds" % x for x in w[:-1]) + "  %s"
    print(fmt % head)
    print(fmt % tuple("-" * x for x in w))
    for r in rows:
        print((fmt % r).rstrip())
    for p in problems:
        print("bench/run: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
