# Assigning CONVFMT (and OFMT, SUBSEP) inside the expression that converts
# a number: the old format text was freed while still in use, and in
# y (CONVFMT = "%d") y the left y's text was remade in place ("3") but kept
# its old length (7), printing stale bytes (seen only with --compare).
BEGIN {
    x = "a" (CONVFMT = 0.5)
    print x
    y = 3.14159
    z = y (CONVFMT = "%d") y
    print z
    A[(CONVFMT = "%.2f")] = y
    B[y (SUBSEP = ":") y] = 1
    for (k in A) print k, A[k]
    for (k in B) print k
    print (OFMT = "%.1f") y, y + 0
}
