#!/usr/bin/env python3
"""Random AWK programs for fuzzing doro: the generator.

    python3 tests/fuzz/genprog.py --seed S --count N --out DIR

For i in 0..N-1 it writes

    DIR/prog-S-i.awk    the program (5 to 60 lines, as people write them)
    DIR/prog-S-i.in     its standard input (a few dozen short lines)
    DIR/prog-S-i.args   its command line after the program name, one argument
                        a line; always contains "-f" and "prog.awk"

and, once per seed, DIR/data/ with the files the programs read by relative
name (words.txt, nums.txt, mixed.txt, one.txt, empty.txt).  run_programs.py
runs each program in a fresh directory holding a copy of data/ and of the
program as prog.awk, so every name a program uses is relative.

Determinism: program i of seed S depends only on (S, i): it has its own
random.Random seeded with the string "S:i" (string seeds are hashed with
SHA-512, independent of PYTHONHASHSEED), and the generator never iterates
a set or looks at the time or the environment.  The data files depend only
on S.  Same seed and count, same bytes.

What a program may do: read the data files, the names missing.txt and
nodir/x (which do not exist), "-", /dev/stdin and /dev/fd/0; run the fixed
commands in IN_COMMANDS, OUT_COMMANDS and SYSTEM_COMMANDS (echo, printf, cat
and sort of data files or into files in the current directory); write files
in the current directory, /dev/stdout, /dev/stderr, /dev/fd/1 and /dev/fd/2.  It uses no built-in whose
result depends on the time or the machine (rand, srand, systime, strftime,
ENVIRON, /dev/pid and the like), so two correct runs print the same bytes.

Termination.  Loops have literal bounds (or NF, or the end of a file or
command output, with the body unable to move that end); recursion carries a
depth parameter and stops at a literal limit (<= 50, a few deep ones up to
5000); calls go only from a function to functions generated before it; a
cost estimate (statements times loop bounds times callee costs) caps each
rule and function.  That bounds the time if values stay small, and values
could still blow up: `s = s s` in a loop doubles s each turn.  So every
stored value obeys a rank rule.  Each global scalar, global array, the
record ($0 and its fields) and each function gets a distinct rank.  A string
written into a variable of rank t may be built only from things of rank
below t, from "small" things (constants, numbers, loop counters, special
variables, substr(x, i, n) with a literal n <= 20), and from the variable
itself once, concatenated with small things (linear growth).  Numeric
results are always small, so any variable may feed a computation.  A
function's result has its own rank plus the ranks of its arguments; inside,
it reads only lower ranks.  Parameters stand for whatever the caller passes:
when a function stores a parameter (or a global) into a global or into an
array parameter, that flow is recorded, and every call site checks it
against the real arguments.  Doubling is allowed only where it happens once:
in BEGIN and END outside loops, and for the record at the top of a main rule
(each record starts afresh).  gsub and gensub with a replacement that can
grow the text count as doubling.  A subscript is stored into its array, so
it obeys the array's rank; and inside for (k in a), which runs once per
element, subscripts come only from a fixed set (constants, counters, the
bare key) and no function that creates elements is called, so no array can
double record after record.  Starting a command counts as 300 statements.

The programs are not checked against any oracle here: run_programs.py looks
for crashes, sanitizer reports and (with --compare) differences between two
builds.
"""

import argparse
import os
import random
import re
import sys

INF = float("inf")

# ---------------------------------------------------------------------------
# Vocabulary
# ---------------------------------------------------------------------------

DATA_FILES = ["words.txt", "nums.txt", "mixed.txt", "one.txt", "empty.txt"]
READ_FILES = ['"words.txt"', '"nums.txt"', '"mixed.txt"', '"one.txt"', '"empty.txt"',
              '"words.txt"', '"nums.txt"', '"missing.txt"', '"nodir/x"', '"-"', '"/dev/stdin"',
              '"/dev/fd/0"']
IN_COMMANDS = ['"echo a b c"', '"echo 1 2 3"', r'''"printf 'x\\ny\\n'"''', '"cat words.txt"',
               '"cat nums.txt"', '"echo"', r'''"printf '3:4:5\\n6:7\\n'"''', '"cat one.txt"']
OUT_FILES = ['"out1"', '"out2"', '"out3"']
OUT_COMMANDS = ['"cat > pout1"', '"sort > pout2"', '"cat 1>&2"']
CLOSED_OUT_COMMANDS = ['"cat"', '"sort"']        # written to stdout: closed right away
SYSTEM_COMMANDS = ['"true"', '"echo x"', '""']

WORDS = ["alpha", "beta", "gamma", "delta", "foo", "bar", "baz", "Apple", "BANANA", "x", "yy",
         "the", "end", "a.b", "c-d", "e_f", "hello", "World", "abc", "ABC", "aaa", "b", "o"]
NUMBER_WORDS = ["0", "1", "2", "3", "10", "-4", "3.5", "1e3", "0x1A", "007", ".5", "-0", "100",
                "2147483648", "1e300", "12abc", "+7", "nan", "inf", "65"]

STRINGS = ['""', '"a"', '"abc"', '"a b c"', '"x:y:z"', '"1,2,3"', '"3.0"', '" 12 "', '"-7"',
           '"1e3"', '"0x1A"', '"foo bar"', '"\\\\"', '"&"', '"\\t"', '"A"', '"hello world"',
           '"10"', '"2"', '"+5"', '".5"', '"abcabc"', '"a.b.c"', '"\\n"', '"B"', '"foo"']
NUMBERS = ["0", "1", "2", "3", "4", "5", "-1", "0.5", "1.5", "10", "100", "1e3", "3.14159", "0.1",
           "2147483648", "-2147483649", "255", "65", "7", "1e30", "1e308", "0.0001", "123456789"]

# Regexp literals; the flag says whether the regexp can match the empty string.
REGEXPS = [("/a/", False), ("/[0-9]+/", False), ("/^[a-z]+$/", False), ("/(ab|cd)/", False),
           ("/x*/", True), ("/^/", True), ("/$/", True), ("/[[:alpha:]]+/", False),
           ("/[[:digit:]]/", False), ("/\\./", False), ("/a|b|c/", False), ("/[^ ]+/", False),
           ("/ +/", False), ("/^$/", True), ("/o+/", False), ("/(a|)b/", False), ("/[A-Z]/", False),
           ("/e.*a/", False), ("/\\\\/", False), ("/&/", False), ("/[[:space:]]/", False),
           ("/a?/", True), ("/.*/", True), ("/^.?/", True), ("/(a)(b)?/", False), ("/[.:]/", False),
           ("/b+$/", False), ("/^[^a]/", False), ("/(x|y)+/", False)]
# Strings used as dynamic regexps.
DYN_REGEXPS = ['"a"', '"^[a-z]"', '"[0-9]+"', '"a|b"', '"."', '""', '"o+"', '"(b|c)"', '"$"',
               '"[[:upper:]]"', '"\\\\."', '"x*"', '"[:,]"']
BAD_REGEXPS = ['"("', '"["', '"a**"', '"[[:nope:]]"']   # rare: they end the run
# Replacements for sub/gsub/gensub: text, and whether one replacement can make the
# text longer than the match it replaces (with "&" it can double it).
REPLACEMENTS = [('"x"', False), ('""', False), ('"&"', False), ('"-"', False), ('"\\\\&"', False),
                ('"[&]"', True), ('"<&&>"', True), ('"a\\\\b"', True), ('"\\\\\\\\&"', True),
                ('"yy"', True), ('"&&"', True), ('"\\\\\\\\"', False)]
GENSUB_REPLACEMENTS = REPLACEMENTS + [('"\\\\1"', False), ('"<\\\\0>"', True), ('"\\\\2\\\\1"', True)]
SPLIT_SEPS = ['" "', '":"', '","', '""', '"[:,]"', '"a"', '/[0-9]/', '"\\t"', '"."', '"|"', '/ +/',
              '"ab"', 'FS', 'SUBSEP', '/x*/', '"^"']

# Special variables: the constants they are set to.  Every special variable
# holds a small value, so reading one is always allowed.
SPECIAL_VALUES = {
    "CONVFMT": ['"%.2f"', '"%d"', '0.5', '"%.6g"', '"%e"', '"%x"', '"%.30g"', '""', '"%c"',
                '"%5.1f"', '"abc"', '"%s"', '"%.0f"', '1'],
    "OFMT": ['"%.2f"', '"%d"', '0.5', '"%.6g"', '"%e"', '"%.30g"', '""', '"%x"', '"%5.1f"'],
    "OFS": ['"-"', '":"', '""', '"\\t"', '" "', '"<>"'],
    "ORS": ['"\\n"', '"|\\n"', '"\\n\\n"', '";"'],
    "FS": ['":"', '","', '" "', '"\\t"', '"[:,]"', '"a"', '"|"', '"."', '"[ ]"', '"ab"'],
    "SUBSEP": ['":"', '"\\034"', '""', '"--"'],
    "NR": ['1e30', '0', '-1', '5', '100', '2147483647', '1e300', '0.5'],
    "FNR": ['0', '7', '1e30', '-3'],
    "NF": ['0', '1', '2', '3', '5', '8', 'NF + 1', 'NF - 1'],
    "IGNORECASE": ['0', '1', '"a"', '""', '-1'],
    "RSTART": ['0', '5', '-1'],
    "RLENGTH": ['-1', '3', '1e30'],
    "FILENAME": ['"x"', '""'],
}
BEGIN_ONLY_SPECIALS = {
    "RS": ['""', '"\\n"', '";"', '"a"', '"[,;]"', '"\\n\\n"'],
    "FIELDWIDTHS": ['"2 3 4"', '"1 1"', '"5"'],
}
V_OPTIONS = ["NF=3", "NR=10", "CONVFMT=%.2f", "OFS=-", "OFMT=%.1f", "SUBSEP=:", "FS=:",
             "IGNORECASE=1", "NR=1e30", "NF=0", "FNR=5", "RS=", "CONVFMT=%d", "ORS=|"]
F_OPTIONS = ["-F:", "-F,", "-Ft", "-F[:,]", "-F "]

