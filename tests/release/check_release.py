#!/usr/bin/env python3
"""Checks what a release ships, one item per run:
    check_release.py ITEM --source DIR --build DIR --doro PATH
ITEM is one of:
  man       doc/doro.1 formats without a groff warning and names every option
            of the usage text, in both its short (or -W) and long form
  info      doc/doro.texi makes an Info file without a warning, whose node
            Bugs is "Reporting Problems and Bugs" (the usage text sends
            users there)
  examples  every example of the manual that shows a command ("$ ...")
            prints what the manual says; the sample files the manual shows
            (an "@c file NAME" line before the example) are made first
  install   cmake --install puts the program, the man page, the manual and
            the program-file directory where the default AWKPATH looks
  deb       cpack -G DEB makes doro_<version>_<arch>.deb with the program,
            the gzipped man page and manual; its maintainer scripts pass
            sh -n and register and remove the awk alternative; the
            extracted program runs
  chart     bench/chart.py draws a results file as an SVG chart
  parallel  the GNU parallel recipes of examples/parallel give what one
            doro run over the whole file gives"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(args, **kw):
    kw.setdefault("capture_output", True)
    kw.setdefault("text", True)
    return subprocess.run(args, **kw)


def version_of(doro):
    """The version `doro --version` prints on its first line ("Veza Awk 3.0.6")."""
    first = run([doro, "--version"]).stdout.splitlines()[0]
    return first.rsplit(" ", 1)[1]


def usage_options(doro):
    """The option columns of the usage text: "-f progfile", "--file=progfile", ..."""
    lines = run([doro, "--usage"]).stdout.splitlines()
    start = lines.index("POSIX options:\t\tVeza long options:") + 1
    columns = []
    for line in lines[start:]:
        if not line.strip():
            break
        columns += [c for c in line.split("\t") if c]
    return columns


# ===========================================================================
# The man page
# ===========================================================================

def check_man(a):
    page = os.path.join(a.source, "doc", "doro.1")
    lint = run(["groff", "-man", "-ww", "-z", page])
    check(lint.returncode == 0 and not lint.stdout and not lint.stderr,
          f"groff -man -ww -z doc/doro.1 is not clean:\n{lint.stderr}{lint.stdout}")
    # One long line per paragraph, no hyphenation, no overstriking: the
    # option texts come out whole.
    text = run(["groff", "-man", "-Tascii", "-P-cbou", "-rLL=1000n", "-rHY=0", page]).stdout
    text = " ".join(text.split())
    columns = usage_options(a.doro)
    check(columns, "the usage text's list of options was not found")
    for option in columns:
        check(option in text, f"the man page does not name the option {option!r}")
    header = open(page).read()
    check(f'"doro {version_of(a.doro)}"' in header, "the man page's .TH line does not give doro's version")


# ===========================================================================
# The Info manual and its examples
# ===========================================================================

def check_info(a):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "doro.info")
        made = run(["makeinfo", "--no-split", "-o", out, os.path.join(a.source, "doc", "doro.texi")])
        check(made.returncode == 0 and not made.stderr, f"makeinfo failed or warned:\n{made.stderr}")
        if made.returncode != 0:
            return
        node = run(["info", "./doro.info", "Bugs", "--output", "-"], cwd=tmp)
        check(node.returncode == 0 and "Reporting Problems and Bugs" in node.stdout,
              f"info finds no node Bugs titled 'Reporting Problems and Bugs':\n{node.stdout[:400]}{node.stderr}")


def texinfo_text(line):
    return line.replace("@{", "{").replace("@}", "}").replace("@@", "@")


def manual_examples(texi):
    """The sample files and the checked examples of the manual: ({name:
    text}, [(line number, [(command lines, expected output)])]), one list
    of commands per example, which run one after the other in one
    directory."""
    files, examples = {}, []
    lines = open(texi).read().split("\n")
    pending_file = None
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"@c file (\S+)$", line)
        if m:
            pending_file = m.group(1)
        elif line.startswith("@example"):
            start = i + 1
            j = start
            while not lines[j].startswith("@end example"):
                j += 1
            block = [texinfo_text(x) for x in lines[start:j]]
            if pending_file:
                files[pending_file] = "".join(x + "\n" for x in block)
                pending_file = None
            elif block and block[0].startswith("$ "):
                steps = []
                k = 0
                while k < len(block):
                    command = [block[k][2:]]
                    k += 1
                    while k < len(block) and block[k].startswith("> "):
                        command.append(block[k][2:])
                        k += 1
                    expected = []
                    while k < len(block) and not block[k].startswith("$ "):
                        expected.append(block[k])
                        k += 1
                    steps.append((command, "".join(x + "\n" for x in expected)))
                examples.append((start + 1, steps))
            i = j
        i += 1
    return files, examples


def check_examples(a):
    files, examples = manual_examples(os.path.join(a.source, "doc", "doro.texi"))
    check(examples, "the manual has no checked examples")
    bindir = os.path.dirname(a.doro)
    for line, steps in examples:
        with tempfile.TemporaryDirectory() as tmp:
            for name, text in files.items():
                with open(os.path.join(tmp, name), "w") as f:
                    f.write(text)
            env = {"PATH": bindir + os.pathsep + os.environ["PATH"], "LC_ALL": "C", "TZ": "UTC", "HOME": tmp}
            for command, expected in steps:
                got = subprocess.run(["sh", "-c", "\n".join(command)], cwd=tmp, env=env, text=True,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     timeout=60).stdout
                check(got == expected, f"doro.texi:{line}: $ {command[0]}\n--- the manual shows\n{expected}"
                                       f"--- doro prints\n{got}")


# ===========================================================================
# Installing and the Debian package
# ===========================================================================

def check_install(a):
    with tempfile.TemporaryDirectory() as prefix:
        done = run(["cmake", "--install", a.build, "--prefix", prefix])
        check(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}")
        doro = os.path.join(prefix, "bin", "doro")
        check(run([doro, "BEGIN { print 6 * 7 }"]).stdout == "42\n", "the installed bin/doro does not run")
        man = os.path.join(prefix, "share", "man", "man1", "doro.1")
        check(os.path.isfile(man) and open(man).read() == open(os.path.join(a.source, "doc", "doro.1")).read(),
              "share/man/man1/doro.1 is not doc/doro.1")
        check(os.path.isfile(os.path.join(prefix, "share", "info", "doro.info")), "share/info/doro.info is missing")
        check(os.path.isdir(os.path.join(prefix, "share", "doro")), "share/doro is missing")
        # The directory made for program files is searched by default when
        # the prefix is /usr/local or /usr.
        path = run([doro, 'BEGIN { print ENVIRON["AWKPATH"] }'], env={"PATH": "/usr/bin:/bin"}).stdout.split()
        entries = path[0].split(":") if path else []
        for p in ("/usr/local", "/usr"):
            check(p + "/share/doro" in entries, f"the default AWKPATH {entries} misses {p}/share/doro")


def alternatives_calls(control, argument):
    """The update-alternatives calls a maintainer script makes when run with
    `argument`, through a stand-in that only records them (a script that
    names the real one by its path is not run: it would change this
    machine's alternatives)."""
    if "/update-alternatives" in open(control).read():
        check(False, f"{os.path.basename(control)} calls update-alternatives by path")
        return []
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "calls")
        stub = os.path.join(tmp, "update-alternatives")
        with open(stub, "w") as f:
            f.write(f'#!/bin/sh\necho "$*" >> "{log}"\n')
        os.chmod(stub, 0o755)
        done = run(["sh", control, argument], env={"PATH": tmp + ":/usr/bin:/bin"})
        check(done.returncode == 0, f"{os.path.basename(control)} {argument} failed:\n{done.stderr}")
        return open(log).read().splitlines() if os.path.exists(log) else []


