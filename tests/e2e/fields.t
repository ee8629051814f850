# Fields: FS forms, lazy splitting, NF and field assignment with the
# rebuilt $0, a new FS taking effect from the next record, FIELDWIDTHS,
# split().

# -- FS forms
=== default FS: leading and trailing blanks make no fields
--- args: '{ print NF ":" $1 ":" $2 ":" }'
--- stdin
  a  b  
--- stdout
2:a:b:
=== default FS: a newline inside $0 separates fields, except under --posix
--- args: 'BEGIN { $0 = "a\nb c"; print NF; print $1 }'
--- stdout
3
a
=== --posix: only blanks and tabs separate
--- args: --posix 'BEGIN { $0 = "a\nb c"; print NF; print $1 }'
--- stdout
2
a
b
=== one character: empty fields between and after separators
--- args: -F, '{ print NF; for (i = 1; i <= NF; i++) printf "[%s]", $i; print "" }'
--- stdin
a,,b,

--- stdout
4
[a][][b][]
0

--- status: 0
=== a single tab: adjacent tabs enclose an empty field, blanks belong to fields
--- args: 'BEGIN { FS = "\t" } { printf "%d", NF; for (i = 1; i <= NF; i++) printf "[%s]", $i; print "" }'
--- stdin
 a		b
--- stdout
3[ a][][b]
=== one-character FS is literal: bar and dot
--- args: 'BEGIN { FS = "|" } { print $2 } END { FS = "."; $0 = "x.y"; print $2 }'
--- stdin
a|b.c
--- stdout
b.c
y
=== empty FS splits every character; --traditional keeps the whole record
--- args: 'BEGIN { FS = "" } { print NF, $2 }'
--- stdin
abc
--- stdout
3 b
=== empty FS under --traditional
--- args: --traditional 'BEGIN { FS = "" } { print NF, $1 }'
--- stdin
abc
--- stdout
1 abc
--- status: 0

=== a longer FS is a regexp
--- args: -F '[|.]' '{ print NF, $3 }'
--- stdin
a|b.c
--- stdout
3 c
=== IGNORECASE with a letter FS splits on both cases
--- args: 'BEGIN { FS = "x"; IGNORECASE = 1 } { print NF, $2 }'
--- stdin
aXbxc
--- stdout
3 b
=== split with a regexp constant
--- args: 'BEGIN { n = split("a1b22c", a, /[0-9]+/); print n, a[1] a[2] a[3] }'
--- stdout
3 abc
--- status: 0
=== a bracket separator under + or alone: separators at the ends and side by side
--- args: '{ n = split($0, a, /[ .;]+/); m = split($0, b, /[.;]/); printf "%d %d [%s] [%s] [%s] [%s]\n", n, m, a[1], a[n], b[2], b[m] }'
--- args: -F '[ .;]+' '{ n = NF; FS = "[.;]"; m = split($0, b); FS = "[ .;]+"; printf "%d %d [%s] [%s] [%s] [%s]\n", n, m, $1, $n, b[2], b[m] }'
--- stdin
 a..b; c.
x;;y
--- stdout
5 5 [] [] [] []
2 3 [x] [y] [] [y]
=== a bracket separator: fields read before NF, pieces longer than four bytes
--- args: -F '[;:]+' '{ printf "%s|%s|", $1, $2; print NF, "[" $NF "]"; n = split($0, a, /[;:]/); print n, "[" a[n - 1] "]" }'
--- stdin
abcdefgh;ijklmnopq::r
abcdefg;
;;abcdefghijk
ab:cd
--- stdout
abcdefgh|ijklmnopq|3 [r]
4 []
abcdefg||2 []
2 [abcdefg]
|abcdefghijk|2 [abcdefghijk]
3 []
ab|cd|2 [cd]
2 [ab]

# -- lazy splitting and references
=== a reference past the end gives "" and leaves NF
--- args: '{ x = $7; print "[" x "]", NF }'
--- stdin
a b c
--- stdout
[] 3
=== $NF and $(NF-1)
--- args: '{ print $NF, $(NF - 1) }'
--- stdin
a b c
--- stdout
c b
--- status: 0
=== a field, a record and an assigned $0 kept in variables outlive the records after them
--- args: '{ if (NR == 1) { x = $1; y = $0; $0 = "p q"; w = $0 } if (z ~ ($0 = sprintf("%d", NR))) n++; print x, y, w, $0, n + 0 }'
--- stdin
a b
c d
e f
--- stdout
a a b p q 1 0
a a b p q 2 0
a a b p q 3 0
--- status: 0

# -- NF assignment
=== lowering NF cuts $0
--- args: '{ NF = 2; print; print NF }'
--- stdin
a b c
--- stdout
a b
2
=== raising NF adds empty fields joined by OFS, and they then exist
--- args: 'BEGIN { OFS = "-" } { NF = 5; print; $4 = "x"; print; print NF }'
--- stdin
a b c
--- stdout
a-b-c--
a-b-c-x-
5
--- status: 0

