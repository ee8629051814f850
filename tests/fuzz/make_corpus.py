#!/usr/bin/env python3
"""Writes the seed corpus of the `program` fuzz target from the end-to-end
tables: each case whose command line is one quoted program (with options
the target accepts) becomes PROGRAM NUL STDIN.  Run it again after adding
table rows worth fuzzing from:
    python3 tests/fuzz/make_corpus.py tests/e2e/*.t"""

import hashlib
import os
import shlex
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import run_e2e  # noqa: E402

ACCEPTED = {"--compat", "--csv", "--lint", "--lint-old", "--posix", "--re-interval", "--traditional"}


def seed_of(case):
    lines = case.command_lines.get(None)
    if not lines or len(lines) != 1:
        return None
    try:
        words = shlex.split(lines[0])
    except ValueError:
        return None
    options, program = [], None
    for word in words:
        if program is None and (word in ACCEPTED or (word.startswith(("-F", "-v")) and len(word) > 2)):
            options.append(word)
        elif program is None and not word.startswith("-"):
            program = word
        else:
            return None  # file operands or other options: not what the target runs
    if program is None or "\0" in program:
        return None
    header = f"#opts: {' '.join(options)}\n" if options else ""
    return (header + program).encode() + b"\0" + case.sections.get(("stdin", None), "").encode()


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "program")
    os.makedirs(out, exist_ok=True)
    count = 0
    for table in sys.argv[1:]:
        for case in run_e2e.parse_table(table):
            seed = seed_of(case)
            if seed is None or len(seed) > 600:
                continue
            name = hashlib.sha1(seed).hexdigest()[:16]
            with open(os.path.join(out, name), "wb") as f:
                f.write(seed)
            count += 1
    print(f"{count} seeds in {out}")


if __name__ == "__main__":
    main()
