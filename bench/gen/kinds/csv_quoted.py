"""The rows of csv_plain (the same seed gives the same rows), every field in
double quotes."""

from kinds import csv_plain


def write(f, target, rng):
    csv_plain.write_rows(f, target, rng, True)
