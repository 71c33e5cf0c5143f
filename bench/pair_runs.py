#!/usr/bin/env python3
"""Pairs the runs of two bench_room_frame output files (each run appended to its file) and prints,
per benchmark and figure, both medians and the median of the run-by-run ratios A/B.

  bench/pair_runs.py /tmp/new.txt /tmp/old.txt [runs to skip, default 1: the warm-up]
"""
import re
import statistics
import sys


def runs(path):
    out = {}
    for line in open(path, errors="replace"):
        m = re.match(r"^(BM_\S+?)(/real_time|/iterations:\d+)*\s", line)
        if not m:
            continue
        counters = dict(re.findall(r"(\w+)=([0-9.]+)", line))
        out.setdefault(m.group(1), []).append({k: float(v) for k, v in counters.items()})
    return out


def main():
    a, b = runs(sys.argv[1]), runs(sys.argv[2])
    skip = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    for name, a_runs in a.items():
        if name not in b:
            continue
        a_runs, b_runs = a_runs[skip:], b[name][skip:]
        n = min(len(a_runs), len(b_runs))
        if n == 0:
            continue
        for key in ("median_ms", "p99_ms", "cpu_ms"):
            if key not in a_runs[0] or key not in b_runs[0]:
                continue
            va = [r[key] for r in a_runs[:n]]
            vb = [r[key] for r in b_runs[:n]]
            ratios = [x / y for x, y in zip(va, vb) if y > 0]
            print(f"{name:22s} {key:9s} A {statistics.median(va):7.2f}  B {statistics.median(vb):7.2f}  "
                  f"A/B {statistics.median(ratios):.3f} (min {min(ratios):.2f}, max {max(ratios):.2f}, n {n})")


if __name__ == "__main__":
    main()
