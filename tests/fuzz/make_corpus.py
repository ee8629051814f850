#!/usr/bin/env python3
"""Writes the seed corpora of the `program` and `regexp` fuzz targets from
the end-to-end tables: each case whose command line is one quoted program
(with options the target accepts) becomes PROGRAM NUL STDIN, and each
regexp constant of such a program FLAGS PATTERN NUL SUBJECT, the subject
being the program's first string constant.  Run it again after adding
table rows worth fuzzing from:
    python3 tests/fuzz/make_corpus.py tests/e2e/*.t"""

import hashlib
import os
import re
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


# The regexp target's dialect number (flags bits 0-2) for a program's options.
def dialect_of(options):
    if "--posix" in options:
        return 4
    traditional = "--traditional" in options or "--compat" in options
    return (2 if traditional else 0) + (1 if "--re-interval" in options else 0)


def regexp_seeds(seed):
    header, _, rest = seed.partition(b"\0")
    text = header.decode(errors="replace")
    options = text.splitlines()[0].split()[1:] if text.startswith("#opts:") else []
    strings = re.findall(r'"((?:[^"\\\n]|\\.)*)"', text)
    subject = strings[0].encode().decode("unicode_escape", errors="replace").encode("latin-1", errors="replace") \
        if strings else b"abc"
    for literal in re.findall(r"(?:^|[(~,!\s])/((?:[^/\\\n]|\\.)+)/", text):
        yield bytes([dialect_of(options)]) + literal.encode() + b"\0" + subject


def write_seed(out, seed):
    name = hashlib.sha1(seed).hexdigest()[:16]
    with open(os.path.join(out, name), "wb") as f:
        f.write(seed)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "corpus", "program")
    regexp_out = os.path.join(here, "corpus", "regexp")
    os.makedirs(out, exist_ok=True)
    os.makedirs(regexp_out, exist_ok=True)
    count = regexps = 0
    for table in sys.argv[1:]:
        for case in run_e2e.parse_table(table):
            seed = seed_of(case)
            if seed is None or len(seed) > 600:
                continue
            write_seed(out, seed)
            count += 1
            for r in regexp_seeds(seed):
                if len(r) <= 200:
                    write_seed(regexp_out, r)
                    regexps += 1
    print(f"{count} seeds in {out}, {regexps} in {regexp_out}")


if __name__ == "__main__":
    main()