SCALAR_NAMES = ["v", "w", "x", "y", "str", "tot", "acc", "msg", "last", "buf", "val", "cur"]
ARRAY_NAMES = ["A", "B", "cnt", "seen", "arr", "list", "tab"]
FRESH_ARRAY_NAMES = ["u", "uu", "fresh"]
FRESH_SCALAR_NAMES = ["z", "none"]
TEMP_NAMES = ["t1", "t2"]
TOP_LOOP_VARS = ["i", "j"]
TOP_KEY_VARS = ["k", "k2"]
FUNC_NAMES = ["f", "g", "h", "get", "put", "cat2", "walk", "rec", "stop", "skip", "fill", "sum",
              "twice", "ident", "mk", "first", "build", "cnt_of", "clear", "copy"]
# Names outside the rank rule only ever hold small values (a count, a line,
# a number): n_subs, n_split, rc, x_num, x_s1, x_s2, x_unused, x_nothing,
# x_empty, x_op; the arrays A_conv and x_parts hold a few short keys.
PARAM_NAMES = ["p", "q", "r"]
APARAM_NAMES = ["a", "b"]
LOCAL_NAMES = ["l", "m", "tmp"]

# ---------------------------------------------------------------------------
# Values: who holds them, and where they may go
# ---------------------------------------------------------------------------


class Var:
    """A name that holds a value.

    kind: 'small' (constant-sized content: specials, loop counters, unset
    names), 'global' (global scalar, array, the record, temporaries: has a
    rank), 'local' (a function's parameter or local: has an index, the
    parameters first), 'key' (a for-in key: reading it reads `of`)."""

    def __init__(self, name, kind, rank=0.0, is_array=False, index=-1, of=None):
        self.name = name
        self.kind = kind
        self.rank = rank
        self.is_array = is_array
        self.index = index
        self.of = of
        self.introduced = True   # fresh arrays: not used before a call has passed them


class Sink:
    """Where a value is going: globals read into it must rank below `limit`,
    a function's parameters and locals below index `local_limit`, and each
    parameter or global read is recorded as a flow into every entry of
    `flow_to` (('g', rank) or ('p', index of an array parameter))."""

    def __init__(self, limit, local_limit, flow_to=()):
        self.limit = limit
        self.local_limit = local_limit
        self.flow_to = tuple(flow_to)

    def meet(self, other):
        return Sink(min(self.limit, other.limit), min(self.local_limit, other.local_limit),
                    self.flow_to + tuple(d for d in other.flow_to if d not in self.flow_to))


FREE = Sink(INF, INF)          # printed, compared or computed with: anything goes
SMALL = Sink(0.5, 0)           # only small things


class Func:
    def __init__(self, name, rank):
        self.name = name
        self.rank = rank
        self.params = []        # Vars, in order; len(params) is the number callers pass
        self.locals = []        # extra parameters used as locals
        self.flows = []         # (source, sink): ('g', rank) or ('p', index)
        self.cost = 1           # estimated statements run by one call
        self.may_next = False   # contains next/nextfile (callable from main rules only)
        self.writes_record = False
        self.closes = False
        self.depth_param = False  # params[0] is a recursion depth: pass a small literal
        self.deep = False         # recursion in the thousands: call once, outside loops
        self.stops = False        # ends the run or the record (exit, next, nextfile)
        self.inserts = False      # may create array elements with computed subscripts
        self.text = ""

    @property
    def nparams(self):
        return len(self.params)

    def add_flow(self, src, dst):
        if src != dst and (src, dst) not in self.flows:
            self.flows.append((src, dst))


class Ctx:
    """Where code is being generated."""

    def __init__(self, func=None, rule=None):
        self.func = func
        self.rule = rule             # 'BEGIN', 'main', 'END' or None inside a function
        self.loops = 0               # enclosing loops (break and continue allowed)
        self.loopvars = []           # numeric loop counters in scope
        self.keys = []               # for-in key Vars in scope
        self.mult = 1                # times this point runs per rule run / call
        self.record_frozen = False   # a loop bounded by NF: no record changes inside
        self.no_close = False        # a getline loop: closing would restart it
        self.depth = 0               # statement nesting

    def nested(self, **changes):
        c = Ctx(self.func, self.rule)
        c.__dict__.update(self.__dict__)
        c.loopvars = list(self.loopvars)
        c.keys = list(self.keys)
        c.depth = self.depth + 1
        c.__dict__.update(changes)
        return c

    @property
    def once(self):
        """Runs once per program: doubling a value here is harmless."""
        return self.func is None and self.rule in ("BEGIN", "END") and self.loops == 0

    @property
    def record_once(self):
        """Runs once per record (or once): the record may double here."""
        return self.func is None and self.loops == 0

    @property
    def next_ok(self):
        return self.rule == "main" or (self.func is not None and self.func.may_next)


def indent(lines, by="    "):
    return [by + line for line in lines]


def paren(text):
    """Wraps `text` in parentheses unless it is a primary: a name, a
    non-negative number, a string, a field $name or $digits, a call or an
    element (name followed by one bracketed group), or already parenthesised."""
    t = text
    if re.fullmatch(r"[A-Za-z_][A-Za-z_0-9]*|[0-9][0-9.e]*|\$[A-Za-z_0-9]+", t):
        return t
    if t.startswith('"') and closing(t, 0) == len(t) - 1:
        return t
    if t.startswith("(") and closing(t, 0) == len(t) - 1:
        return t
    m = re.match(r"[A-Za-z_][A-Za-z_0-9]*[(\[]", t)
    if m and closing(t, m.end() - 1) == len(t) - 1:
        return t
    return "(" + t + ")"


def closing(t, at):
    """Index of the character closing the group (or string) opened at t[at]."""
    if t[at] == '"':
        i = at + 1
        while i < len(t):
            if t[i] == "\\":
                i += 2
                continue
            if t[i] == '"':
                return i
            i += 1
        return -1
    depth = 0
    i = at
    while i < len(t):
        c = t[i]
        if c == '"':
            i = closing(t, i)
            if i < 0:
                return -1
        elif c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return -1


# ---------------------------------------------------------------------------
# The program generator
# ---------------------------------------------------------------------------

RULE_BUDGET = 1500      # estimated statements per main-rule run
ONCE_BUDGET = 40000     # per BEGIN or END
FUNC_BUDGET = 1500      # per call of a function
SPAWN_COST = 300        # a command started (system, a pipe opened again after close):
                        # about 3 ms under the sanitizers, against about 10 us a statement


class Budget(Exception):
    """Raised when a program would cost too much: the caller drops the piece."""


