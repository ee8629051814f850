# x = f(x) ":" f(x): the result of f is its parameter, a copy of x.
function f(p) { return p }
function first() { return $1 }
BEGIN {
    x = "a" "b"
    x = f(x) ":" f(x)
    print x
    $0 = "p q"
    y = first() first() $1
    print y, $0
}
