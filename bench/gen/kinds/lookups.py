"""Lookups into the table kind of the same size: records of table.LINE
bytes whose first field is a key, half of them keys of the table and half
keys that are not in it, in random order."""

from kinds import table


def write(f, target, rng):
    n = table.records(target)
    lines = []
    for _ in range(n):
        line = f"{table.key(rng.randrange(2 * n))} {rng.randint(1, 999):>8} {'x' * 31}\n"
        assert len(line) == table.LINE
        lines.append(line)
        if len(lines) >= 10000:
            f.write("".join(lines))
            lines.clear()
    f.write("".join(lines))
