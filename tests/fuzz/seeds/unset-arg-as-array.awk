# An unset variable passed to a function that uses it as an array: split
# into the parameter, then delete of the variable in the caller.
function sp(a, s) { return split(s, a) }
function touch(a) { return 1 }
BEGIN {
    n = sp(u, "a b c")
    print n, u[1], u[3]
    touch(w)
    delete w
    w["k"] = 1
    for (k in w) print k, w[k]
    delete u
    print length(u[1])
}
