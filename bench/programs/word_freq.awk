# Word frequency: every field of running text counted in an array, the
# counts printed with for-in.
# input: text
# output: any order
{ for (i = 1; i <= NF; i++) count[$i]++ }
END { for (w in count) print w, count[w] }
