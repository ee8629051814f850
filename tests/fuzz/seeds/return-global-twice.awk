# A function returning a global, called twice in one concatenation: the
# result shared the global's node, so g() g() freed v's text.
function g() { return v }
function h() { v = v "x"; return v }
BEGIN {
    v = "a" "b"
    s = g() g()
    print s, v
    t = h() "-" h()
    print t, v
}