# -- field assignment and the rebuilt $0
=== assigning past the end extends NF
--- args: '{ $5 = "x"; print; print NF }'
--- stdin
a b c
--- stdout
a b c  x
5
=== $0 is rebuilt with OFS only when a field changed
--- args: 'BEGIN { OFS = ":" } { print; $1 = $1; print }'
--- stdin
a   b
--- stdout
a   b
a:b
=== a number assigned to a field joins $0 with its text
--- args: '{ $2 = 3.5 * 2; print; print ($2 == 7) }'
--- stdin
a b c
--- stdout
a 7 c
1
=== assigning $0 re-splits it
--- args: '{ $0 = "p q r s"; print NF, $3 }'
--- stdin
a b
--- stdout
4 r
=== a field that looks numeric compares as a number
--- args: '{ print ($1 == 10), ($2 < 9) }'
--- stdin
10.0 10
--- stdout
1 0
--- status: 0

# -- changing FS
=== a new FS leaves the current record alone and applies from the next
--- args: '{ FS = ":"; print $1 }'
--- stdin
a:b c
d:e f
--- stdout
a:b
d
=== assigning $0 after FS changed splits with the new FS
--- args: '{ FS = ":"; $0 = $0; print $1 }'
--- stdin
a:b c
--- stdout
a
=== -F sets FS before the first record
--- args: -F: '{ print $2 }'
--- stdin
a:b:c
--- stdout
b
--- status: 0

# -- FIELDWIDTHS
=== widths cut the record; bytes past the last width belong to no field
--- args: 'BEGIN { FIELDWIDTHS = "2 3" } { printf "%d", NF; for (i = 1; i <= NF; i++) printf "[%s]", $i; print "" }'
--- stdin
abcdefg
abc

--- stdout
2[ab][cde]
2[ab][c]
0
=== a width list stops at the first thing that is not a number
--- args: 'BEGIN { FIELDWIDTHS = "2,3" } { print NF, $1 }'
--- stdin
abcdef
--- stdout
1 ab
=== assigning FS returns to FS splitting
--- args: 'BEGIN { FIELDWIDTHS = "1 1" } NR == 1 { print $1; FS = " " } NR == 2 { print $1 }'
--- stdin
xy z
uv w
--- stdout
x
uv
=== --lint notes FIELDWIDTHS once
--- args: --lint 'BEGIN { FIELDWIDTHS = "1"; FIELDWIDTHS = "2" }'
--- stderr
doro: cmd. line:1: warning: use of FIELDWIDTHS is a doro extension
--- status: 0

# -- split()
=== split with the default FS, an empty and a one-character separator
--- args: 'BEGIN { n = split("a b  c", a); print n, a[3]; n = split("abc", b, ""); print n, b[2]; n = split("a:b:", c, ":"); print n, "[" c[3] "]" }'
--- stdout
3 c
3 b
3 []
=== split clears the array and numbers elements from 1
--- args: 'BEGIN { a["x"] = 1; n = split("p q", a); print n, ("x" in a), a[1], a[2] }'
--- stdout
2 0 p q
=== split of an element into its own array uses the old value
--- args: 'BEGIN { a[1] = "u v w"; n = split(a[1], a); print n, a[1], a[3] }'
--- stdout
3 u w
=== split of an empty string makes an empty array
--- args: 'BEGIN { a[1] = 1; print split("", a); for (k in a) n++; print n + 0 }'
--- stdout
0
0
=== split again into its array: the same elements and order as a new array, no piece past the count
--- args: -f reuse.awk
--- file reuse.awk
function order(arr,   k, s) { for (k in arr) s = s " " k "=" arr[k]; return s }
function fresh(t,   f) { split(t, f); return order(f) }
function words(n, w,   i, s) { for (i = 1; i <= n; i++) s = s " " w i; return s }
BEGIN {
    m = split("3 5 1 0 150 200 2 142 143 12 7 9 4", sizes)
    for (i = 1; i <= m; i++) {
        t = words(sizes[i], i % 2 ? "w" : "longer")
        n = split(t, a)
        print n, (order(a) == fresh(t) ? "same" : "differs"), ((n + 1) in a), ((n + 2) in a), (n <= 5 ? order(a) : "")
        if (i == 12) { x = a[9]; delete a[2]; a[2] = "back" }
    }
    print x
}
--- stdout
3 same 0 0  1=w1 2=w2 3=w3
5 same 0 0  4=longer4 5=longer5 1=longer1 2=longer2 3=longer3
1 same 0 0  1=w1
0 same 0 0 
150 same 0 0 
200 same 0 0 
2 same 0 0  1=w1 2=w2
142 same 0 0 
143 same 0 0 
12 same 0 0 
7 same 0 0 
9 same 0 0 
4 same 0 0  4=w4 1=w1 2=w2 3=w3
longer9
=== split again: pieces kept in variables keep their texts
--- args: 'BEGIN { split("abc def", a); x = a[1]; y = a[2]; split("q r", a); print x, y, a[1], a[2]; split("ghi jkl mno", a); print x, y, a[1], a[3] }'
--- stdout
abc def q r
abc def ghi mno
=== split again after elements were changed, added and deleted
--- args: 'BEGIN { split("1 2 3", a); a[2] += 5; split("4 5 6 7", a); print a[1] + a[2], a[4]; split("8 9", a); a["x"]; split("1 2 3", a); for (k in a) s = s k; print s; split("4 5 6", a); delete a[3]; split("7 8 9 10", a); for (k in a) t = t k a[k] " "; print t }'
--- stdout
9 7
123
410 17 28 39 
=== numbers as subscripts of split's pieces: integers find them, other texts are other elements
--- args: 'BEGIN { split("u v w", a); x = "02"; print a[2], a[2.0], a[x] "", a[x + 0], a[2.5] "", a[4] "", a[0] ""; for (k in a) s = s k " "; print s; split("p q", b); delete b[1]; b[3] = "r"; print b[1] "", b[2], b[3]; split("a b c", c); c["x"] = 1; split("d e", c); print c[1], c[2], c[3] "" }'
--- stdout
v v  v   
4 02 0 1 2.5 2 3 
 q r
