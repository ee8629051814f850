# Reading a file with getline in a loop from BEGIN.
BEGIN {
    f = ARGV[1]
    while ((getline line < f) > 0) {
        n++
        c += length(line)
    }
    print n, c
}
