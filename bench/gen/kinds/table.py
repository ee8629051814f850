"""A table of distinct keys, one record of LINE bytes per key: an
eight-digit hexadecimal key, a name, a city and an amount.  The lookups kind
asks for keys of this table (and as many that are not in it)."""

LINE = 50
NAMES = ["ada", "bob", "carol", "dave", "erin", "frank", "grace", "heidi", "ivan", "judy"]
CITIES = ["oslo", "lima", "quito", "hanoi", "dakar", "perth", "turin", "kyoto"]


def key(i):
    """The key of record i: distinct for every i below 2^32, in no order."""
    return f"{i * 2654435761 % 4294967296:08x}"


def records(target):
    return target // LINE


def write(f, target, rng):
    lines = []
    for i in range(records(target)):
        line = f"{key(i)} {rng.choice(NAMES):<12} {rng.choice(CITIES):<12} {rng.randint(1, 99999):>14}\n"
        assert len(line) == LINE
        lines.append(line)
        if len(lines) >= 10000:
            f.write("".join(lines))
            lines.clear()
    f.write("".join(lines))
