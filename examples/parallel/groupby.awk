# Groups records by their first field (KEY, default 1) and summarises
# another (VALUE, default 3): "key count sum min max mean" per key.
# Run it with print_groups.awk:  doro -f groupby.awk -f print_groups.awk
# On parts of a file, its outputs are merged by merge_groups.awk.
BEGIN {
    if (KEY == "") KEY = 1
    if (VALUE == "") VALUE = 3
}
{
    k = $KEY
    v = $VALUE + 0
    if (!(k in n) || v < lo[k]) lo[k] = v
    if (!(k in n) || v > hi[k]) hi[k] = v
    n[k]++
    sum[k] += v
}