def distribution_awk_priority():
    """The highest priority among the awk alternatives registered here (the
    distribution's default AWK), or None when there are none."""
    query = run(["update-alternatives", "--query", "awk"])
    priorities = [int(p) for p in re.findall(r"^Priority: (\d+)$", query.stdout, re.M)]
    return max(priorities) if query.returncode == 0 and priorities else None


def check_deb(a):
    version = version_of(a.doro)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    with tempfile.TemporaryDirectory() as tmp:
        made = run(["cpack", "-G", "DEB", "--config", os.path.join(a.build, "CPackConfig.cmake"), "-B", tmp])
        deb = os.path.join(tmp, f"doro_{version}_{arch}.deb")
        check(made.returncode == 0 and os.path.isfile(deb), f"cpack -G DEB made no {os.path.basename(deb)}:\n"
                                                            f"{made.stdout}{made.stderr}")
        if not os.path.isfile(deb):
            return
        contents = run(["dpkg-deb", "--contents", deb]).stdout
        for path in ("./usr/bin/doro", "./usr/share/man/man1/doro.1.gz", "./usr/share/info/doro.info.gz",
                     "./usr/share/doro/", "./usr/share/doc/doro/copyright"):
            check(re.search(rf" {re.escape(path)}$", contents, re.M), f"the package lacks {path}:\n{contents}")
        check(run(["dpkg-deb", "--field", deb, "Version"]).stdout.strip() == version,
              "the package's version is not doro's")

        control = os.path.join(tmp, "control")
        run(["dpkg-deb", "--control", deb, control])
        for script in ("postinst", "prerm"):
            path = os.path.join(control, script)
            check(os.path.isfile(path) and os.access(path, os.X_OK), f"the package has no executable {script}")
            syntax = run(["sh", "-n", path])
            check(syntax.returncode == 0, f"sh -n {script}: {syntax.stderr}")

        root = os.path.join(tmp, "root")
        run(["dpkg-deb", "-x", deb, root])
        calls = alternatives_calls(os.path.join(control, "postinst"), "configure")
        check(len(calls) == 1, f"postinst configure makes {len(calls)} update-alternatives calls, not 1")
        m = re.fullmatch(r"--install /usr/bin/awk awk /usr/bin/doro (\d+)((?: --slave \S+ \S+ \S+)*)",
                         calls[0] if calls else "")
        check(m, f"postinst does not register /usr/bin/doro for awk: {calls}")
        if m:
            slaves = re.findall(r"--slave (\S+) (\S+) (\S+)", m.group(2))
            # The links and names of the distribution's awk group.
            check(sorted((s[0], s[1]) for s in slaves) == [("/usr/bin/nawk", "nawk"),
                                                          ("/usr/share/man/man1/awk.1.gz", "awk.1.gz"),
                                                          ("/usr/share/man/man1/nawk.1.gz", "nawk.1.gz")],
                  f"the slaves are not awk.1.gz, nawk and nawk.1.gz at their usual links: {slaves}")
            for link, name, target in slaves:
                check(os.path.exists(root + target), f"the slave {name} points at {target}, not in the package")
            default = distribution_awk_priority()
            check(default is None or int(m.group(1)) < default,
                  f"priority {m.group(1)} is not below the distribution's awk ({default})")
        check(alternatives_calls(os.path.join(control, "prerm"), "remove") == ["--remove awk /usr/bin/doro"],
              "prerm remove does not remove the awk alternative")
        check(alternatives_calls(os.path.join(control, "prerm"), "upgrade") == [],
              "prerm upgrade touches the alternatives")

        doro = os.path.join(root, "usr", "bin", "doro")
        check(run([doro, "BEGIN { print 6 * 7 }"]).stdout == "42\n", "the extracted usr/bin/doro does not run")
        man = gzip.open(os.path.join(root, "usr/share/man/man1/doro.1.gz"), "rt").read()
        check(man == open(os.path.join(a.source, "doc", "doro.1")).read(), "doro.1.gz is not doc/doro.1")


