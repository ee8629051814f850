#!/usr/bin/env python3
"""Runs generated AWK programs against a doro binary and reports the ones
that crash.

    python3 tests/fuzz/run_programs.py [--doro PATH] DIR...
    python3 tests/fuzz/run_programs.py --doro build/doro --compare build-asan/doro DIR
    python3 tests/fuzz/run_programs.py --compare-env DORO_TEST_NO_DFA=1 DIR
    python3 tests/fuzz/run_programs.py --reduce FINDING_DIR

DIR holds what genprog.py wrote (prog-S-i.awk with .in and .args, and
data/); a DIR or file argument may also name single .awk files.  The
hand-written programs in seeds/ beside this script run first (--no-seeds
skips them).  The binary is --doro, else $DORO, else build-asan/doro.

Each program runs as its own process in a fresh scratch directory holding a
copy of data/ and of the program as prog.awk, with its .args as arguments
(they include "-f prog.awk"), its .in as standard input, only PATH and
LC_ALL=C in the environment (plus ASAN_OPTIONS, UBSAN_OPTIONS and
LSAN_OPTIONS when set), and a time limit.

A run is OK when it ends with status 0, 1 or 2 and nothing unusual on
standard error: fatal errors such as "division by zero attempted" are
ordinary AWK outcomes, and the generator only exits with 0, 1 or 2.  It is a
FINDING when standard error holds a sanitizer report ("ERROR:
AddressSanitizer", "runtime error:", "LeakSanitizer"), "internal error" or
"floating point exception" (no AWK arithmetic traps), when the process dies
by a signal or ends with any other status, or when it runs out of time.
With --compare or --compare-env every program runs a second time (with the
other binary or the extra environment) and different standard output,
status or output files are findings too; programs using time- or
machine-dependent built-ins are not compared.

Each finding is saved in FINDINGS/<program>/ (default: findings/ in the first
DIR, or build-asan/fuzz/findings) with the program, its input, arguments, data files, standard output
and error, and repro.sh, and its path is printed.  The last line is
"programs: N run, F findings"; the exit status is 1 when F > 0.

--reduce FINDING_DIR shrinks a saved finding: it deletes lines of the
program and of the input as long as the run still fails the same way, and
writes prog.min.awk and input.min beside the originals.

The outcome of a run depends only on the program, its input and the binary
(no randomness here); with --jobs > 1 the order of the report lines may
change, not the counts.
"""

import argparse
import concurrent.futures
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True      # leave no __pycache__ in the source tree
import genprog  # noqa: E402  (for the data files of hand-written programs)

PASS_ENV = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
NONDETERMINISTIC = re.compile(r"\b(rand|srand|systime|strftime)\s*\(|ENVIRON|PROCINFO|/dev/(pid|ppid|pgrpid|user)")
SYNTAX_ERROR = re.compile(r":\d+:\s*\^ ")
OUTPUT_CAP = 1 << 20


class Program:
    def __init__(self, path, data_dir):
        self.path = path
        self.name = os.path.basename(path)[:-4]
        stem = path[:-4]
        self.input = read_bytes(stem + ".in") if os.path.exists(stem + ".in") else b""
        if os.path.exists(stem + ".args"):
            with open(stem + ".args") as f:
                self.args = [line.rstrip("\n") for line in f if line != "\n"]
        else:
            self.args = ["-f", "prog.awk"]
        self.data_dir = data_dir
        self.text = read_bytes(path)


class Run:
    def __init__(self, status, stdout, stderr, files, timed_out, seconds):
        self.seconds = seconds
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.files = files
        self.timed_out = timed_out


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def data_files(data_dir):
    return sorted(os.listdir(data_dir)) if data_dir and os.path.isdir(data_dir) else []


