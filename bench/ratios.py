#!/usr/bin/env python3
"""Runs radix_bench (or reads its JSON output) and prints ns per call and the
ratio of each of our routines to the standard-library and C-library routines
measured beside it in the same run.

    python3 bench/ratios.py build-bench/bench/radix_bench [benchmark flags...]
    python3 bench/ratios.py --json results.json

Times are CPU ns per call; with --benchmark_repetitions=N the median is used.
"""
import json
import subprocess
import sys

OURS = {"FormatUnsigned", "FormatFixedWidth", "FormatSigned", "ParseInBase", "ParseSignedDecimal"}
STD = {"to_chars", "from_chars"}
LIBC = {"snprintf", "strtoul", "strtol"}


def load(argv):
    if len(argv) >= 3 and argv[1] == "--json":
        with open(argv[2]) as f:
            return json.load(f)
    if len(argv) < 2:
        sys.exit(__doc__)
    out = subprocess.run(argv[1:] + ["--benchmark_format=json"], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def main(argv):
    data = load(argv)
    groups = {}
    order = []
    # With --benchmark_repetitions the medians are used, else the single runs.
    medians = any(b.get("aggregate_name") == "median" for b in data["benchmarks"])
    for b in data["benchmarks"]:
        if medians and b.get("aggregate_name") != "median":
            continue
        if not medians and b.get("run_type", "iteration") != "iteration":
            continue
        group, impl = b.get("run_name", b["name"]).rsplit("/", 1)
        if group not in groups:
            groups[group] = {}
            order.append(group)
        groups[group][impl] = b["cpu_time"] if b["time_unit"] == "ns" else None
    print("| case | ours | ns | std | ns | ours/std | libc | ns | ours/libc |")
    print("|---|---|---:|---|---:|---:|---|---:|---:|")
    for group in order:
        impls = groups[group]
        std = next((k for k in impls if k in STD), None)
        libc = next((k for k in impls if k in LIBC), None)
        for ours in (k for k in impls if k in OURS):
            t = impls[ours]
            row = [group, ours, f"{t:.1f}"]
            row += [std, f"{impls[std]:.1f}", f"{t / impls[std]:.2f}"] if std else ["-"] * 3
            row += [libc, f"{impls[libc]:.1f}", f"{t / impls[libc]:.2f}"] if libc else ["-"] * 3
            print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main(sys.argv)