d e 
=== split of $0 reads the text $0 had when split began, whatever the separator or a later assignment does
--- args: 'function f() { getline; return ":" } NR == 1 { n = split($0, a, f()); print n, a[1], a[2], $0 } END { $0 = "x y:z"; n = split($0, b, ":"); $0 = "q"; print n, b[1], b[2], $0 }'
--- stdin
a:b
c:d:e
--- stdout
2 a b c:d:e
2 x y z q
=== split's separator sees the array already emptied
--- args: 'function f(  k, c) { for (k in a) c++; a["z"] = 1; return c + 0 } BEGIN { split("a b c", a); n = split("x0y", a, f()); print n, ("z" in a), a[1], a[2]; for (k in a) m++; print m }'
--- stdout
2 1 x y
3
=== split's separator may split into the same array
--- args: 'function g() { split("p q r s", a); return ":" } BEGIN { split("a b c", a); n = split("x:y", a, g()); for (k = 1; k <= 4; k++) s = s a[k]; print n, s }'
--- stdout
2 xyrs
=== split's separator may split into another array and read the emptied one
--- args: 'function h() { split("p q r s", b); return a[2] } BEGIN { split("a b c", a); n = split("x y", a, h()); for (k in a) m++; print n, m, "[" a[1] "]" "[" a[2] "]"; print b[4] }'
--- stdout
3 3 [x][ ]
s
=== a for-in loop whose body splits into its array ends
--- args: 'BEGIN { split("a b c", a); for (k in a) { n++; split("x y z w", a) } print (n > 0 && n < 100) }'
--- stdout
1
=== split into a scalar is fatal
--- args: 'BEGIN { x = 1; split("a", x) }'
--- stderr
doro: cmd. line:1: fatal: second argument of split is not an array
--- status: 2
=== a separator search that gives up ends the run instead of cutting wrongly
--- args: -v IGNORECASE=1 -F '(a*)*b' '{ print NF }'
--- stdin
aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabx
--- stderr
doro: cmd. line:1: (FILENAME=- FNR=1) fatal: regular expression too complex: matcher gave up
--- status: 2
=== the DFA finds the separator the matcher would give up on
--- not-with: nodfa
--- args: -F '(a*)*b' '{ print NF, $2 }'
--- stdin
aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabx
--- stdout
2 x

=== a rebuilt $0 kept in a variable survives the next records and their rebuilds
--- args: '{ $2 = "x"; if (NR == 1) y = $0; if (NR == 2) { z = $0; $0 = "q r s"; $3 = "t" } } END { print y; print z; print }'
--- stdin
a b c d
e f g h
i j k l
m n
--- stdout
a x c d
e x g h
m x

# -- former bugs
=== a field made by assigning NF printed from an area not made yet
--- args: -v NF=3 'BEGIN { print $2, 1; print NF }'
--- stdout
 1
3
=== $0 assigned a number: print under another OFMT freed the text the fields point into
--- args: 'BEGIN { OFMT = "%.1f"; $0 = 3.25; n = NF; print; print $1; CONVFMT = "%.3f"; x = $0 ""; print $1, x }'
--- stdout
3.25
3.25
3.25 3.25
=== an empty field kept pointing into the old record after a rebuild
--- args: 'BEGIN { FIELDWIDTHS = "2 3 4" } { $0 = $0 " 1"; $(NF + 1) = NF; print $0; print sub(/(a|)b/, "&&", $(NF - 1)), NF }'
--- stdin

--- stdout
 1   3
0 4
