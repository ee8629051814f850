# next and exit while another call's arguments are being evaluated, inside
# print, printf and sprintf.
function skip(p) { if (p % 2) next; return p }
function f(a, b, c) { return a b c }
function stop() { exit 1 }
{
    print f($1, skip(NR), $2)
    printf "%s %s\n", $1, skip(NR + 1)
    s = sprintf("%s-%s", $2, skip(NR))
}
END {
    print NR
    print f("x", stop(), "y")
}
