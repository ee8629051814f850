"""Short lines (three to five lowercase letters, about five bytes with the
newline) drawn evenly from 200,000 distinct ones."""

from kinds.text import distinct_words

DISTINCT = 200000


def write(f, target, rng):
    keys = [k + "\n" for k in distinct_words(rng, DISTINCT, 3, 5)]
    written = 0
    while written < target:
        chunk = "".join(rng.choices(keys, k=100000))
        f.write(chunk)
        written += len(chunk)