def run_once(doro, prog, text, stdin, timeout, extra_env):
    """Runs one program in a fresh scratch directory; returns a Run."""
    scratch = tempfile.mkdtemp(prefix="doro-fuzz-")
    try:
        given = set(data_files(prog.data_dir)) | {"prog.awk"}
        for name in data_files(prog.data_dir):
            shutil.copy(os.path.join(prog.data_dir, name), scratch)
        write_bytes(os.path.join(scratch, "prog.awk"), text)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
        env.update({k: os.environ[k] for k in PASS_ENV if k in os.environ})
        env.update(extra_env)
        stdin_path = os.path.join(scratch, ".stdin")
        write_bytes(stdin_path, stdin)
        given.add(".stdin")
        started = time.monotonic()
        with open(stdin_path, "rb") as inp:
            proc = subprocess.Popen([doro] + prog.args, cwd=scratch, stdin=inp, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, env=env, start_new_session=True)
            timed_out = False
            try:
                out, err = proc.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                timed_out = True
                kill_group(proc)
                out, err = proc.communicate()
        seconds = time.monotonic() - started
        kill_group(proc)       # commands the program left running
        files = {}
        for name in sorted(os.listdir(scratch)):
            path = os.path.join(scratch, name)
            if name not in given and os.path.isfile(path):
                with open(path, "rb") as f:
                    files[name] = f.read(OUTPUT_CAP)
        return Run(proc.returncode, out, err, files, timed_out, seconds)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def kill_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def classify(run):
    """None for an ordinary outcome, else a one-line description."""
    err = run.stderr.decode("latin-1")
    if run.timed_out:
        return "timeout"
    m = re.search(r"ERROR: AddressSanitizer: ([\w-]+)", err)
    if m:
        return "asan " + m.group(1) + frame(err)
    if "LeakSanitizer" in err:
        return "leak" + frame(err)
    m = re.search(r"([\w./-]+:\d+):\d+: runtime error: ([^\n]*)", err)
    if m:
        where = os.path.basename(m.group(1))
        what = re.sub(r"0x[0-9a-f]+", "ADDR", m.group(2))[:80]
        return "ubsan " + where + ": " + what
    if "runtime error:" in err:
        return "ubsan"
    if "internal error" in err:
        return "internal error" + frame(err)
    if "floating point exception" in err:
        return "floating point exception"
    if run.status < 0:
        return "signal " + str(-run.status)
    if run.status not in (0, 1, 2):
        return "status " + str(run.status)
    return None


def frame(err):
    """' at FUNCTION file:line' for the first stack frame in doro's own code."""
    for m in re.finditer(r"#\d+ 0x[0-9a-f]+ in (\S+) (\S+)", err):
        func, where = m.group(1), m.group(2)
        if where.startswith("/") and not where.startswith("/usr/") and "sanitizer" not in where:
            return " at " + func + " " + os.path.basename(where)
    return ""


def differs(a, b):
    if a.status != b.status:
        return "status %d vs %d" % (a.status, b.status)
    if a.stdout != b.stdout:
        return "stdout"
    for name in sorted(set(a.files) | set(b.files)):
        if a.files.get(name) != b.files.get(name):
            return "file " + name
    return None


def outcome(run):
    if run.status == 1 and SYNTAX_ERROR.search(run.stderr.decode("latin-1")):
        return "syntax error"
    return "status %d" % run.status


class Options:
    pass


def check(prog, opts):
    """Runs one program (twice when comparing); returns (finding or None, runs, outcome)."""
    first = run_once(opts.doro, prog, prog.text, prog.input, opts.timeout, {})
    kind = classify(first)
    runs = [first]
    if kind is None and opts.comparing and not NONDETERMINISTIC.search(prog.text.decode("latin-1")):
        second = run_once(opts.other, prog, prog.text, prog.input, opts.timeout, opts.other_env)
        runs.append(second)
        kind = classify(second)
        if kind is not None:
            kind = "second run: " + kind
        else:
            d = differs(first, second)
            if d is not None:
                kind = "differs: " + d
    return kind, runs, outcome(first)


def save_finding(prog, kind, runs, findings_dir, opts):
    where = os.path.join(findings_dir, prog.name)
    os.makedirs(where, exist_ok=True)
    for name in data_files(prog.data_dir):
        shutil.copy(os.path.join(prog.data_dir, name), where)
    write_bytes(os.path.join(where, "prog.awk"), prog.text)
    write_bytes(os.path.join(where, "input"), prog.input)
    with open(os.path.join(where, "args"), "w") as f:
        f.write("".join(a + "\n" for a in prog.args))
    for i, run in enumerate(runs):
        suffix = "" if i == 0 else ".2"
        write_bytes(os.path.join(where, "stdout" + suffix), run.stdout)
        write_bytes(os.path.join(where, "stderr" + suffix), run.stderr)
    with open(os.path.join(where, "finding"), "w") as f:
        f.write(kind + "\n")
    second = kind.startswith("second run")
    binary = opts.other if second else opts.doro
    env = "".join(k + "=" + shlex.quote(v) + " " for k, v in sorted(opts.other_env.items())) if second else ""
    with open(os.path.join(where, "repro.sh"), "w") as f:
        f.write("#!/bin/sh\n"
                "# %s\n"
                "# Replays the run; DORO=path picks another binary.  Run it in a copy of\n"
                "# this directory: the program may write files beside it.\n"
                'cd "$(dirname "$0")" || exit 1\n'
                'exec env -i PATH="$PATH" LC_ALL=C %s"${DORO:-%s}" %s < input\n'
                % (kind, env, binary, " ".join(shlex.quote(a) for a in prog.args)))
    return where


