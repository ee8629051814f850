# Merges the outputs of wordcount.awk run on parts of a file: adds up the
# counts of each word, giving what one run on the whole file gives.
{ count[$1] += $2 }
END {
    for (w in count)
        print w, count[w]
}
