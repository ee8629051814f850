# A filter by an alternation of words, the matching records printed.
# input: service
/timeout|refused|denied|reset|limited/