def collect(paths, seeds):
    """Programs to run: the seeds first, then each DIR's programs in index order."""
    progs = []
    fallback_data = None
    for p in paths:
        if os.path.isdir(p) and os.path.isdir(os.path.join(p, "data")):
            fallback_data = os.path.join(p, "data")
            break
    if seeds and os.path.isdir(seeds):
        if fallback_data is None:
            fallback_data = seed_data()
        for name in sorted(os.listdir(seeds)):
            if name.endswith(".awk"):
                progs.append(Program(os.path.join(seeds, name), fallback_data))

    def index_key(name):
        m = re.match(r"prog-(\d+)-(\d+)\.awk$", name)
        return (int(m.group(1)), int(m.group(2))) if m else (0, 0, name)

    for p in paths:
        if os.path.isdir(p):
            data = os.path.join(p, "data")
            for name in sorted((n for n in os.listdir(p) if n.endswith(".awk")), key=index_key):
                progs.append(Program(os.path.join(p, name), data if os.path.isdir(data) else fallback_data))
        else:
            data = os.path.join(os.path.dirname(p), "data")
            progs.append(Program(p, data if os.path.isdir(data) else fallback_data))
    return progs


def seed_data():
    """The data files (those of seed 1) for hand-written programs run without
    a generated DIR; returns their directory (left for the system to clean)."""
    parent = tempfile.mkdtemp(prefix="doro-fuzz-data-")
    genprog.write_data(parent, 1)
    return os.path.join(parent, "data")


# ---------------------------------------------------------------------------
# Reduction
# ---------------------------------------------------------------------------


def reduce_finding(where, opts):
    """Deletes program and input lines while the same finding persists."""
    prog = Program(os.path.join(where, "prog.awk"), where)
    prog.input = read_bytes(os.path.join(where, "input"))
    with open(os.path.join(where, "args")) as f:
        prog.args = [line.rstrip("\n") for line in f]
    with open(os.path.join(where, "finding")) as f:
        want = f.read().strip()
    given = set(os.listdir(where))
    prog.data_dir = tempfile.mkdtemp(prefix="doro-fuzz-data-")
    for name in genprog.DATA_FILES:
        if name in given:
            shutil.copy(os.path.join(where, name), prog.data_dir)

    def same(text, stdin):
        p = Program.__new__(Program)
        p.__dict__.update(prog.__dict__)
        p.text, p.input = text, stdin
        kind, _, _ = check(p, opts)
        return kind is not None and signature(kind) == signature(want)

    lines = prog.text.decode("latin-1").split("\n")
    inp = prog.input.decode("latin-1").split("\n")
    if not same(prog.text, prog.input):
        print("reduce: the finding does not reproduce (%s)" % want)
        return 1
    fails = lambda ls: same("\n".join(ls).encode("latin-1"), prog.input)
    while True:
        before = len(lines)
        lines = shrink(lines, fails)
        lines = shrink_blocks(lines, fails)
        if len(lines) == before:
            break
    text = "\n".join(lines).encode("latin-1")
    inp = shrink(inp, lambda ls: same(text, "\n".join(ls).encode("latin-1")))
    write_bytes(os.path.join(where, "prog.min.awk"), text)
    write_bytes(os.path.join(where, "input.min"), "\n".join(inp).encode("latin-1"))
    shutil.rmtree(prog.data_dir, ignore_errors=True)
    print(os.path.join(where, "prog.min.awk"))
    print(text.decode("latin-1"))
    return 0


def signature(kind):
    """What must stay the same while reducing: the kind and its first words."""
    return " ".join(kind.split()[:3])


def block_end(lines, i):
    """For a line ending in "{", the index of its closing "}" line (same
    indentation, "} else {" continues the block), or None."""
    if not lines[i].rstrip().endswith("{"):
        return None
    ind = len(lines[i]) - len(lines[i].lstrip())
    for j in range(i + 1, len(lines)):
        s = lines[j]
        if s.strip() and len(s) - len(s.lstrip()) == ind and s.lstrip().startswith("}"):
            if not s.rstrip().endswith("{"):
                return j
    return None


def shrink_blocks(lines, still_fails):
    """Tries removing each braced block whole, then unwrapping it (keeping
    its body), while still_fails(remaining) holds."""
    i = 0
    while i < len(lines):
        j = block_end(lines, i)
        if j is not None:
            trial = lines[:i] + lines[j + 1:]
            if still_fails(trial):
                lines = trial
                continue
            body = [s for s in lines[i + 1:j] if not (s.lstrip().startswith("}") and s.rstrip().endswith("{"))]
            trial = lines[:i] + body + lines[j + 1:]
            if still_fails(trial):
                lines = trial
                continue
        i += 1
    return lines


