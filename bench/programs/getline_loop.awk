# Reading a file with getline in a loop from BEGIN, four times over.
BEGIN {
    f = ARGV[1]
    for (k = 0; k < 4; k++) {
        while ((getline line < f) > 0) {
            n++
            c += length(line)
        }
        close(f)
    }
    print n, c
}
