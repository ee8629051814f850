# Building strings by concatenation in a loop.
BEGIN {
    for (i = 0; i < 1000000; i++) {
        s = s "ab" i
        if (length(s) > 200) {
            n += length(s)
            s = ""
        }
    }
    print n, s
}