def shrink(items, still_fails):
    """Removes chunks (halves, then quarters, ..., then single items) while
    still_fails(remaining) holds."""
    chunk = max(len(items) // 2, 1)
    while chunk >= 1:
        i = 0
        changed = False
        while i < len(items):
            trial = items[:i] + items[i + chunk:]
            if trial != items and still_fails(trial):
                items = trial
                changed = True
            else:
                i += chunk
        if chunk == 1 and not changed:
            break
        chunk = chunk // 2 if chunk > 1 else (1 if changed else 0)
    return items


# ---------------------------------------------------------------------------
# Main
# ---------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser(description="Runs generated AWK programs and reports crashes.")
    ap.add_argument("paths", nargs="*", help="directories written by genprog.py, or .awk files")
    ap.add_argument("--doro", default=os.environ.get("DORO") or os.path.join(TOP, "build-asan", "doro"))
    ap.add_argument("--timeout", type=float, default=10.0)
    ap.add_argument("--findings", help="where findings are saved (default: DIR/findings)")
    ap.add_argument("--stop-at-first", action="store_true")
    ap.add_argument("--compare", metavar="PROG2", help="also run each program with PROG2 and compare")
    ap.add_argument("--compare-env", metavar="VAR=VALUE", action="append", default=[],
                    help="environment of the second run (with --compare's binary, or the same one)")
    ap.add_argument("--jobs", "-j", type=int, default=1)
    ap.add_argument("--seeds", default=os.path.join(HERE, "seeds"))
    ap.add_argument("--no-seeds", action="store_true")
    ap.add_argument("--reduce", metavar="FINDING_DIR")
    ap.add_argument("--verbose", "-v", action="store_true", help="also list the commonest fatal messages")
    a = ap.parse_args()

    opts = Options()
    opts.doro = os.path.abspath(a.doro) if os.path.sep in a.doro else a.doro
    opts.timeout = a.timeout
    opts.other_binary = a.compare
    opts.other = os.path.abspath(a.compare) if a.compare else opts.doro
    opts.other_env = dict(e.split("=", 1) for e in a.compare_env)
    opts.comparing = bool(a.compare or a.compare_env)
    if not os.path.exists(opts.doro) and os.path.sep in opts.doro:
        print("run_programs: no binary at %s" % opts.doro, file=sys.stderr)
        return 2
    if a.reduce:
        return reduce_finding(a.reduce, opts)
    for p in a.paths:
        if not os.path.exists(p):
            print("run_programs: no such directory or file: %s" % p, file=sys.stderr)
            return 2
    progs = collect(a.paths, None if a.no_seeds else a.seeds)
    findings_dir = a.findings or os.path.join(
        a.paths[0] if a.paths and os.path.isdir(a.paths[0]) else os.path.join(TOP, "build-asan", "fuzz"), "findings")
    outcomes = {}
    fatals = {}
    kinds = {}
    found = 0
    ran = 0
    slowest = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(a.jobs, 1)) as pool:
        pending = {}
        it = iter(progs)
        stop = False

        def submit():
            prog = next(it, None)
            if prog is not None:
                pending[pool.submit(check, prog, opts)] = prog

        for _ in range(max(a.jobs, 1) * 2):
            submit()
        while pending:
            done, _ = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for fut in sorted(done, key=lambda f: pending[f].name):
                prog = pending.pop(fut)
                kind, runs, how = fut.result()
                ran += 1
                outcomes[how] = outcomes.get(how, 0) + 1
                slowest.append((runs[0].seconds, prog.name))
                slowest = sorted(slowest, reverse=True)[:3]
                if runs[0].status == 2:
                    m = re.search(r"fatal: ([^\n]*)", runs[0].stderr.decode("latin-1"))
                    msg = re.sub(r"[`'\"].*?[`'\"]", "'...'", m.group(1)) if m else "(exit 2, no message)"
                    fatals[msg] = fatals.get(msg, 0) + 1
                if kind is not None:
                    found += 1
                    kinds[kind] = kinds.get(kind, 0) + 1
                    where = save_finding(prog, kind, runs, findings_dir, opts)
                    print("FINDING %s: %s" % (where, kind), flush=True)
                    if a.stop_at_first:
                        stop = True
                if not stop:
                    submit()
    print("outcomes: " + ", ".join("%s %d" % (k, outcomes[k]) for k in sorted(outcomes)))
    if a.verbose:
        for msg, n in sorted(fatals.items(), key=lambda kv: (-kv[1], kv[0]))[:15]:
            print("  %5d fatal: %s" % (n, msg))
        print("slowest: " + ", ".join("%s %.2fs" % (name, s) for s, name in slowest))
    for kind, n in sorted(kinds.items(), key=lambda kv: (-kv[1], kv[0])):
        print("  %5d %s" % (n, kind))
    print("programs: %d run, %d findings" % (ran, found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
