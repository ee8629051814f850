"""Writing a kind's lines in batches (one write per 10,000 lines)."""


def write_lines(f, target, make_line):
    """Writes make_line() results to f until about target bytes are written."""
    written = 0
    lines = []
    while written < target:
        line = make_line()
        lines.append(line)
        written += len(line)
        if len(lines) >= 10000:
            f.write("".join(lines))
            lines.clear()
    f.write("".join(lines))
