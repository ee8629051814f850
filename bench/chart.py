#!/usr/bin/env python3
"""Draws a benchmark run as an SVG bar chart (with gnuplot):
    chart.py RESULTS.tsv CHART.svg
RESULTS.tsv is what `bench/run --chart` writes: a header line "program"
followed by one column per AWK (the first is doro; one must be mawk), then
one line per program with the median seconds of each AWK.  The chart has one
bar group per program, a bar per AWK other than mawk giving its time divided
by mawk's on a logarithmic axis (below 1: faster than mawk), and the machine
and date in its caption."""

import datetime
import os
import platform
import subprocess
import sys
import tempfile


def machine_description():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo") as f:
            kib = int(f.readline().split()[1])
            memory = f", {kib / 1024 / 1024:.0f} GiB"
    except (OSError, ValueError, IndexError):
        pass
    return f"{model}, {os.cpu_count()} cores{memory}, {platform.system()} {platform.release()}"


def read_results(path):
    with open(path) as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    header, body = rows[0], rows[1:]
    if header[0] != "program" or "mawk" not in header:
        sys.exit(f"{path}: needs a 'program' column and a 'mawk' column")
    return header[1:], [(r[0], [float(x) for x in r[1:]]) for r in body]


def gnuplot_text(s):
    """A text in gnuplot's double quotes, shown as written."""
    return s.replace("\\", "\\\\").replace('"', '\\"').replace("_", "\\\\_").replace("@", "\\\\@")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: chart.py RESULTS.tsv CHART.svg")
    results, chart = sys.argv[1], sys.argv[2]
    awks, rows = read_results(results)
    mawk = awks.index("mawk")
    shown = [i for i, a in enumerate(awks) if i != mawk]
    lowest = min(row[i] / row[mawk] for _, row in rows for i in shown)
    highest = max(row[i] / row[mawk] for _, row in rows for i in shown)
    bottom, top = min(lowest, 1.0) / 1.6, max(highest, 1.0) * 1.6
    powers = [2.0 ** k for k in range(-10, 11) if bottom <= 2.0 ** k <= top]
    ticks = ", ".join(f'"{p:g}" {p:g}' for p in powers)
    clock = "processor time (CLOCK=cpu)" if os.environ.get("CLOCK") == "cpu" else "time that passed"
    caption = (f"{machine_description()}; {datetime.date.today().isoformat()}; {clock}, "
               "median of the run's rounds; times on a shared machine are noisy")
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "ratios.dat")
        with open(data, "w") as f:
            for program, row in rows:
                name = program[:-4] if program.endswith(".awk") else program
                f.write(gnuplot_text(name) + "".join(f" {row[i] / row[mawk]:.4f}" for i in shown) + "\n")
        bars = ", ".join(
            f'"{data}" using {n + 2}:xtic(1) title "{gnuplot_text(awks[i])}"' for n, i in enumerate(shown))
        script = f"""
set terminal svg size 1000,560 dynamic enhanced font "sans,12" background rgb "white"
set output "{chart}"
set title "Time relative to mawk (log scale; below 1 is faster than mawk)"
set xlabel "{gnuplot_text(caption)}" font ",10"
set ylabel "time / mawk time"
set logscale y
set yrange [{bottom:.4f}:{top:.4f}]
set ytics ({ticks})
set xrange [-0.7:{len(rows) - 0.3}]
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set xtics rotate by -30 nomirror
set grid ytics
set key outside top center horizontal
set rmargin 10
set arrow from graph 0, first 1 to graph 1, first 1 nohead dashtype 2 linewidth 1.5
set label "mawk = 1" at graph 1.01, first 1 left
plot {bars}
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)


if __name__ == "__main__":
    main()
