#!/usr/bin/env python3
"""Writes the benchmark inputs, deterministically (fixed seed), into the
given directory: a log-like file of words and numbers."""

import os
import random
import sys


def main():
    out_dir = sys.argv[1]
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, f"log-{megabytes}.txt")
    if os.path.exists(path):
        print(path)
        return
    rng = random.Random(20261213)
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
             "GET", "POST", "PUT", "foo", "bar", "baz", "error", "warning", "info"]
    hosts = [f"10.0.{i}.{j}" for i in range(8) for j in range(32)]
    target = megabytes * 1024 * 1024
    written = 0
    with open(path + ".tmp", "w") as f:
        lines = []
        while written < target:
            w = rng.choice(words)
            line = (f"{rng.choice(hosts)} {rng.randint(1, 5000)} {rng.randint(0, 99999)} "
                    f"{w} /{rng.choice(words)}/{rng.randint(0, 999)} {rng.random() * 1000:.3f} "
                    f"{'foo' + str(rng.randint(0, 99)) + 'bar' if rng.random() < 0.01 else w}\n")
            lines.append(line)
            written += len(line)
            if len(lines) >= 10000:
                f.write("".join(lines))
                lines.clear()
        f.write("".join(lines))
    os.rename(path + ".tmp", path)
    print(path)


if __name__ == "__main__":
    main()