class ProgramGen:
    def __init__(self, rng):
        self.r = rng
        self.funcs = []
        self.cost = 0             # cost of the rule or function being generated
        self.budget = RULE_BUDGET

    # -- random helpers -----------------------------------------------------

    def chance(self, p):
        return self.r.random() < p

    def pick(self, seq):
        return self.r.choice(seq)

    def wpick(self, pairs):
        total = sum(w for w, _ in pairs)
        x = self.r.random() * total
        for w, v in pairs:
            x -= w
            if x < 0:
                return v
        return pairs[-1][1]

    def charge(self, ctx, n=1):
        self.cost += ctx.mult * n
        if self.cost > self.budget:
            raise Budget()

    # -- set-up -------------------------------------------------------------

    def setup(self):
        r = self.r
        self.scalars = [Var(n, "global") for n in r.sample(SCALAR_NAMES, r.randint(3, 5))]
        self.arrays = [Var(n, "global", is_array=True) for n in r.sample(ARRAY_NAMES, r.randint(2, 4))]
        self.fresh = [Var(n, "global", is_array=True) for n in r.sample(FRESH_ARRAY_NAMES, r.randint(1, 2))]
        for v in self.fresh:
            v.introduced = False
        self.record = Var("$0", "global")
        nfunc = self.wpick([(1, 0), (2, 1), (3, 2), (3, 3), (2, 4), (1, 5)])
        names = r.sample(FUNC_NAMES, nfunc)
        entities = self.scalars + self.arrays + self.fresh + [self.record] + names
        r.shuffle(entities)
        for rank, e in enumerate(entities, 1):
            if isinstance(e, str):
                self.funcs.append(Func(e, rank))
            else:
                e.rank = rank
        top = len(entities) + 1
        self.temps = [Var(n, "global", rank=top + i) for i, n in enumerate(TEMP_NAMES)]
        self.fresh_scalars = [Var(n, "small") for n in FRESH_SCALAR_NAMES]
        self.specials = [Var(n, "small") for n in SPECIAL_VALUES]
        self.funcs.sort(key=lambda f: f.rank)
        self.fn_set = self.chance(0.4)      # fn holds a file name, set first in BEGIN

    # -- reading ----------------------------------------------------------------

    def can_read(self, ctx, var, sink):
        if var.kind == "small":
            return True
        if var.kind == "key":
            return self.can_read(ctx, var.of, sink)
        if var.kind == "global":
            return var.rank < sink.limit and (var.introduced or not var.is_array)
        return var.index < sink.local_limit    # local

    def note_read(self, ctx, var, sink):
        """Records the flows a read implies inside a function."""
        F = ctx.func
        if F is None:
            return
        if var.kind == "key":
            self.note_read(ctx, var.of, sink)
        elif var.kind == "global":
            for d in sink.flow_to:
                if d[0] == "p":
                    F.add_flow(("g", var.rank), d)
        elif var.kind == "local" and var.index < F.nparams:
            for d in sink.flow_to:
                F.add_flow(("p", var.index), d)

    def write_sink(self, ctx, var, self_ok=False):
        """What may be stored into `var` from here."""
        F = ctx.func
        if var.kind == "global":
            lim = var.rank + (0.5 if self_ok else 0)
            if F is None:
                return Sink(lim, 0)
            return Sink(lim, F.nparams, [("g", var.rank)])
        if var.kind == "local":
            if var.is_array and var.index < F.nparams:
                return Sink(F.rank, F.nparams, [("p", var.index)])
            return Sink(F.rank, var.index + (0.5 if self_ok else 0))
        return SMALL

    def scalar_vars(self, ctx):
        """Scalar variables visible here (not loop counters)."""
        out = list(self.scalars) + list(self.temps)
        if ctx.func is not None:
            out += [v for v in ctx.func.params + ctx.func.locals
                    if not v.is_array and v.kind == "local"]
        return out

    def array_vars(self, ctx, introduced_only=True):
        out = list(self.arrays) + [v for v in self.fresh if v.introduced or not introduced_only]
        if ctx.func is not None:
            out += [v for v in ctx.func.params + ctx.func.locals if v.is_array]
        return out

    # -- expressions: leaves --------------------------------------------------

    def const(self):
        if self.chance(0.5):
            return self.pick(STRINGS)
        return self.pick(NUMBERS)

    def number(self):
        n = self.pick(NUMBERS)
        return "(" + n + ")" if n.startswith("-") else n

    def leaf(self, ctx, sink):
        choices = [(4, "const"), (4, "var"), (3, "field"), (2, "elem"), (1, "special"), (1, "loop")]
        for _ in range(6):
            kind = self.wpick(choices)
            text = getattr(self, "leaf_" + kind)(ctx, sink)
            if text is not None:
                return text
        return self.const()

    def leaf_const(self, ctx, sink):
        return self.const()

    def leaf_var(self, ctx, sink):
        cands = [v for v in self.scalar_vars(ctx) + ctx.keys + self.fresh_scalars
                 if self.can_read(ctx, v, sink)]
        if not cands:
            return None
        v = self.pick(cands)
        self.note_read(ctx, v, sink)
        return v.name

    def leaf_special(self, ctx, sink):
        return self.pick(["NR", "NF", "FNR", "FILENAME", "CONVFMT", "OFS", "SUBSEP", "RSTART",
                          "RLENGTH", "FS", "IGNORECASE", "OFMT", "ORS", "RT", "ARGC", "ARGV[1]",
                          "ERRNO"] + (["fn"] if self.fn_set else []))

    def leaf_loop(self, ctx, sink):
        return self.pick(ctx.loopvars) if ctx.loopvars else None

    def leaf_field(self, ctx, sink):
        if not self.can_read(ctx, self.record, sink):
            return None
        self.note_read(ctx, self.record, sink)
        return self.field_ref(ctx, write=False)

    def dyn_regexp(self):
        return self.pick(BAD_REGEXPS) if self.chance(0.03) else self.pick(DYN_REGEXPS)

    def field_ref(self, ctx, write):
        """$n for a field number that is cheap to create when written."""
        opts = ["$0", "$1", "$2", "$3", "$NF", "$(NF + 1)", "$5", "$(NF + 3)", "$10",
                "$(NF - 1)" if self.chance(0.2) else "$(NF > 1 ? NF - 1 : 1)"]
        if ctx.loopvars:
            lv = self.pick(ctx.loopvars)
            opts += ["$" + lv, "$(" + lv + " + 1)"]
        if not write:
            opts += ["$(length($1) % 4)", '$"2"', "$(NR % 3)", "$(1e10)", "$(-1)" if self.chance(0.05) else "$1",
                     self.pick(["$(log(-1))", "$(-log(0))", "$(2^31)", "$(2^63)", "$(0.999)", '$"x"']),
                     "$(" + self.pick(["NR", "FNR", "RSTART", "2.7"]) + ")"]
        return self.pick(opts)

    def leaf_elem(self, ctx, sink):
        cands = [a for a in self.array_vars(ctx) if self.can_read(ctx, a, sink)]
        if not cands:
            return None
        a = self.pick(cands)
        self.note_read(ctx, a, sink)
        return self.elem_ref(ctx, a)

    def elem_ref(self, ctx, a, simple=False):
        return a.name + "[" + self.subscript(ctx, a, simple) + "]"

    def subscript(self, ctx, a, simple=False, part=False):
        """A subscript of array `a`: reading a[s] creates s, so s obeys a's sink.
        `simple`: no side effects (the text may be repeated).  Inside a for-in
        loop (which runs once per element) a subscript may only come from a
        fixed set (constants, counters, the bare key): computed ones could add
        an element per element, doubling arrays record after record."""
        keys = [k for k in ctx.keys if k.of is a and not part]
        opts = [(3, "const"), (2, "loop"), (2, "key"), (1, "multi"), (2, "expr"), (1, "special")]
        if simple:
            opts = [(3, "const"), (2, "loop"), (3, "key")]
        if ctx.keys or part:
            opts = [(3, "const"), (2, "loop"), (3, "key"), (1, "special")] + ([(1, "multi")] if not part else [])
        for _ in range(6):
            kind = self.wpick(opts)
            if kind == "const":
                return self.pick(['"x"', '1', '2', '"a"', '0', '""', '3', '"1"', '-1', '1.0', '"k"'])
            if kind == "loop" and ctx.loopvars:
                return self.pick(ctx.loopvars)
            if kind == "key" and keys:
                return self.pick(keys).name
            if kind == "multi":
                parts = [self.subscript(ctx, a, True, part=True) for _ in range(self.r.randint(2, 3))]
                if not ctx.keys:
                    self.note_insert(ctx)
                return ", ".join(parts)
            if kind == "special":
                return self.pick(["NR", "NF", "CONVFMT", "SUBSEP", "FNR", "OFS"])
            if kind == "expr":
                self.note_insert(ctx)
                return self.expr(ctx, self.write_sink(ctx, a), 1)
        return "1"

    # -- expressions: the general case ------------------------------------------

    def expr(self, ctx, sink, depth):
        """An expression whose value may be stored under `sink`."""
        if depth <= 0:
            return self.leaf(ctx, sink)
        kinds = [(6, self.leaf), (4, self.e_concat), (4, self.e_arith), (3, self.e_compare),
                 (4, self.e_call), (3, self.e_strfunc), (2, self.e_numfunc), (2, self.e_assign),
                 (1, self.e_ternary), (1, self.e_logic), (1, self.e_match), (1, self.e_in),
                 (1, self.e_incdec), (1, self.e_getline), (2, self.e_special_assign),
                 (1, self.e_subgsub), (1, self.e_split), (1, self.e_sprintf), (1, self.e_misc)]
        for _ in range(8):
            fn = self.wpick(kinds)
            text = fn(ctx, sink) if fn == self.leaf else fn(ctx, sink, depth - 1)
            if text is not None:
                return text
        return self.leaf(ctx, sink)

    def num(self, ctx, depth):
        """A numeric-valued expression (its value is always small)."""
        fn = self.wpick([(3, self.e_arith), (2, self.e_compare), (1, self.e_numfunc),
                         (1, self.e_logic), (1, self.e_match), (1, self.e_in)])
        text = fn(ctx, FREE, max(depth - 1, 0))
        return text if text is not None else self.number()

    def e_concat(self, ctx, sink, depth):
        parts = [paren(self.expr(ctx, sink, depth)) for _ in range(self.r.randint(2, 3))]
        if self.chance(0.3):
            parts.insert(1, self.pick(['" "', '":"', '"-"', 'OFS', 'SUBSEP']))
        return " ".join(parts)

    def e_arith(self, ctx, sink, depth):
        a = paren(self.expr(ctx, FREE, depth))
        b = paren(self.expr(ctx, FREE, depth))
        op = self.pick(["+", "-", "*", "/", "%", "^", "+", "*", "-"])
        if op in "/%":
            nonzero = "(" + b + " + 0 == 0 ? 1 : " + b + ")"     # "abc" == 0 compares strings
            b = self.pick(["2", "3", "7", "0.5", nonzero, nonzero, b if self.chance(0.3) else "10", "-4"])
            if b == "-4":
                b = "(-4)"
        if op == "^":
            b = self.pick(["2", "0.5", "3", "(-1)", "0", "10"])
        if self.chance(0.1):
            return "-" + a
        return a + " " + op + " " + b

    def e_compare(self, ctx, sink, depth):
        a = paren(self.expr(ctx, FREE, depth))
        b = paren(self.expr(ctx, FREE, depth))
        return "(" + a + " " + self.pick(["<", "<=", "==", "!=", ">", ">="]) + " " + b + ")"

    def e_logic(self, ctx, sink, depth):
        a = paren(self.expr(ctx, FREE, depth))
        b = paren(self.expr(ctx, FREE, depth))
        return self.pick(["(" + a + " && " + b + ")", "(" + a + " || " + b + ")", "(!" + a + ")"])

    def e_ternary(self, ctx, sink, depth):
        c = paren(self.expr(ctx, FREE, depth))
        return "(" + c + " ? " + paren(self.expr(ctx, sink, depth)) + " : " + paren(self.expr(ctx, sink, depth)) + ")"

    def e_match(self, ctx, sink, depth):
        a = paren(self.expr(ctx, FREE, depth))
        op = self.pick(["~", "!~"])
        if self.chance(0.5):
            re = self.pick(REGEXPS)[0]
        else:
            re = paren(self.pick([self.dyn_regexp(), self.expr(ctx, FREE, depth),
                                  '"^" ' + paren(self.expr(ctx, FREE, depth))]))
        return "(" + a + " " + op + " " + re + ")"

    def e_in(self, ctx, sink, depth):
        arrs = self.array_vars(ctx)
        a = self.pick(arrs)
        if self.chance(0.3):
            return "((" + paren(self.expr(ctx, FREE, depth)) + ", " + paren(self.expr(ctx, FREE, depth)) + ") in " + a.name + ")"
        return "(" + paren(self.expr(ctx, FREE, depth)) + " in " + a.name + ")"

    def e_numfunc(self, ctx, sink, depth):
        x = self.expr(ctx, FREE, depth)
        fn = self.pick(["length", "int", "sqrt", "exp", "log", "sin", "cos", "atan2", "index",
                        "length", "match", "index", "int", "length0"])
        if fn == "length0":
            return "length()"
        if fn == "atan2":
            return "atan2(" + x + ", " + self.expr(ctx, FREE, depth) + ")"
        if fn == "index":
            return "index(" + x + ", " + self.pick([self.pick(STRINGS), self.expr(ctx, FREE, depth)]) + ")"
        if fn == "match":
            re = self.pick([self.pick(REGEXPS)[0], self.dyn_regexp()])
            return "match(" + x + ", " + re + ")"
        if fn == "exp":
            x = self.pick([x, "1", "1000", "-1000", "0.5"])
        return fn + "(" + x + ")"

    def e_strfunc(self, ctx, sink, depth):
        fn = self.pick(["substr", "substr", "substrn", "tolower", "toupper", "gensub", "substrn"])
        if fn == "substrn":
            # at most n characters, whatever x holds
            x = self.expr(ctx, FREE, depth)
            return "substr(" + x + ", " + self.pick(["1", "2", "0", "-1", "1.5", '"x"', "NR", "log(-1)", "-log(0)"]) + ", " + self.pick(["1", "3", "5", "10", "20", "0", "-2", "2.5", "log(-1)"]) + ")"
        if fn == "substr":
            x = self.expr(ctx, sink, depth)
            return "substr(" + x + ", " + self.pick(["2", "0", "-1", "1e30", "-1e30", "NF", "3", "1.5", "log(-1)", "-log(0)", "2^53"]) + ")"
        if fn == "gensub":
            # gensub may multiply the length of its target: that is a plain
            # read under the rank rule (the result goes elsewhere)
            re = self.pick([self.pick(REGEXPS)[0], self.dyn_regexp()])
            repl = self.pick(GENSUB_REPLACEMENTS)[0]
            how = self.pick(['"g"', '"G"', '1', '2', '"2"', '0', '"x"', '-1'])
            if self.chance(0.3):
                if not self.can_read(ctx, self.record, sink):
                    return None
                self.note_read(ctx, self.record, sink)
                return "gensub(" + re + ", " + repl + ", " + how + ")"
            return "gensub(" + re + ", " + repl + ", " + how + ", " + self.expr(ctx, sink, depth) + ")"
        return fn + "(" + self.expr(ctx, sink, depth) + ")"

    def e_sprintf(self, ctx, sink, depth):
        fmt, kinds = self.format_string()
        args = [self.format_arg(ctx, sink, k, depth) for k in kinds]
        return "sprintf(" + ", ".join([fmt] + args) + ")"

    def format_string(self):
        pieces = []
        kinds = []
        for _ in range(self.r.randint(1, 3)):
            if self.chance(0.4):
                pieces.append(self.pick(["x=", " ", ":", "[", "]", "-", "ab"]))
            d, k = self.pick([("%d", "num"), ("%i", "num"), ("%5d", "num"), ("%-5d", "num"),
                              ("%05d", "num"), ("%+d", "num"), ("% d", "num"), ("%x", "num"),
                              ("%X", "num"), ("%o", "num"), ("%u", "num"), ("%c", "any"),
                              ("%e", "num"), ("%.3e", "num"), ("%E", "num"), ("%f", "num"),
                              ("%.2f", "num"), ("%10.4f", "num"), ("%g", "num"), ("%G", "num"),
                              ("%.10g", "num"), ("%s", "str"), ("%10s", "str"), ("%-10s", "str"),
                              ("%.3s", "str"), ("%%", None), ("%*d", "star"), ("%.*s", "starstr"),
                              ("%#x", "num"), ("%#o", "num"), ("%s", "str"), ("%s", "str"),
                              ("%-*s", "starstr"), ("%.0e", "num"), ("%5%", None)])
            pieces.append(d)
            if k == "star":
                kinds += ["width", "num"]
            elif k == "starstr":
                kinds += ["width", "str"]
            elif k is not None:
                kinds.append(k)
        if self.chance(0.7):
            pieces.append("\\n")
        return '"' + "".join(pieces) + '"', kinds

    def format_arg(self, ctx, sink, kind, depth):
        if kind == "width":
            return self.pick(["5", "0", "-3", "12", "2", "NF"])
        if kind == "num":
            return self.expr(ctx, FREE, depth) if self.chance(0.6) else self.number()
        return paren(self.expr(ctx, sink, depth))

    def e_misc(self, ctx, sink, depth):
        if ctx.no_close:
            return "fflush()"
        if ctx.func is not None:
            ctx.func.closes = True
        self.charge(ctx, SPAWN_COST)
        return self.pick([
            "close(" + self.pick(READ_FILES + IN_COMMANDS + OUT_FILES) + ")",
            "system(" + self.pick(SYSTEM_COMMANDS) + ")",
            "fflush()", "fflush(" + self.pick(OUT_FILES + ['"/dev/stdout"', '""']) + ")",
            "length", "length(" + self.expr(ctx, FREE, depth) + ")",
        ])

    # -- expressions with side effects ------------------------------------------

    def target(self, ctx, numeric=False):
        """Picks a place to store into: (text, Var, simple) or None.  `simple`:
        the text has no side effects and may be written twice."""
        kinds = [(5, "scalar"), (3, "elem"), (2, "field"), (1, "record")]
        if numeric:
            kinds.append((2, "special"))
        for _ in range(6):
            kind = self.wpick(kinds)
            if kind == "scalar":
                v = self.pick(self.scalar_vars(ctx))
                return v.name, v, True
            if kind == "elem":
                arrs = self.array_vars(ctx)
                a = self.pick(arrs)
                simple = self.chance(0.7)
                return self.elem_ref(ctx, a, simple), a, simple
            if ctx.record_frozen:
                continue
            if kind == "field":
                self.note_record_write(ctx)
                return self.field_ref(ctx, write=True), self.record, True
            if kind == "record":
                self.note_record_write(ctx)
                return "$0", self.record, True
            if kind == "special":
                name = self.pick(["NR", "FNR", "RSTART", "RLENGTH", "NF"])
                if name == "NF":
                    if ctx.record_frozen:
                        continue
                    self.note_record_write(ctx)
                return name, Var(name, "small"), True
        return None

    def note_insert(self, ctx):
        if ctx.func is not None:
            ctx.func.inserts = True

    def note_record_write(self, ctx):
        if ctx.func is not None:
            ctx.func.writes_record = True

    def e_assign(self, ctx, sink, depth):
        t = self.target(ctx)
        if t is None:
            return None
        text, var, _ = t
        # the value goes both into var and to whoever uses this expression
        rhs = self.expr(ctx, self.write_sink(ctx, var, self.self_ok(ctx, var)).meet(sink), depth)
        return "(" + text + " = " + rhs + ")"

    def self_ok(self, ctx, var):
        if var is self.record:
            return ctx.record_once
        return ctx.once and var.kind == "global"

    def e_special_assign(self, ctx, sink, depth):
        """Assignments to special variables in the middle of expressions."""
        name = self.pick(list(SPECIAL_VALUES))
        if name == "NF":
            if ctx.record_frozen:
                return None
            self.note_record_write(ctx)
        return "(" + name + " = " + self.pick(SPECIAL_VALUES[name]) + ")"

    def e_incdec(self, ctx, sink, depth):
        t = self.target(ctx, numeric=True)
        if t is None:
            return None
        text = t[0]
        forms = ["{}++", "{}--", "++{}", "--{}", "({} += {})", "({} -= {})", "({} *= {})",
                 "({} /= 2)", "({} %= 3)", "({} ^= 2)"]
        if text == "NF":
            forms = ["{}++", "{}--", "({} -= 1)"]   # NF may only creep: it is the record's size
        form = self.pick(forms)
        if "/=" in form and text.startswith("$(") and self.chance(0.9):
            form = "({} *= 2)"
        if form.count("{}") == 2:
            return form.format(text, self.number())
        return form.format(text)

    def e_getline(self, ctx, sink, depth):
        return "(" + self.getline_form(ctx, as_expr=True) + ")"

    def getline_form(self, ctx, as_expr=False):
        """One of the getline forms; the values read are small (a line)."""
        var = ""
        if self.chance(0.6):
            cands = self.scalar_vars(ctx)
            var = " " + self.pick(cands).name
            if self.chance(0.25):
                t = self.target(ctx)     # an element or a field: a line is small anywhere
                if t is not None:
                    var = " " + t[0]
        if not var and ctx.record_frozen:
            return "getline x_unused < " + self.pick(READ_FILES)
        if not var:
            self.note_record_write(ctx)
        form = self.wpick([(2, "plain"), (4, "file"), (3, "cmd")])
        if form == "plain":
            if ctx.rule == "END" and self.chance(0.5):
                form = "file"
            else:
                return "getline" + var
        if form == "file":
            f = self.pick(READ_FILES + (["fn"] if self.fn_set else []) + ['("nu" "ms.txt")'])
            return "getline" + var + " < " + f
        return self.pick(IN_COMMANDS) + " | getline" + var

    def e_subgsub(self, ctx, sink, depth):
        return self.subgsub(ctx)

    def subgsub(self, ctx):
        fn = self.pick(["sub", "gsub", "gsub"])
        re, empty = self.pick(REGEXPS) if self.chance(0.8) else (self.dyn_regexp(), True)
        repl, grows = self.pick(REPLACEMENTS)
        if fn == "gsub" and empty and repl not in ('"&"', '""'):
            grows = True
        if fn == "sub" and "&" not in repl:
            grows = False         # one match replaced by constant text: linear
        if self.chance(0.35):
            if ctx.record_frozen or (grows and not ctx.record_once):
                return None
            self.note_record_write(ctx)
            return fn + "(" + re + ", " + repl + ")"
        t = self.target(ctx)
        if t is None:
            return None
        text, var, _ = t
        if var is self.record and ctx.record_frozen:
            return None
        if grows:
            ok = (var is self.record and ctx.record_once) or \
                 (var.kind == "global" and ctx.once and not var.is_array) or \
                 (var.kind == "local" and ctx.loops == 0 and not (var.is_array and var.index < ctx.func.nparams))
            if not ok:
                return None
        return fn + "(" + re + ", " + repl + ", " + text + ")"

    def e_split(self, ctx, sink, depth):
        return self.split_call(ctx, depth)

    def split_call(self, ctx, depth, arr=None):
        a = arr or self.pick(self.array_vars(ctx))
        sep = self.pick(SPLIT_SEPS)
        src_sink = self.write_sink(ctx, a)
        if sep == '""':
            src_sink = SMALL   # one element per character: keep the source short
        src = self.expr(ctx, src_sink, depth)
        if self.chance(0.3):
            return "split(" + src + ", " + a.name + ")"
        return "split(" + src + ", " + a.name + ", " + sep + ")"

    # -- calls ---------------------------------------------------------------

    def callable_funcs(self, ctx):
        H = ctx.func
        out = []
        for F in self.funcs:
            if not F.text:
                continue          # not generated yet (a later rank)
            if H is not None and F.rank >= H.rank:
                continue
            if F.may_next and not ctx.next_ok:
                continue
            if F.writes_record and ctx.record_frozen:
                continue
            if F.closes and ctx.no_close:
                continue
            if F.deep and not ctx.once:
                continue
            if F.inserts and ctx.keys:
                continue
            out.append(F)
        return out

    def e_call(self, ctx, sink, depth):
        cands = self.callable_funcs(ctx)
        if not cands:
            return None
        return self.call(ctx, self.pick(cands), sink, depth)

    def call(self, ctx, F, sink, depth, first=None):
        """F(args) whose value goes to `sink`, or None if no arguments fit.
        `first`, if given, makes the first scalar argument: it is called with
        that argument's sink and returns its text (or None)."""
        H = ctx.func
        if F.rank >= sink.limit:
            return None
        arr_idx = [p.index for p in F.params if p.is_array]
        for _attempt in range(6):
            pending = []          # flows to record in H once the call is settled
            ok = True
            chosen = {}
            for j in arr_idx:
                cands = [a for a in self.array_vars(ctx, introduced_only=False)
                         if not (a.kind == "local" and a.index >= H.nparams)]   # no local arrays
                chosen[j] = self.pick(cands)

            def resolve(desc):
                if desc[0] == "g":
                    return desc
                p = F.params[desc[1]]
                if p.is_array:
                    a = chosen[desc[1]]
                    return ("g", a.rank) if a.kind == "global" else ("p", a.index)
                return None       # a scalar parameter: handled through its sink

            def check(src, dst):
                if src[0] == "g" and dst[0] == "g":
                    return src[1] < dst[1]
                pending.append((src, dst))
                return True

            for src, dst in F.flows:
                s, d = resolve(src), resolve(dst)
                if s is None or d is None:
                    continue
                if not check(s, d):
                    ok = False
                    break
            # the array arguments feed the result
            for j in arr_idx:
                a = chosen[j]
                if not self.can_read(ctx, a, sink) and a.introduced:
                    ok = False
                if a.kind == "global" and not a.introduced and a.rank >= sink.limit:
                    ok = False
            if ok:
                break
        else:
            return None
        for s, d in pending:
            H.add_flow(s, d)
        for j in arr_idx:
            self.note_read(ctx, chosen[j], sink)
            chosen[j].introduced = True
        for d in sink.flow_to:
            if d[0] == "p":
                H.add_flow(("g", F.rank), d)
        args = []
        for p in F.params:
            if p.is_array:
                args.append(chosen[p.index].name)
                continue
            if p.index == 0 and F.depth_param:
                args.append(self.pick(["0", "1", "0", "2"]))
                continue
            s = sink if sink.flow_to or sink.limit < INF else FREE
            for src, dst in F.flows:
                if src == ("p", p.index):
                    d = resolve(dst)
                    if d[0] == "g":
                        s = s.meet(Sink(d[1], H.nparams if H else 0, [d]))
                    else:
                        s = s.meet(Sink(H.rank, H.nparams, [d]))
            if first is not None:
                text = first(s)
                if text is None:
                    return None
                args.append(text)
                first = None
            elif self.chance(0.1):
                args.append(self.pick(self.fresh_scalars).name)      # an unset variable
            else:
                args.append(self.expr(ctx, s, depth))
        if first is not None:
            return None           # no scalar parameter to put it in
        if len(args) > 0 and self.chance(0.1) and not F.params[-1].is_array and not (F.depth_param and len(args) == 1):
            args.pop()            # fewer arguments than parameters
        self.charge(ctx, F.cost)
        if F.inserts:
            self.note_insert(ctx)
        return F.name + "(" + ", ".join(args) + ")"

    # -- statements --------------------------------------------------------------

    def stmts(self, ctx, n):
        out = []
        for _ in range(n):
            try:
                out += self.stmt(ctx)
            except Budget:
                break
        return out

    def stmt(self, ctx):
        self.charge(ctx)
        kinds = [(6, self.s_assign), (5, self.s_print), (3, self.s_if), (2, self.s_for),
                 (1, self.s_while), (2, self.s_forin), (2, self.s_delete), (3, self.s_getline),
                 (3, self.s_call), (2, self.s_subgsub), (2, self.s_split), (1, self.s_flow),
                 (1, self.s_close), (4, self.s_idiom), (2, self.s_selfgrow), (1, self.s_special),
                 (1, self.s_printf), (1, self.s_getline_loop), (1, self.s_temp), (1, self.s_match)]
        if ctx.depth > 3 or ctx.loops >= 2:
            kinds = [k for k in kinds if k[1] not in (self.s_for, self.s_while, self.s_forin, self.s_getline_loop, self.s_if)]
        for _ in range(10):
            fn = self.wpick(kinds)
            lines = fn(ctx)
            if lines:
                return lines
        return ["x_nothing = 1"]

    def block(self, ctx, n):
        lines = self.stmts(ctx, n)
        return lines or ["x_empty++"]

    def s_assign(self, ctx):
        t = self.target(ctx)
        if t is None:
            return None
        text, var, _ = t
        rhs = self.expr(ctx, self.write_sink(ctx, var, self.self_ok(ctx, var)), self.r.randint(1, 3))
        op = "="
        if self.chance(0.15):
            op = self.pick(["+=", "-=", "*=", "/=", "%=", "^="])
            rhs = self.num(ctx, 2)
            if op in ("/=", "%="):
                rhs = self.pick(["2", "3", "0.5", "7"])
            if op == "/=" and text.startswith("$(") and self.chance(0.9):
                op = "*="          # the parser takes "$(e) /=" as the start of a regexp
        return [text + " " + op + " " + rhs]

    def s_selfgrow(self, ctx):
        """t = t small: linear growth, allowed anywhere."""
        t = self.target(ctx)
        if t is None or not t[2]:
            return None
        text, var, _ = t
        if var.is_array and var.kind == "local" and var.index < ctx.func.nparams:
            extra = self.expr(ctx, SMALL, 1)
        elif ctx.record_once and ctx.rule == "main" or ctx.once or var.kind == "local":
            # lower ranks may be added once per record: polynomial growth
            extra = self.expr(ctx, self.write_sink(ctx, var), 1)
        else:
            extra = self.expr(ctx, SMALL, 1)
        sep = self.pick(["", '" "', '","', "OFS", "SUBSEP", '"\\n"'])
        parts = [text, sep, paren(extra)] if self.chance(0.7) else [paren(extra), sep, text]
        return [text + " = " + " ".join(p for p in parts if p)]

    def s_print(self, ctx):
        n = self.wpick([(1, 0), (4, 1), (3, 2), (1, 3)])
        args = [paren(self.expr(ctx, FREE, self.r.randint(1, 3))) for _ in range(n)]
        line = "print" + (" " + ", ".join(args) if args else "")
        if n >= 2 and self.chance(0.1):
            line = "print (" + ", ".join(args) + ")"
        return self.redirect(ctx, line)

    def s_printf(self, ctx):
        fmt, kinds = self.format_string()
        args = [self.format_arg(ctx, FREE, k, 2) for k in kinds]
        if self.chance(0.2):
            line = "printf(" + ", ".join([fmt] + args) + ")"
        else:
            line = "printf " + ", ".join([fmt] + args)
        return self.redirect(ctx, line)

    def redirect(self, ctx, line):
        kind = self.wpick([(10, None), (2, ">"), (2, ">>"), (1, "|"), (1, "|closed"), (1, "dev")])
        if kind is None:
            return [line]
        if kind in (">", ">>"):
            return [line + " " + kind + " " + self.pick(OUT_FILES)]
        if kind == "dev":
            return [line + " > " + self.pick(['"/dev/stderr"', '"/dev/stdout"', '"/dev/fd/1"', '"/dev/fd/2"'])]
        if kind == "|":
            return [line + " | " + self.pick(OUT_COMMANDS)]
        cmd = self.pick(CLOSED_OUT_COMMANDS)
        if ctx.no_close:
            return [line]
        self.charge(ctx, SPAWN_COST)
        return [line + " | " + cmd, "close(" + cmd + ")"]

    def s_if(self, ctx):
        c = self.expr(ctx, FREE, 2)
        inner = ctx.nested()
        lines = ["if (" + c + ") {"] + indent(self.block(inner, self.r.randint(1, 3)))
        if self.chance(0.4):
            lines += ["} else {"] + indent(self.block(inner, self.r.randint(1, 2)))
        return lines + ["}"]

    def loopvar(self, ctx):
        if ctx.func is None:
            return TOP_LOOP_VARS[ctx.loops] if ctx.loops < len(TOP_LOOP_VARS) else None
        names = ["i", "j"]
        if ctx.loops >= len(names):
            return None
        name = names[ctx.loops]
        F = ctx.func
        if not any(v.name == name for v in F.locals):
            F.locals.append(Var(name, "small"))
        return name

    def s_for(self, ctx):
        lv = self.loopvar(ctx)
        if lv is None:
            return None
        form = self.wpick([(4, "count"), (2, "nf"), (1, "down"), (1, "forever")])
        if form == "nf" and ctx.record_frozen is False and ctx.rule == "main" or form == "nf" and ctx.rule != "main":
            inner = ctx.nested(loops=ctx.loops + 1, mult=ctx.mult * 20, record_frozen=True)
            head = "for (" + lv + " = 1; " + lv + " <= NF; " + lv + "++) {"
        elif form == "down":
            n = self.r.randint(1, 4)
            inner = ctx.nested(loops=ctx.loops + 1, mult=ctx.mult * n)
            head = "for (" + lv + " = " + str(n) + "; " + lv + " > 0; " + lv + "--) {"
        elif form == "forever":
            n = self.r.randint(1, 4)
            inner = ctx.nested(loops=ctx.loops + 1, mult=ctx.mult * n)
            inner.loopvars.append(lv)
            body = self.block(inner, self.r.randint(1, 3))
            return ["for (" + lv + " = 0; ; ) {", "    if (++" + lv + " > " + str(n) + ")", "        break"] + indent(body) + ["}"]
        else:
            n = self.r.randint(1, 4)
            start = self.pick(["0", "1"])
            cmp = "<" if start == "0" else "<="
            inner = ctx.nested(loops=ctx.loops + 1, mult=ctx.mult * n)
            head = "for (" + lv + " = " + start + "; " + lv + " " + cmp + " " + str(n) + "; " + lv + "++) {"
        inner.loopvars.append(lv)
        return [head] + indent(self.block(inner, self.r.randint(1, 3))) + ["}"]

    def s_while(self, ctx):
        lv = self.loopvar(ctx)
        if lv is None:
            return None
        n = self.r.randint(1, 4)
        inner = ctx.nested(loops=ctx.loops + 1, mult=ctx.mult * n)
        inner.loopvars.append(lv)
        body = indent(self.block(inner, self.r.randint(1, 3)))
        if self.chance(0.5):
            return [lv + " = 0", "while (" + lv + "++ < " + str(n) + ") {"] + body + ["}"]
        return [lv + " = 0", "do {"] + body + ["} while (++" + lv + " < " + str(n) + ")"]

    def key_var(self, ctx, a):
        """A for-in key variable not used by an enclosing loop."""
        names = TOP_KEY_VARS if ctx.func is None else ["kk", "kk2"]
        used = [k.name for k in ctx.keys]
        free = [n for n in names if n not in used]
        if not free:
            return None
        if ctx.func is not None and not any(v.name == free[0] for v in ctx.func.locals):
            ctx.func.locals.append(Var(free[0], "small"))
        return Var(free[0], "key", of=a)

    def s_forin(self, ctx):
        a = self.pick(self.array_vars(ctx))
        key = self.key_var(ctx, a)
        if key is None:
            return None
        inner = ctx.nested(loops=ctx.loops + 1, mult=ctx.mult * 30)
        inner.keys.append(key)
        body = []
        style = self.wpick([(4, "plain"), (2, "delete"), (1, "nested"), (1, "deleteall")])
        if style == "delete":
            if self.chance(0.5):
                body.append("delete " + a.name + "[" + key.name + "]")
            else:
                body += ["if (" + self.expr(inner, FREE, 1) + ")", "    delete " + a.name + "[" + key.name + "]"]
        elif style == "deleteall":
            body.append("delete " + a.name)
        elif style == "nested" and ctx.loops == 0:
            key2 = self.key_var(inner, a)
            if key2 is not None:
                inner2 = inner.nested(loops=inner.loops + 1, mult=inner.mult * 30)
                inner2.keys.append(key2)
                inner_lines = self.block(inner2, self.r.randint(1, 2))
                if self.chance(0.4):
                    inner_lines.append("delete " + a.name + "[" + key2.name + "]")
                body += ["for (" + key2.name + " in " + a.name + ") {"] + indent(inner_lines) + ["}"]
        rest = self.block(inner, self.r.randint(1, 2))
        body = rest + body if self.chance(0.5) else body + rest
        return ["for (" + key.name + " in " + a.name + ") {"] + indent(body) + ["}"]

    def s_delete(self, ctx):
        a = self.pick(self.array_vars(ctx))
        form = self.wpick([(3, "elem"), (2, "all"), (1, "split"), (1, "assign"), (1, "expr")])
        if form == "all":
            return ["delete " + a.name]
        if form == "elem":
            return ["delete " + self.elem_ref(ctx, a)]
        if form == "split":
            return ["delete " + a.name + "[split(" + self.pick(['""', '"a b"', '"x:y"']) + ", " + a.name + ")]"]
        if form == "assign":
            return ["delete " + a.name + "[(" + self.elem_ref(ctx, a, True) + " = " + self.expr(ctx, SMALL, 1) + ")]"]
        return ["delete " + a.name + "[" + self.expr(ctx, FREE, 2) + "]"]

    def s_getline(self, ctx):
        form = self.getline_form(ctx)
        if self.chance(0.3):
            return ["if ((" + form + ") > 0) {"] + indent(self.s_print(ctx)) + ["}"]
        if self.chance(0.2) and not ctx.no_close:
            if ctx.func is not None:
                ctx.func.closes = True
            self.charge(ctx, SPAWN_COST)
            return [form, "close(" + self.pick(READ_FILES + IN_COMMANDS) + ")"]
        return [form]

    def s_getline_loop(self, ctx):
        if ctx.no_close and self.chance(0.5):
            return None
        cands = self.scalar_vars(ctx)
        var = self.pick(cands).name
        src = self.wpick([(3, "file"), (2, "cmd"), (1, "plain")])
        if src == "file":
            f = self.pick(READ_FILES + (["fn"] if self.fn_set else []))
            head = "while ((getline " + var + " < " + f + ") > 0) {"
            closer = "close(" + f + ")"
        elif src == "cmd":
            c = self.pick(IN_COMMANDS)
            head = "while ((" + c + " | getline " + var + ") > 0) {"
            closer = "close(" + c + ")"
        else:
            head = "while ((getline " + var + ") > 0) {"
            closer = None
        inner = ctx.nested(loops=ctx.loops + 1, mult=ctx.mult * 40, no_close=True)
        lines = [head] + indent(self.block(inner, self.r.randint(1, 3))) + ["}"]
        if closer and self.chance(0.7) and not ctx.no_close:
            self.charge(ctx, SPAWN_COST)
            lines.append(closer)
            if ctx.func is not None:
                ctx.func.closes = True
        return lines

    def s_call(self, ctx):
        cands = self.callable_funcs(ctx)
        if not cands:
            return None
        F = self.pick(cands)
        text = self.call(ctx, F, FREE, 2)
        if text is None:
            return None
        if self.chance(0.3):
            t = self.target(ctx)
            if t is not None:
                text2 = self.call(ctx, F, self.write_sink(ctx, t[1], self.self_ok(ctx, t[1])), 2)
                if text2 is not None:
                    return [t[0] + " = " + text2]
        return [text]

    def s_subgsub(self, ctx):
        text = self.subgsub(ctx)
        if text is None:
            return None
        if self.chance(0.3):
            return ["n_subs = " + text]
        return [text]

    def s_split(self, ctx):
        text = self.split_call(ctx, 2)
        if self.chance(0.5):
            return ["n_split = " + text]
        return [text]

    def s_match(self, ctx):
        re = self.pick([self.pick(REGEXPS)[0], self.dyn_regexp()])
        src = self.expr(ctx, FREE, 1)
        return ["if (match(" + src + ", " + re + "))", "    print RSTART, RLENGTH, substr(" + paren(src) + ", RSTART, RLENGTH)"]

    def s_flow(self, ctx):
        """next, nextfile, exit, break, continue, return: mostly guarded."""
        opts = [(2, "exit")]
        if ctx.loops > 0:
            opts += [(3, "break"), (3, "continue")]
        if ctx.next_ok or (ctx.func is not None and self.chance(0.2)):
            opts += [(3, "next"), (1, "nextfile")]
        if ctx.func is not None:
            opts += [(2, "return")]
        kind = self.wpick(opts)
        if kind in ("next", "nextfile") and ctx.func is not None:
            ctx.func.may_next = True
        if kind == "exit":
            kind = self.pick(["exit", "exit", "exit 1", "exit 2", "exit 0"])
        if kind == "return":
            kind = "return " + self.expr(ctx, Sink(ctx.func.rank, INF), 1) if self.chance(0.7) else "return"
        cond = self.pick(["NR == 3", "NR % 4 == 0", "NF == 0", "$1 ~ /a/", "FNR == 2", "NR > 20",
                          "length($0) > 30", "NR == 1"] + (["i == 2", "i > 1"] if "i" in ctx.loopvars else []))
        if self.chance(0.15) and ctx.rule != "main":
            return [kind]
        return ["if (" + cond + ")", "    " + kind]

    def s_close(self, ctx):
        if ctx.no_close:
            return ["fflush()"]
        if ctx.func is not None:
            ctx.func.closes = True
        self.charge(ctx, SPAWN_COST)
        what = self.pick(READ_FILES + IN_COMMANDS + OUT_FILES + OUT_COMMANDS)
        return self.pick([["close(" + what + ")"], ["rc = close(" + what + ")"], ["print \"close\", close(" + what + ")"],
                          ["fflush()"], ["fflush(" + self.pick(OUT_FILES + OUT_COMMANDS) + ")"],
                          ["print \"sys\", system(" + self.pick(SYSTEM_COMMANDS) + ")"]])

    def s_special(self, ctx):
        name = self.pick(list(SPECIAL_VALUES) + (list(BEGIN_ONLY_SPECIALS) if ctx.rule == "BEGIN" else []))
        values = SPECIAL_VALUES.get(name) or BEGIN_ONLY_SPECIALS[name]
        if name in ("NF", "NR", "FNR", "FS", "RS") and ctx.record_frozen:
            return None
        if name == "NF":
            self.note_record_write(ctx)
        return [name + " = " + self.pick(values)]

    def s_temp(self, ctx):
        """A temporary: anything goes in, gsub may grow it (it is reset first)."""
        t = self.pick(self.temps)
        lines = [t.name + " = " + self.expr(ctx, self.write_sink(ctx, t), 2)]
        re = self.pick(REGEXPS)[0]
        repl = self.pick(REPLACEMENTS)[0]
        lines.append(self.pick(["gsub", "sub"]) + "(" + re + ", " + repl + ", " + t.name + ")")
        lines.append("print " + t.name)
        return lines

    # -- idioms: forms that found bugs before --------------------------------------

    def s_idiom(self, ctx):
        fns = [self.i_forin_call, self.i_double_call, self.i_self_call, self.i_convfmt, self.i_delete_split,
               self.i_stop_in_args, self.i_record_reuse, self.i_numstr, self.i_nr_overflow,
               self.i_field_beyond, self.i_subsep]
        for _ in range(4):
            lines = self.pick(fns)(ctx)
            if lines:
                return lines
        return None

    def scalar_target_above(self, ctx, rank):
        cands = [v for v in self.scalar_vars(ctx) if v.kind == "global" and v.rank > rank]
        return self.pick(cands) if cands else None

    def i_forin_call(self, ctx):
        """for (k in A) with a body passing A to a function (that may delete or refill it)."""
        if ctx.loops > 0:
            return None
        inner = ctx.nested(loops=ctx.loops + 1, mult=ctx.mult * 30)
        # the key is never read (it would stand for any array); it keeps
        # functions that insert elements out of the body
        inner.keys.append(Var("k9", "key", of=Var("?", "global", rank=INF)))
        cands = [F for F in self.callable_funcs(inner) if any(p.is_array for p in F.params)]
        if not cands:
            return None
        F = self.pick(cands)
        call = self.call(inner, F, FREE, 1)
        if call is None:
            return None
        arrays = [a.name for a in self.array_vars(ctx) if re.search(r"\b" + a.name + r"\b", call)]
        if not arrays:
            return None
        a = arrays[0]
        key = "k9"
        return ["for (" + key + " in " + a + ") {", "    print " + key + ", " + call, "}"]

    def i_double_call(self, ctx):
        """g() g(): a function's result used twice in one expression."""
        cands = self.callable_funcs(ctx)
        if not cands:
            return None
        F = self.pick(cands)
        t = self.scalar_target_above(ctx, F.rank)
        if t is None or ctx.func is not None:
            out, again = self.call(ctx, F, FREE, 1), self.call(ctx, F, FREE, 1)
            if out is None or again is None:
                return None
            return ["print " + out + " " + again + (" " + out if self.chance(0.3) else "")]
        s = self.write_sink(ctx, t)
        a, b = self.call(ctx, F, s, 1), self.call(ctx, F, s, 1)
        if a is None or b is None:
            return None
        sep = self.pick(["", ' ":" ', " "])
        lines = [t.name + " = " + a + (sep if sep.strip() else " ") + b]
        return lines + ["print " + t.name + ", " + self.pick(self.scalars).name]

    def i_self_call(self, ctx):
        """x = f(x) ":" f(x): only where it runs once (it doubles x)."""
        if not ctx.once:
            return None
        cands = [F for F in self.callable_funcs(ctx) if any(not p.is_array for p in F.params)]
        if not cands:
            return None
        F = self.pick(cands)
        t = self.scalar_target_above(ctx, F.rank)
        if t is None:
            return None
        arg_parts = []
        for p in F.params:
            if p.is_array:
                arr = [a for a in self.array_vars(ctx) if a.kind == "global" and a.rank < t.rank]
                if not arr:
                    return None
                arg_parts.append(self.pick(arr).name)
            elif F.depth_param and p.index == 0:
                arg_parts.append("0")
            else:
                arg_parts.append(t.name)
        c = F.name + "(" + ", ".join(arg_parts) + ")"
        # flows of F into globals: the arguments are t itself
        for src, dst in F.flows:
            if dst[0] == "g" and src[0] == "p" and not (t.rank < dst[1]):
                return None
            if dst[0] == "p":
                return None
        self.charge(ctx, 2 * F.cost)
        return [t.name + " = " + c + ' ":" ' + c, "print " + t.name]

    def i_convfmt(self, ctx):
        """Special variables assigned inside concatenations, subscripts, arguments."""
        name = self.pick(["CONVFMT", "OFMT", "CONVFMT", "SUBSEP", "OFS"])
        val = self.pick(SPECIAL_VALUES[name])
        t = self.pick(self.scalar_vars(ctx))
        s = self.write_sink(ctx, t, self.self_ok(ctx, t))
        other = paren(self.expr(ctx, s, 1))
        forms = [t.name + " = " + self.pick(['"a"', other]) + " (" + name + " = " + val + ")",
                 t.name + " = " + other + " (" + name + " = " + val + ") " + self.pick(["3.14159", "0.1", "x_num"]),
                 "print (" + name + " = " + val + ") " + self.pick(["3.14159", "1e6", "17", "0.1 + 0.2"]),
                 self.pick(self.arrays).name + "[(" + name + " = " + val + ")] = " + self.expr(ctx, SMALL, 1)]
        cands = self.callable_funcs(ctx)
        if cands:
            c = self.call(ctx, self.pick(cands), FREE, 1, first=lambda s: "(" + name + " = " + val + ")")
            if c is not None:
                forms.append("print " + c)
        return ["x_num = 3.14159", self.pick(forms)] + (["print " + t.name] if self.chance(0.6) else [])

    def i_delete_split(self, ctx):
        """Deleting an element whose subscript changes the array."""
        a = self.pick(self.array_vars(ctx))
        n = a.name
        return [self.pick(["delete " + n + "[split(\"\", " + n + ")]",
                           "delete " + n + "[split(\"a b c\", " + n + ")]",
                           "delete " + n + "[(" + n + "[\"q\"] = 1)]",
                           n + "[split(\"p q\", " + n + ")] = 1",
                           "delete " + n + "[" + n + "[1]]"] +
                          ([] if ctx.keys else [n + "[" + n + "[\"x\"]++] = 2"]))]

    def i_stop_in_args(self, ctx):
        """A call that leaves by exit or next while another call's arguments are evaluated."""
        stops = [F for F in self.callable_funcs(ctx) if F.stops]
        others = self.callable_funcs(ctx)
        if not stops or not others:
            return None
        stop = self.pick(stops)
        o = self.pick(others)
        inner = self.call(ctx, o, FREE, 1, first=lambda s: self.call(ctx, stop, s, 1))
        if inner is None:
            s = self.call(ctx, stop, FREE, 1)
            inner = self.call(ctx, o, FREE, 1)
            if s is None or inner is None:
                return None
            inner = inner + " " + s
        return ["print " + inner + (" " + (self.call(ctx, o, FREE, 1) or "") if self.chance(0.3) else "")]

    def i_record_reuse(self, ctx):
        """Reading a field or $0 and changing the record in one expression."""
        if ctx.record_frozen or not ctx.record_once:
            return None
        return [self.pick(["t1 = $0 ($0 = \"a b c\") $2",
                           "t1 = $1 ($2 = \"x\") $0",
                           "t1 = ($3 = $1) $0 (NF = 2) $0",
                           "$0 = $2 \" \" $1",
                           "t1 = $0; $0 = $0 \" \" $0; print NF, t1",
                           "NF = 2; t1 = $0 ($5 = \"e\") NF $0",
                           "$(NF + 2) = $1; print; print NF",
                           "t1 = ($2 += 1) $0",
                           "$0 = $2 += 1"]), "print t1, NF, $0"]

    def i_numstr(self, ctx):
        """A number converted under one CONVFMT, then another."""
        t = self.pick(self.temps).name
        return [t + " = 3.14159", "x_s1 = " + t + " \"\"", "CONVFMT = " + self.pick(SPECIAL_VALUES["CONVFMT"]),
                "x_s2 = " + t + " \"\"", "A_conv[" + t + "] = 1", "for (x_k in A_conv) print x_k, x_s1, x_s2",
                "CONVFMT = \"%.6g\""]

    def i_nr_overflow(self, ctx):
        if ctx.rule != "main" or ctx.func is not None or ctx.record_frozen:
            return None
        return ["if (NR == " + self.pick(["1", "2", "3"]) + ")", "    " + self.pick(["NR", "FNR", "NR"]) + " = " + self.pick(["1e30", "2147483647", "9007199254740993", "1e300", "-1e30", "4294967295"])]

    def i_field_beyond(self, ctx):
        if ctx.record_frozen:
            return None
        self.note_record_write(ctx)
        return [self.pick(["$(NF + 2) = \"new\"", "$8 = $8", "NF = 3; $5 = \"e\"", "NF++; $NF = \"z\"",
                           "$(NF + 1) = NF", "NF = 0; $0 = $0", "$3 = \"\"; NF = 2", "$1 = $1"]),
                "print NF, $0"]

    def i_subsep(self, ctx):
        a = self.pick(self.arrays)
        return ["SUBSEP = " + self.pick(SPECIAL_VALUES["SUBSEP"]),
                a.name + "[1, 2] = " + self.expr(ctx, SMALL, 1),
                "if ((1, 2) in " + a.name + ") print \"in\"",
                "for (x_k in " + a.name + ") { split(x_k, x_parts, SUBSEP); print x_parts[1], x_parts[2] }"]

    # -- functions ---------------------------------------------------------------

    def gen_function(self, F):
        """Generates F's parameters and body (after every function below it)."""
        self.cost = 0
        self.budget = FUNC_BUDGET
        kind = self.wpick([(3, "getter"), (2, "param"), (2, "modifier"), (2, "splitter"), (2, "walker"),
                           (2, "recursive"), (1, "deep"), (2, "stopper"), (4, "generic"), (1, "copier")])
        ctx = Ctx(func=F)
        body = []

        def param(name, is_array=False):
            v = Var(name, "local", is_array=is_array, index=len(F.params))
            F.params.append(v)
            return v

        def local(name, is_array=False):
            v = Var(name, "local", is_array=is_array, index=len(F.params) + len(F.locals))
            F.locals.append(v)
            return v

        lower = [v for v in self.scalars if v.rank < F.rank]
        lower_arrays = [a for a in self.arrays if a.rank < F.rank]
        ret_sink = Sink(F.rank, INF)
        if kind == "getter":
            choices = []
            if lower:
                v = self.pick(lower)
                w = self.pick(lower)
                choices += ["return " + v.name, "return " + v.name + " " + w.name,
                            "return substr(" + v.name + ", 2)", "return " + v.name + " \":\" " + v.name]
            if lower_arrays:
                a = self.pick(lower_arrays)
                if self.chance(0.5):
                    k = param("p")
                    F.add_flow(("p", k.index), ("g", a.rank))   # reading a[p] creates it
                    F.inserts = True
                    choices += ["return " + a.name + "[p]"]
                else:
                    choices += ["return " + a.name + "[" + self.pick(['"x"', "1", "NR"]) + "]"]
            if self.record.rank < F.rank:
                choices += ["return $1", "return $0", "return $NF"]
            if not choices:
                kind = "generic"
            else:
                body.append(self.pick(choices))
        if kind == "param":
            p = param("p")
            if self.chance(0.5):
                param("q")
                body.append(self.pick(["return p q", "return q p", "return p \"-\" q"]))
            else:
                l = local("l")
                body.append(self.pick(["return p", "return p p", "l = p \"x\"\nreturn l",
                                       "l = p\nreturn l l", "return substr(p, 2) p"]))
        elif kind == "modifier":
            if lower and self.chance(0.5):
                v = self.pick(lower)
                body += [v.name + " = " + v.name + " " + self.pick(['"x"', "NR", '"ab"']), "return " + v.name]
            else:
                a = param("a", True)
                p = param("p")
                q = param("q")
                F.add_flow(("p", p.index), ("p", a.index))
                F.add_flow(("p", q.index), ("p", a.index))
                F.inserts = True
                body += [self.pick(["a[p] = q", "a[p]++", "a[p, q] = NR", "a[p] = q\na[q] = p"]),
                         "return a[p]"]
        elif kind == "splitter":
            a = param("a", True)
            s = param("s")
            F.add_flow(("p", s.index), ("p", a.index))
            sep = self.pick(SPLIT_SEPS[:6])
            if sep == '""':
                sep = '":"'
            if self.chance(0.5):
                body.append("return split(s, a" + (", " + sep if self.chance(0.6) else "") + ")")
            else:
                n = local("n")
                body += ["n = split(s, a, " + sep + ")", "return a[1] \"/\" n"]
        elif kind == "walker":
            a = param("a", True)
            F.locals.append(Var("kk", "small"))
            form = self.pick(["sum", "dump", "clear", "count", "concat"])
            if form == "sum":
                s = local("s")
                body += ["for (kk in a)", "    s += a[kk]", "return s"]
            elif form == "dump":
                body += ["for (kk in a)", "    print kk, a[kk]"]
            elif form == "clear":
                body += ["delete a", "return \"\""]
            elif form == "count":
                n = local("n")
                body += ["for (kk in a)", "    n++", "return n + 0"]
            else:
                s = local("s")
                body += ["for (kk in a)", "    s = s kk \"=\" a[kk] \" \"", "return s"]
            F.cost = 40
        elif kind == "copier":
            src = param("src", True)
            dst = param("dst", True)
            F.locals.append(Var("kk", "small"))
            F.add_flow(("p", src.index), ("p", dst.index))
            body += ["for (kk in src)", "    dst[kk] = src[kk]", "return \"copied\""]
            F.cost = 40
        elif kind == "stopper":
            F.stops = True
            p = param("p")
            form = self.pick(["exit", "exitc", "next", "nextfile", "exitu"])
            if form in ("next", "nextfile"):
                F.may_next = True
                body += ["if (p " + self.pick(["> 1", "", "== 2", "< 0"]) + ")", "    " + form, "return p"]
                body = [line.replace("if (p )", "if (p)") for line in body]
            elif form == "exitu":
                body += ["exit" + self.pick(["", " 1", " 2"])]
            else:
                body += ["if (p > " + self.pick(["1", "3", "10"]) + ")", "    exit" + self.pick(["", " 1", " 2", " 0"]), "return p"]
        elif kind in ("recursive", "deep"):
            F.depth_param = True
            d = param("d")
            d.kind = "small"
            p = param("p")
            limit = self.pick([5, 10, 20, 50, 50]) if kind == "recursive" else self.pick([1000, 2000, 5000])
            F.deep = kind == "deep" or limit > 20
            args = "d + 1, p"
            if kind == "recursive" and self.chance(0.4):
                a = param("a", True)
                args += ", a"
                body += ["if (d >= " + str(limit) + ")", "    return p", "a[d] = d"]
            else:
                body += ["if (d >= " + str(limit) + ")", "    return " + self.pick(["p", "d", '""', "p d"])]
            if kind == "recursive" and self.chance(0.6):
                self.cost = 0
                inner = self.stmts(ctx, self.r.randint(0, 2))
                body += inner
            form = self.pick(["str", "num", "stmt", "tree"] if kind == "recursive" else ["str", "num", "stmt"])
            call = F.name + "(" + args + ")"
            if form == "str":
                body.append("return " + call + " " + self.pick(['"x"', "d", '"(" d ")"']))
            elif form == "num":
                body.append("return d + " + call)
            elif form == "stmt":
                body += [call, "return " + self.pick(["p", "d"])]
            else:
                limit = min(limit, 8)
                body[0] = "if (d >= " + str(limit) + ")"
                body.append("return " + call + " + " + call)
            per_level = 2 + self.cost
            F.cost = per_level * (limit if form != "tree" else 2 ** limit)
        if kind == "generic" or not body:
            for _ in range(self.r.randint(0, 2)):
                param(self.pick([n for n in PARAM_NAMES if all(v.name != n for v in F.params)]))
            if self.chance(0.4):
                param(self.pick([n for n in APARAM_NAMES if all(v.name != n for v in F.params)]), True)
            for _ in range(self.r.randint(0, 2)):
                names = [n for n in LOCAL_NAMES if all(v.name != n for v in F.params + F.locals)]
                local(self.pick(names))
            if self.chance(0.3):
                local("parts", True)
            body = self.stmts(ctx, self.r.randint(1, 5))
            if self.chance(0.8):
                try:
                    body.append("return " + self.expr(ctx, ret_sink, 2))
                except Budget:
                    body.append("return")
            F.cost = max(F.cost, self.cost + 1)
        names = [v.name for v in F.params]
        extra = [v.name for v in F.locals if v.name not in names]
        head = "function " + F.name + "(" + ", ".join(names)
        if extra:
            head += (",    " if names else "") + ", ".join(extra)
        head += ") {"
        lines = []
        for b in body:
            lines += b.split("\n")
        F.text = "\n".join([head] + indent(lines) + ["}"])
        return F.text

    # -- rules -------------------------------------------------------------------

    def gen_rule(self, rule, pattern=None):
        self.cost = 0
        self.budget = RULE_BUDGET if rule == "main" else ONCE_BUDGET
        ctx = Ctx(rule=rule)
        n = self.r.randint(1, 6)
        body = []
        if rule == "BEGIN":
            # give the globals computed values first (a concatenation is a fresh string)
            for v in self.scalars:
                if self.chance(0.7):
                    body.append(v.name + " = " + self.pick(['"a" "b"', '"x" NR', '"val" 1', "1 + 2",
                                                             '"abc"', '"p q r"', "substr(\"hello\", 2)"]))
            if self.fn_set:
                body.append("fn = " + self.pick(READ_FILES[:8]))
            for a in self.arrays:
                if self.chance(0.85):
                    body.append(self.pick(["split(\"a b c d\", " + a.name + ")",
                                           a.name + "[\"x\"] = \"y\" \"z\"",
                                           a.name + "[1] = 1; " + a.name + "[2] = 2",
                                           "split(\"\", " + a.name + ")"]))
        body += self.stmts(ctx, n)
        head = (pattern + " " if pattern else "") + "{"
        if rule in ("BEGIN", "END"):
            head = rule + " {"
        if pattern and not body:
            return pattern
        return "\n".join([head] + indent(body) + ["}"])

    def pattern(self):
        choice = self.pick(["", "", "", "NR > 1", "/a/", "NF", "$1 ~ /^[0-9]/", "!/x/",
                            "NR == 2, NR == 4", "/alpha/, /beta/", "NF > 2", "$2 == \"\"", "length($0) > 5",
                            "(NR % 2) == 0", "$1 > 3", "FNR == 1", "/^$/", "$NF ~ \"e\"", None])
        if choice is not None:
            return choice
        self.cost = 0
        self.budget = RULE_BUDGET
        try:
            return self.expr(Ctx(rule="main"), FREE, 1)
        except Budget:
            return "NR > 2"

    def generate(self):
        self.setup()
        parts = []
        for F in self.funcs:
            parts.append(self.gen_function(F))
        rules = []
        if self.fn_set or self.chance(0.85):
            rules.append(self.gen_rule("BEGIN"))
        for _ in range(self.wpick([(3, 0), (5, 1), (3, 2), (1, 3)])):
            pat = self.pattern()
            if pat and self.chance(0.15):
                rules.append(pat)
            else:
                rules.append(self.gen_rule("main", pat or None))
        if self.chance(0.6) or not rules:
            rules.append(self.gen_rule("END"))
        if parts and self.chance(0.2):
            program = rules + parts       # functions after the rules
        else:
            program = parts + rules
        return "\n".join(program) + "\n"


