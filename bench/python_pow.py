#!/usr/bin/env python3
"""Python's built-in pow(x, q, p) as a peer of the calculation benchmark.

Reads entry triples from standard input, one per line: the shape's name, x, q, p and the
expected residue (GMP's), separated by blanks. Every residue is checked first; then the
triples of each shape are computed again and again for at least half a second, and one line
per shape goes to standard output: the name and the milliseconds per calculation (the mean,
as Google Benchmark reports it). Exits with status 1 when a residue differs.
"""

import sys
import time

MINIMUM_SECONDS = 0.5


def main():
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
        calculations = 0
        start = time.perf_counter()
        elapsed = 0.0
        while elapsed < MINIMUM_SECONDS:
            for x, q, p, _ in triples:
                pow(x, q, p)
            calculations += len(triples)
            elapsed = time.perf_counter() - start
        print(f"{name} {1e3 * elapsed / calculations:.6f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
