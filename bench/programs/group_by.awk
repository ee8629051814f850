# Group-by: count and total per key, few keys.
{ n[$4]++; total[$4] += $2 }
END { for (k in n) print k, n[k], total[k] | "sort"; close("sort") }