# ---------------------------------------------------------------------------
# Input and command lines
# ---------------------------------------------------------------------------


def input_line(r):
    kind = r.choice(["words", "words", "numbers", "mixed", "blank", "colon", "comma", "tabs",
                     "long", "spaces", "kv", "words", "numbers"])
    if kind == "words":
        return " ".join(r.choice(WORDS) for _ in range(r.randint(1, 6)))
    if kind == "numbers":
        return " ".join(r.choice(NUMBER_WORDS) for _ in range(r.randint(1, 5)))
    if kind == "mixed":
        return " ".join(r.choice(WORDS + NUMBER_WORDS) for _ in range(r.randint(1, 7)))
    if kind == "blank":
        return ""
    if kind == "colon":
        return ":".join(r.choice(WORDS + NUMBER_WORDS) for _ in range(r.randint(2, 5)))
    if kind == "comma":
        return ",".join(r.choice(WORDS + NUMBER_WORDS) for _ in range(r.randint(2, 5)))
    if kind == "tabs":
        return "\t".join(r.choice(WORDS + NUMBER_WORDS) for _ in range(r.randint(2, 4)))
    if kind == "long":
        return " ".join(r.choice(WORDS + NUMBER_WORDS) for _ in range(r.randint(12, 25)))
    if kind == "spaces":
        return "   " + r.choice(WORDS) + "    " + r.choice(NUMBER_WORDS) + "  "
    return r.choice(WORDS) + "=" + r.choice(NUMBER_WORDS)


