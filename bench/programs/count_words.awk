# Array counting by a field.
{ count[$4]++ } END { for (w in count) print w, count[w] | "sort"; close("sort") }
