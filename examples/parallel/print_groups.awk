# The END rule of groupby.awk and merge_groups.awk (given to doro with a
# second -f): one line "key count sum min max mean" per key of the arrays n,
# sum, lo and hi.
END {
    # The sum is rounded to 12 digits, and the mean made from that: sums
    # of fractions added up in another order differ in their last bits.
    for (k in n) {
        s = sprintf("%.12g", sum[k])
        printf "%s %d %s %.12g %.12g %.6f\n", k, n[k], s, lo[k], hi[k], s / n[k]
    }
}