def input_text(r, lo, hi):
    lines = [input_line(r) for _ in range(r.randint(lo, hi))]
    text = "\n".join(lines)
    if lines and r.random() < 0.9:
        text += "\n"
    return text


def command_line(r, scalars):
    args = []
    for _ in range(r.choice([0, 0, 0, 0, 1, 1, 2])):
        if r.random() < 0.6:
            args += ["-v", r.choice(V_OPTIONS)]
        else:
            args += ["-v", r.choice(scalars) + "=" + r.choice(["12", "abc", "3.5", "", "a b"])]
    if r.random() < 0.1:
        args.append(r.choice(F_OPTIONS))
    args += ["-f", "prog.awk"]
    if r.random() < 0.3:
        operands = [r.choice(DATA_FILES[:4] + ["-", "-", "FS=:", "x_op=1"]) for _ in range(r.randint(1, 3))]
        if r.random() < 0.05:
            operands.append("missing.txt")
        if r.random() < 0.5 and "-" not in operands:
            operands.append("-")
        args += operands
    return args


def write_data(out_dir, seed):
    r = random.Random("data:%d" % seed)
    data = os.path.join(out_dir, "data")
    os.makedirs(data, exist_ok=True)
    contents = {
        "words.txt": "\n".join(" ".join(r.choice(WORDS) for _ in range(r.randint(1, 5)))
                               for _ in range(r.randint(8, 20))) + "\n",
        "nums.txt": "\n".join(" ".join(r.choice(NUMBER_WORDS) for _ in range(r.randint(1, 4)))
                              for _ in range(r.randint(8, 20))) + "\n",
        "mixed.txt": input_text(r, 10, 25),
        "one.txt": "just one line without a newline",
        "empty.txt": "",
    }
    for name in DATA_FILES:
        with open(os.path.join(data, name), "w", newline="") as f:
            f.write(contents[name])


def generate_one(seed, index):
    """Returns (program, stdin text, arguments) of program `index` of `seed`."""
    r = random.Random("%d:%d" % (seed, index))
    for _ in range(20):
        gen = ProgramGen(r)
        program = gen.generate()
        if 5 <= program.count("\n") <= 60:
            break
    stdin = input_text(r, 0, 30)
    args = command_line(r, [v.name for v in gen.scalars])
    return program, stdin, args


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--out", required=True)
    ap.add_argument("--first", type=int, default=0, help="index of the first program")
    opts = ap.parse_args()
    os.makedirs(opts.out, exist_ok=True)
    write_data(opts.out, opts.seed)
    for i in range(opts.first, opts.first + opts.count):
        program, stdin, args = generate_one(opts.seed, i)
        base = os.path.join(opts.out, "prog-%d-%d" % (opts.seed, i))
        for ext, text in ((".awk", program), (".in", stdin), (".args", "\n".join(args) + "\n")):
            with open(base + ext, "w", newline="") as f:
                f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
