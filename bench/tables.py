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


def time_tables(runs, out):
    for case, title in CASES:
        sizes = [s for s in SIZES if (case, "P", s) in runs]
        if not sizes:
            continue
        out.append(f"**{title}**\n")
        out.append("| marks | " + " | ".join(VIEWS) + " | P/Q (fast..slow) | P/R (fast..slow) | P/Rk (fast..slow) |")
        out.append("|---" * (1 + len(VIEWS) + 3) + "|")
        for s in sizes:
            row = [s]
            for v in VIEWS:
                r = runs.get((case, v, s))
                row.append(figure(r["real"]) if r else "-")
            p = runs[(case, "P", s)]["real"]
            for a in ("Q", "R", "Rk"):
                r = runs.get((case, a, s))
                row.append(ratio(p, r["real"]) if r else "-")
            out.append("| " + " | ".join(row) + " |")
        out.append("")


def update_table(runs, out):
    sizes = [s for s in SIZES if ("update", "P", s) in runs]
    if not sizes:
        return
    out.append("**更新, CPU time of one click**\n")
    out.append("| marks | P | Q | plain | plain, log emptied | P/plain (fast..slow) | P/plain, log emptied (fast..slow) | Q/plain (fast..slow) |")
    out.append("|---" * 8 + "|")
    for s in sizes:
        cpu = {v: runs[("update", v, s)]["cpu"] for v in ("P", "Q", "plain", "plain_emptied") if ("update", v, s) in runs}
        row = [s] + [figure(cpu[v]) if v in cpu else "-" for v in ("P", "Q", "plain", "plain_emptied")]
        for a, b in (("P", "plain"), ("P", "plain_emptied"), ("Q", "plain")):
            row.append(ratio(cpu[a], cpu[b]) if a in cpu and b in cpu else "-")
        out.append("| " + " | ".join(row) + " |")
    out.append("")


def memory_table(runs, out):
    sizes = [s for s in SIZES if ("memory", "P", s) in runs]
    if not sizes:
        return
    out.append("| marks | keyset B/row, P | keyset B/row, Rk | heap held B/row, P | heap held B/row, Q | heap held B/row, Rk |")
    out.append("|---" * 6 + "|")
    for s in sizes:
        def counter(v, c):
            r = runs.get(("memory", v, s))
            return f"{statistics.median(r[c]):.1f}" if r and r.get(c) else "-"
        out.append(f"| {s} | {counter('P', 'keyset_bytes_per_row')} | {counter('Rk', 'keyset_bytes_per_row')} | "
                   f"{counter('P', 'heap_bytes_per_row')} | {counter('Q', 'heap_bytes_per_row')} | {counter('Rk', 'heap_bytes_per_row')} |")
    out.append("")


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
