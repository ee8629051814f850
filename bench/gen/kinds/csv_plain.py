"""Comma-separated values without quotes: an id, a name, two numbers, a
city, a date and a comment of a few words."""

CITIES = ["Lisbon", "Oslo", "Quito", "Hanoi", "Accra", "Perth", "Lima", "Riga", "Cairo", "Tunis"]
WORDS = ["red", "green", "blue", "fast", "slow", "north", "south", "east", "west", "open", "closed", "new"]


def row(rng, i):
    return [str(i), f"user{rng.randint(1, 99999)}", str(rng.randint(0, 9999)), f"{rng.random() * 1000:.2f}",
            rng.choice(CITIES), f"2026-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}",
            " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 6)))]


def write_rows(f, target, rng, quote):
    written = 0
    i = 0
    lines = []
    while written < target:
        i += 1
        fields = row(rng, i)
        plain = ",".join(fields) + "\n"
        lines.append(",".join(f'"{x}"' for x in fields) + "\n" if quote else plain)
        written += len(plain)
        if len(lines) >= 10000:
            f.write("".join(lines))
            lines.clear()
    f.write("".join(lines))


def write(f, target, rng):
    write_rows(f, target, rng, False)
