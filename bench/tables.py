#!/usr/bin/env python3
"""Markdown tables of a bench_data run, as docs/performance.md gives them.

    ./bench_data --benchmark_out=run.json --benchmark_out_format=json
    python3 ../../bench/tables.py run.json

Each figure is the median of its repetitions; "±" is half of (slowest - fastest) / median;
"fast..slow" beside a ratio of medians is the ratio of the fastest repetitions to each other
and of the slowest to each other.
"""
import json
import statistics
import sys
from collections import defaultdict

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
SIZES = ["1k", "100k", "1M", "10M"]
VIEWS = ["P", "Q", "R", "Rk"]
CASES = [
    ("open", "open + first row shown"),
    ("open_settled", "open + first row shown, then the event loop once (the read-ahead left to it)"),
    ("step", "one 下一条 step, boxes filled"),
    ("step_data", "one step, data work alone"),
    ("steps1000", "1,000 steps, boxes filled"),
    ("move_last", "MoveLast, boxes filled"),
]


def load(path):
    """{(case, view, size): {"real": [s...], "cpu": [s...], counters...}}"""
    runs = defaultdict(lambda: defaultdict(list))
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        parts = b["run_name"].split("/")
        if len(parts) < 3:
            continue
        key = (parts[0], parts[1], parts[2])
        scale = UNITS[b["time_unit"]]
        runs[key]["real"].append(b["real_time"] * scale)
        runs[key]["cpu"].append(b["cpu_time"] * scale)
        for counter in ("keyset_bytes_per_row", "heap_bytes_per_row"):
            if counter in b:
                runs[key][counter].append(b[counter])
    return runs


def show_time(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            break
    value = seconds / scale
    digits = 3 if value < 10 else 2 if value < 100 else 1
    return f"{value:.{digits}f} {unit}"


def figure(values):
    m = statistics.median(values)
    spread = (max(values) - min(values)) / m / 2 * 100 if m else 0
    return f"{show_time(m)} ±{spread:.0f}%"


def ratio(a, b):
    ra = statistics.median(a) / statistics.median(b)
    return f"{ra:.2f} ({min(a) / min(b):.2f}..{max(a) / max(b):.2f})"


def table(out, title, header, rows):
    """One markdown table: its title (if any), header, separator and rows, then a blank line."""
    if not rows:
        return
    if title:
        out.append(f"**{title}**\n")
    out.append("| " + " | ".join(header) + " |")
    out.append("|---" * len(header) + "|")
    out.extend("| " + " | ".join(row) + " |" for row in rows)
    out.append("")


def time_tables(runs, out):
    header = ["marks", *VIEWS, "P/Q (fast..slow)", "P/R (fast..slow)", "P/Rk (fast..slow)"]
    for case, title in CASES:
        rows = []
        for s in (s for s in SIZES if (case, "P", s) in runs):
            row = [s]
            for v in VIEWS:
                r = runs.get((case, v, s))
                row.append(figure(r["real"]) if r else "-")
            p = runs[(case, "P", s)]["real"]
            for a in ("Q", "R", "Rk"):
                r = runs.get((case, a, s))
                row.append(ratio(p, r["real"]) if r else "-")
            rows.append(row)
        table(out, title, header, rows)


def update_table(runs, out):
    views = ("P", "Q", "plain", "plain_emptied")
    header = ["marks", "P", "Q", "plain", "plain, log emptied", "P/plain (fast..slow)",
              "P/plain, log emptied (fast..slow)", "Q/plain (fast..slow)"]
    rows = []
    for s in (s for s in SIZES if ("update", "P", s) in runs):
        cpu = {v: runs[("update", v, s)]["cpu"] for v in views if ("update", v, s) in runs}
        row = [s] + [figure(cpu[v]) if v in cpu else "-" for v in views]
        for a, b in (("P", "plain"), ("P", "plain_emptied"), ("Q", "plain")):
            row.append(ratio(cpu[a], cpu[b]) if a in cpu and b in cpu else "-")
        rows.append(row)
    table(out, "更新, CPU time of one click", header, rows)


def memory_table(runs, out):
    columns = [("P", "keyset_bytes_per_row"), ("Rk", "keyset_bytes_per_row"), ("P", "heap_bytes_per_row"),
               ("Q", "heap_bytes_per_row"), ("Rk", "heap_bytes_per_row")]
    header = ["marks", "keyset B/row, P", "keyset B/row, Rk", "heap held B/row, P", "heap held B/row, Q", "heap held B/row, Rk"]
    rows = []
    for s in (s for s in SIZES if ("memory", "P", s) in runs):
        row = [s]
        for v, c in columns:
            r = runs.get(("memory", v, s))
            row.append(f"{statistics.median(r[c]):.1f}" if r and r.get(c) else "-")
        rows.append(row)
    table(out, None, header, rows)


def main():
    runs = defaultdict(dict)
    for path in sys.argv[1:]:
        for key, value in load(path).items():
            runs[key] = value
    out = []
    time_tables(runs, out)
    update_table(runs, out)
    memory_table(runs, out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
