#!/usr/bin/env python3
"""Runs an end-to-end table (see README.md beside this file) against one
doro program and reports every case whose output differs."""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

SECTIONS = ("stdin", "stdout", "stderr", "file")
FIELDS = ("status", "env", "platforms", "not-with")


class Case:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.fields = {}
        self.command_lines = {}  # platform or None -> the `args` lines, in order
        self.sections = {}  # (kind, platform or None) -> text; files keyed ("file:NAME", plat)


def parse_table(path):
    """The cases of a table, with every <<NAME>> line of their sections
    replaced by the text the table defined under NAME."""
    cases = []
    texts = {}
    case = None
    current = None  # (key, strip_newline) of the section being read
    lines = []

    def finish(before_case=False):
        if before_case:
            # Blank and comment lines that lead up to the next case belong
            # to no section.
            while lines and (not lines[-1].strip() or lines[-1].startswith("# ")):
                lines.pop()
        if current is None:
            return
        key, strip, escaped = current
        text = "".join(lines)
        if strip and text.endswith("\n"):
            text = text[:-1]
        if escaped:
            text = re.sub(r"\\x([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), text)
        if case is None:
            texts[key] = text
        else:
            case.sections[key] = text

    with open(path, encoding="utf-8", newline="") as f:
        for number, raw in enumerate(f, 1):
            if raw.startswith("=== "):
                finish(before_case=True)
                current, lines = None, []
                case = Case(raw[4:].rstrip("\n"), number)
                cases.append(case)
                continue
            if raw.startswith("--- text ") and case is None:
                finish()
                current, lines = (raw[9:].strip(), False, False), []
                continue
            if raw.startswith("--- ") and case is not None:
                finish()
                current, lines = None, []
                head = raw[4:].rstrip("\n")
                name, colon, rest = head.partition(":")
                if colon and name.strip().split("@")[0] == "args":
                    platform = name.strip().partition("@")[2] or None
                    case.command_lines.setdefault(platform, []).append(rest.strip())
                    continue
                if colon and name.strip().split("@")[0] in FIELDS:
                    case.fields[name.strip()] = rest.strip()
                    continue
                words = head.split()
                kind = words[0]
                strip = "-n" in words[1:]
                escaped = "-x" in words[1:]
                platform = None
                if "@" in kind:
                    kind, platform = kind.split("@", 1)
                if kind == "file":
                    names = [w for w in words[1:] if w not in ("-n", "-x")]
                    if len(names) != 1:
                        sys.exit(f"{path}:{number}: file section needs one name")
                    kind = "file:" + names[0]
                elif kind not in SECTIONS:
                    sys.exit(f"{path}:{number}: unknown section {head!r}")
                current = ((kind, platform), strip, escaped)
                continue
            if current is not None:
                lines.append(raw)
            elif raw.strip() and not raw.startswith("#"):
                sys.exit(f"{path}:{number}: text outside a section")
    finish()
    for case in cases:
        for key, text in case.sections.items():
            out = []
            for line in text.splitlines(keepends=True):
                name = line.strip()[2:-2] if line.startswith("<<") and line.strip().endswith(">>") else None
                if name is not None and name not in texts:
                    sys.exit(f"{path}:{case.line}: no text named {name}")
                out.append(texts[name] if name is not None else line)
            case.sections[key] = "".join(out)
    return cases


def field(case, name, platform, default=""):
    return case.fields.get(f"{name}@{platform}", case.fields.get(name, default))


def section(case, kind, platform):
    if (kind, platform) in case.sections:
        return case.sections[(kind, platform)]
    return case.sections.get((kind, None))


# The address sanitizer's runtime says once per process that it does not
# clean up stacks of more than 64 MB when the program ends from deep inside
# one (doro's interpreter stack is larger).  The notice is the sanitizer's,
# not doro's output; a real report still ends the run by abort.
SANITIZER_STACK_NOTICE = re.compile(
    rb"==\d+==WARNING: ASan is ignoring requested __asan_handle_no_return: [^\n]*\n"
    rb"False positive error reports may follow\n"
    rb"For details see [^\n]*\n")


def command_lines(case, platform):
    """The command lines a case runs: its `args` lines for the platform, or
    the plain ones (an empty command line when it has none)."""
    return case.command_lines.get(platform) or case.command_lines.get(None) or [""]


def run_case(case, program, platform, extra_env, tags):
    """The problems of every command line of the case (all give the same
    expected results), or None when the case is skipped here."""
    wanted = field(case, "platforms", platform)
    if wanted and platform not in wanted.split():
        return None
    if set(field(case, "not-with", platform).split()) & tags:
        return None
    lines = command_lines(case, platform)
    problems = []
    for line in lines:
        found = run_command_line(case, line, program, platform, extra_env)
        if found and len(lines) > 1:
            found = [f"args: {line}\n  " + p.replace("\n", "\n  ") for p in found]
        problems += found
    return problems


def run_command_line(case, line, program, platform, extra_env):
    with tempfile.TemporaryDirectory(prefix="doro-e2e-") as work:
        for (kind, plat), text in case.sections.items():
            if kind.startswith("file:") and plat in (None, platform):
                if plat is None and (kind, platform) in case.sections:
                    continue
                target = os.path.join(work, kind[5:])
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as out:
                    out.write(text.encode("utf-8", "surrogateescape"))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "HOME": work}
        env.update(extra_env)
        for assignment in shlex.split(field(case, "env", platform)):
            name, _, value = assignment.partition("=")
            env[name] = value
        args = shlex.split(line)
        stdin = section(case, "stdin", platform)
        try:
            proc = subprocess.run(["doro"] + args, executable=program, cwd=work, env=env,
                                  input=(stdin or "").encode("utf-8", "surrogateescape"),
                                  capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            return ["timed out after 60 seconds"]
    problems = []
    stderr = SANITIZER_STACK_NOTICE.sub(b"", proc.stderr)
    for kind, got in (("stdout", proc.stdout), ("stderr", stderr)):
        want = (section(case, kind, platform) or "").encode("utf-8", "surrogateescape")
        if got != want:
            problems.append(f"{kind} differs\n  expected: {want!r}\n  got:      {got!r}")
    want_status = int(field(case, "status", platform, "0"))
    if proc.returncode != want_status:
        problems.append(f"status: expected {want_status}, got {proc.returncode}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--platform", required=True, choices=("posix", "dos", "os2"))
    parser.add_argument("--env", action="append", default=[],
                        help="NAME=VALUE added to every case's environment")
    parser.add_argument("--tag", action="append", default=[],
                        help="a name for this run; cases marked `not-with: NAME` are skipped")
    parser.add_argument("table")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    cases = parse_table(options.table)
    if not cases:
        sys.exit(f"{options.table}: no cases")
    passed = failed = skipped = 0
    for case in cases:
        problems = run_case(case, options.program, options.platform,
                            dict(e.split("=", 1) for e in options.env), set(options.tag))
        if problems is None:
            skipped += 1
        elif problems:
            failed += 1
            print(f"FAIL {os.path.basename(options.table)}:{case.line}: {case.name}")
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
