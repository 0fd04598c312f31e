#!/usr/bin/env python3
"""Python's built-in pow(x, q, p) as a peer of the calculation benchmark.

Reads entry triples from standard input, one per line: the shape's name, x, q, p and the
expected residue (GMP's), separated by blanks. Every residue is checked first; then the
triples of each shape are computed again and again for at least half a second, and one line
per shape goes to standard output: the name and the milliseconds per calculation (the mean,
as Google Benchmark reports it). Exits with status 1 when a residue differs.

--seconds S --rounds R: R rounds of at least S seconds each per shape, and the median of the
rounds' means (the speed curve's many small shapes, measured as the benchmark measures ours).
"""

import argparse
import statistics
import sys
import time


def mean_milliseconds(triples, seconds):
    calculations = 0
    start = time.perf_counter()
    elapsed = 0.0
    while elapsed < seconds:
        for x, q, p, _ in triples:
            pow(x, q, p)
        calculations += len(triples)
        elapsed = time.perf_counter() - start
    return 1e3 * elapsed / calculations


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=0.5)
    parser.add_argument("--rounds", type=int, default=1)
    options = parser.parse_args()

    shapes = {}
    for line in sys.stdin:
        fields = line.split()
        if not fields:
            continue
        name, x, q, p, expected = fields
        shapes.setdefault(name, []).append((int(x), int(q), int(p), int(expected)))

    for name, triples in shapes.items():
        for x, q, p, expected in triples:
            if pow(x, q, p) != expected:
                print(f"python pow differs from GMP for shape {name}", file=sys.stderr)
                return 1

    for name, triples in shapes.items():
        rounds = [mean_milliseconds(triples, options.seconds) for _ in range(options.rounds)]
        print(f"{name} {statistics.median(rounds):.6f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