# ===========================================================================
# The benchmark chart and the parallel recipes
# ===========================================================================

def check_chart(a):
    with tempfile.TemporaryDirectory() as tmp:
        results = os.path.join(tmp, "results.tsv")
        with open(results, "w") as f:
            f.write("program\tdoro\tmawk\tbusybox awk\n"
                    "sum_field.awk\t0.5\t1.0\t4.0\nregex_filter.awk\t1.5\t1.0\t0.2\n")
        chart = os.path.join(tmp, "chart.svg")
        drawn = run([sys.executable, os.path.join(a.source, "bench", "chart.py"), results, chart])
        check(drawn.returncode == 0, f"chart.py failed:\n{drawn.stderr}")
        if drawn.returncode != 0:
            return
        texts = {"".join(t.itertext()).strip() for t in ET.parse(chart).iter("{http://www.w3.org/2000/svg}text")}
        for label in ("sum_field", "regex_filter", "doro", "busybox awk", "mawk = 1"):
            check(label in texts, f"the chart shows no {label!r}: {sorted(texts)}")


def check_parallel(a):
    examples = os.path.join(a.source, "examples", "parallel")
    with tempfile.TemporaryDirectory() as tmp:
        data = run([sys.executable, os.path.join(a.source, "bench", "gen", "make_data.py"), tmp, "2"]).stdout.strip()
        env = dict(os.environ, DORO=a.doro, LC_ALL="C")
        for recipe, single in (("wordcount.sh", ["-f", "wordcount.awk"]),
                               ("groupby.sh", ["-f", "groupby.awk", "-f", "print_groups.awk"])):
            split = run(["sh", os.path.join(examples, recipe), data, "128k"], env=env)
            whole = run([a.doro] + single + [data], cwd=examples)
            check(split.returncode == 0 and split.stdout, f"{recipe} failed:\n{split.stderr}")
            check(sorted(split.stdout.splitlines()) == sorted(whole.stdout.splitlines()),
                  f"{recipe} in parts differs from one run over the whole file")


ITEMS = {"man": check_man, "info": check_info, "examples": check_examples, "install": check_install,
         "deb": check_deb, "chart": check_chart, "parallel": check_parallel}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("item", choices=sorted(ITEMS))
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--doro", required=True)
    a = p.parse_args()
    a.doro, a.source, a.build = (os.path.abspath(x) for x in (a.doro, a.source, a.build))
    ITEMS[a.item](a)
    for f in failures:
        print("FAIL:", f)
    print(f"release {a.item}: {'failed' if failures else 'ok'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
