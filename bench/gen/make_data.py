#!/usr/bin/env python3
"""Writes benchmark inputs, deterministically (fixed seed):
    make_data.py DIR MEGABYTES [KIND...]
makes DIR/KIND-MEGABYTES.txt for each kind (default: log) unless it exists,
and prints the paths, one per line.  A kind is a module in kinds/ whose
write(f, target_bytes, rng) writes about target_bytes of text to f."""

import importlib
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def make(out_dir, megabytes, kind):
    path = os.path.join(out_dir, f"{kind}-{megabytes}.txt")
    if not os.path.exists(path):
        module = importlib.import_module(f"kinds.{kind}")
        with open(path + ".tmp", "w") as f:
            module.write(f, megabytes * 1024 * 1024, random.Random(20261213))
        os.rename(path + ".tmp", path)
    return path


def main():
    out_dir = sys.argv[1]
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    kinds = sys.argv[3:] or ["log"]
    os.makedirs(out_dir, exist_ok=True)
    for kind in kinds:
        print(make(out_dir, megabytes, kind))


if __name__ == "__main__":
    main()
