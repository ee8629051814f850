# delete A[e] where evaluating e empties or refills A.
BEGIN {
    A[1]; A[2]; A["x"] = 3
    delete A[split("", A)]
    A[1] = "a"
    delete A[split("p q r", A)]
    delete A[(A["q"] = 1)]
    A[split("s t", A)] = 1
    for (k in A) print k, A[k]
}
