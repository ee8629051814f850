# Counts the words of its input: one line "word count" per distinct word.
# Run on parts of a file, its outputs are merged by merge_counts.awk.
{
    for (i = 1; i <= NF; i++)
        count[$i]++
}
END {
    for (w in count)
        print w, count[w]
}
