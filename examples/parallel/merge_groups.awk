# Merges the outputs of groupby.awk run on parts of a file: adds the counts
# and sums, keeps the smallest minimum and the largest maximum, and computes
# the mean again, giving what one run on the whole file gives.  Run it
# with print_groups.awk:  doro -f merge_groups.awk -f print_groups.awk
{
    k = $1
    if (!(k in n) || $4 < lo[k]) lo[k] = $4 + 0
    if (!(k in n) || $5 > hi[k]) hi[k] = $5 + 0
    n[k] += $2
    sum[k] += $3
}
