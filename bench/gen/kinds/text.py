"""Running text: about 60,000 distinct words, drawn with Zipf-like
frequencies (the commonest hundreds of thousands of times, the rarest a few
times), eight to fourteen words a line."""

import itertools

VOCABULARY = 60000


def distinct_words(rng, count, shortest, longest):
    """`count` distinct words of lowercase letters, `shortest` to `longest`
    letters long, in the order drawn."""
    letters = "abcdefghijklmnopqrstuvwxyz"
    words, seen = [], set()
    while len(words) < count:
        w = "".join(rng.choice(letters) for _ in range(rng.randint(shortest, longest)))
        if w not in seen:
            seen.add(w)
            words.append(w)
    return words


def write(f, target, rng):
    words = distinct_words(rng, VOCABULARY, 2, 11)
    cum = list(itertools.accumulate(1.0 / rank for rank in range(1, VOCABULARY + 1)))
    written = 0
    while written < target:
        drawn = rng.choices(words, cum_weights=cum, k=110000)
        lines, at = [], 0
        while at < len(drawn):
            n = rng.randint(8, 14)
            lines.append(" ".join(drawn[at:at + n]) + "\n")
            at += n
        chunk = "".join(lines)
        f.write(chunk)
        written += len(chunk)
