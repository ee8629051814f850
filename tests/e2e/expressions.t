# Expressions: arithmetic and its fatal errors, power, precedence,
# comparisons as numbers or texts, truth, concatenation, assignments and
# increments, conversions seen through print (OFMT) and concatenation
# (CONVFMT), array references and `in`.

=== arithmetic operators and unary minus
--- args: 'BEGIN { print 1 + 2, 7 - 10, 6 * 7, 7 / 2, 7 % 3, -7 % 3, 7 % -3, 5.5 % 2, -"3", +"4x" }'
--- stdout
3 -3 42 3.5 1 -1 1 1.5 -3 4
=== power: integral exponents multiply, others use the library
--- args: 'BEGIN { print 2^3, 2^-1, 2^0.5, 0^0, 2^10, (-2)^3, (-3)^2; x = 4; x ^= -1; print x, 4^-1 }'
--- stdout
8 0.5 1.41421 1 1024 -8 9
0.25 0.25
=== power: overflow and underflow keep the sign of an odd power
--- args: 'BEGIN { print 2^1024, (-2)^1025, (-2)^1024, 0.5^2000, (-1)^2147483647, (-1)^2000000000 }'
--- stdout
inf -inf inf 0 -1 1
=== precedence and grouping
--- args: 'BEGIN { print -2^2, 2^3^2, 1 + 2 * 3, (1 + 2) * 3, !0 + 1, 10 - 2 - 3, 2 * 3 % 4; x = 3; print 1 " " -1, x -1, 2 3 * 4 }'
--- stdout
-4 512 7 9 2 5 2
1-1 2 212
=== conditional expression groups to the right; assignment chains
--- args: 'BEGIN { print 1 ? "y" : "n", 0 ? "a" : 0 ? "b" : "c"; x = y = 7; print x, y }'
--- stdout
y c
7 7
--- status: 0

# -- comparisons and truth
=== numbers compare as numbers, strings as texts, unset equals 0 and ""
--- args: 'BEGIN { print (10 < 9), ("10" < "9"), ("abc" < "abd"), ("ab" < "abc"), (x == 0), (x == ""), (2 == 2.0), ("a" != "a") }'
--- stdout
0 1 1 1 1 1 1 0
=== variables and locals against NF, NR and FNR: numbers compare as numbers, strings as texts
--- args: 'function f(  i) { for (i = 1; i <= NF; i++) n++; return n } { s = "10"; u = "x"; print f(), (s < NF), (NF < s), (u < NR), (NR == FNR), (v < NF) }'
--- stdin
a b c d e f g h i
--- stdout
9 1 0 0 1 1
=== input that looks numeric compares as a number, against a string constant as text
--- args: '{ print ($1 < $2), ($1 < "10"), ($1 == 2), ($3 == 0) }'
--- stdin
2 10 abc
--- stdout
1 0 1 0
=== truth of values, && and || short-circuit
--- args: 'BEGIN { print !0, !1, !"", !"a", !"0", 1 && 0, 1 || 0, 0 || "", 0 && x++, 1 || y++; print x + 0, y + 0 }'
--- stdout
1 0 1 0 0 0 1 0 0 1
0 0
=== input text "0" is false, " 0 " too, "0x" is true
--- args: '{ print ($1 ? "t" : "f") }'
--- stdin
0
 0 
0x
.0

--- stdout
f
f
t
f
f
=== IGNORECASE: input text 0 turns folding off, the string constant "0" turns it on
--- args: '{ IGNORECASE = $1; print ("ABC" == "abc") } END { IGNORECASE = "0"; print ("ABC" == "abc") }'
--- stdin
0
1
--- stdout
0
1
1
--- status: 0

# -- conversions
=== integral values print as integers whatever OFMT and CONVFMT say
--- args: 'BEGIN { OFMT = "%.2f"; CONVFMT = "%.3e"; print 17, 17 "", 1e6, -5, 2147483647 "" }'
--- stdout
17 17 1000000 -5 2147483647
=== print uses OFMT, concatenation CONVFMT
--- args: 'BEGIN { OFMT = "%.2f"; print 3.14159, 3.14159 "", -0.5; CONVFMT = "%.3f"; print (0.1 ""), 0.1 }'
--- stdout
3.14 3.14159 -0.50
0.100 0.10
=== 0.1 + 0.2 is 0.3; values beyond 32 bits go through the format
--- args: 'BEGIN { print 0.1 + 0.2, 2147483648 "", 2147483648, 1e20 "", 100000000000000000000 }'
--- stdout
0.3 2.14748e+09 2.14748e+09 1e+20 1e+20
=== a value converted before CONVFMT changed is converted again
--- args: 'BEGIN { x = 3.14159; a = x ""; CONVFMT = "%.2f"; b = x ""; print a, b }'
--- stdout
3.14159 3.14
--- status: 0

# -- concatenation
=== operands joined in order; a later assignment does not change an earlier operand
--- args: 'BEGIN { x = "a"; print x (x = "b"), x; $0 = "p q"; print $1 ($1 = "z") $1 }'
--- stdout
ab b
pzz
=== a long chain
--- args: 'BEGIN { s = 1 2 3 4 5 6 7 8 9 10 11 12 "-" (1 + 1) "x" 0.5; print s }'
--- stdout
123456789101112-2x0.5
=== numbers joined: integers as digits up to 2^31 - 1 and down to -2^31, the rest through CONVFMT
--- args: 'BEGIN { CONVFMT = "%.2g"; x = 3; y = -0; z = 2147483647; w = -2147483648; v = 2147483648; u = 0.5; s = "a" x y z w v u (x + 1) (-x) (1e300 * 1e300); print s; print x, z v; i = 7; t = i ""; i++; print t, i, (2 < 10) (i > 2) }'
--- stdout
a302147483647-21474836482.1e+090.54-3inf
3 21474836472.1e+09
7 8 11
--- status: 0

# -- assignments and increments
=== left operand first: i++ + i++
--- args: 'BEGIN { i = 1; print i++ + i++, i; j = 5; print j--, j, --j, ++j }'
--- stdout
3 3
5 4 3 4
=== operator-assignments on variables, elements and fields
--- args: 'BEGIN { x = 10; x += 5; x -= 3; x *= 2; x /= 8; x %= 2; print x; a["k"] = 2; a["k"] ^= 10; print a["k"]; $0 = "1 2"; $2 += 40; print }'
--- stdout
1
1024
1 42
=== a field number is truncated; NF read splits the whole record
--- args: 'BEGIN { $0 = "a b c"; print $1.9, $(1 + 1), NF; $5 = "e"; print; print NF }'
--- stdout
a b 3
a b c  e
5
=== NR and FNR read as the current counts, assignment sets them
--- args: '{ n = NR } END { print n, NR, FNR; NR = 10; print NR }'
--- stdin
a
b
--- stdout
2 2 2
10
--- status: 0

=== increments and sums on plain variables: the right side first, texts converted
--- args: 'BEGIN { c = 1; c += (c = 5); x = "3x"; x++; y = "abc"; y -= 2; n = 7; m = n; n++; print c, x, y, m, n }'
--- stdout
10 4 -2 7 8
=== remainders of integers: the dividend's sign, -0, operands near and past 2^53, fractions
--- args: 'BEGIN { printf "%g %g %g %.17g %g %g", -1000 % 1000, 1000 % -1000, -7 % 2, 2^53 % 3, 2^60 % 7, 7.5 % 2; x = -6; x %= 3; printf " %g\n", x }'
--- stdout
-0 0 -1 2 1 1.5 -0
=== a number whose text was made is shared by assignment; updating one leaves the other
--- args: 'BEGIN { n = 1; t = n ""; s = n; n += 1; n++; print s, n; m = 5; u = m ""; v = m; m++; print v, m }'
--- stdout
1 3
5 6
=== NR and FNR as texts follow every record
--- args: '{ s = NR ""; t = FNR ""; print s, t, NR, FNR }'
--- stdin
a
b
c
--- stdout
1 1 1 1
2 2 2 2
3 3 3 3

# -- arrays in expressions
=== elements, `in` without creation, multiple subscripts joined by SUBSEP
--- args: 'BEGIN { a["x"]; print ("x" in a), ("y" in a); for (k in a) n++; print n; b[1, 2] = 3; print ((1, 2) in b), ((2, 1) in b); for (k in b) { split(k, p, SUBSEP); print p[1] "|" p[2] } }'
--- stdout
1 0
1
1 0
1|2
--- status: 0
=== indices of every length, past 65534 bytes too, keep their whole texts through for-in and delete
--- args: 'BEGIN { for (n = 1; n <= 65536; n *= 2) { s = sprintf("%" n "s", "x"); a[s] = n; a[s "y"] = -n } for (k in a) { t += length(k); c++ } print c, t; print a[s], a[s "y"], (s "z" in a); delete a[s]; c = 0; for (k in a) c++; print (s in a), (s "y" in a), c }'
--- stdout
34 262159
65536 -65536 0
0 1 33

# -- matching
=== ~ and !~ with constant and dynamic regexps; a bare regexp matches $0
--- args: '/b/ { print "m", $0 } $0 !~ /a|b/ { print "n", $0 } { x = "q"; print ($0 ~ x), ($0 ~ "^" $0 "$"), !/a/ }'
--- stdin
a
b
q
--- stdout
0 1 0
m b
0 1 1
n q
1 1 1
=== IGNORECASE folds matching
--- args: 'BEGIN { print ("ABC" ~ /abc/); IGNORECASE = 1; print ("ABC" ~ /abc/), ("ABC" ~ "b"), ("ABC" !~ "b") }'
--- stdout
0
1 1 0
--- status: 0

# -- fatal errors
=== division by zero
--- args: 'BEGIN { print "before"; print 1 / 0 }'
--- stdout
before
--- stderr
doro: cmd. line:1: fatal: division by zero attempted
--- status: 2
=== remainder by zero
--- args: 'BEGIN { x = 0; print 1 % x }'
--- stderr
doro: cmd. line:1: fatal: division by zero attempted in mod
--- status: 2
=== /= by zero
--- args: 'BEGIN { x = 1; x /= 0 }'
--- stderr
doro: cmd. line:1: fatal: division by zero attempted in /=
--- status: 2
=== %= by zero shows one percent sign
--- args: 'BEGIN { x = 1; x %= 0 }'
--- stderr
doro: cmd. line:1: fatal: division by zero attempted in %=
--- status: 2
=== negative field number
--- args: 'BEGIN { i = -1; print $i }'
--- stderr
doro: cmd. line:1: fatal: attempt to access field -1
--- status: 2
=== an array used as a scalar
--- args: 'BEGIN { a[1]; print a }'
--- stderr
doro: cmd. line:1: fatal: attempt to use array `a' in a scalar context
--- status: 2
=== assignment to an array
--- args: 'BEGIN { a[1]; a = 1 }'
--- stderr
doro: cmd. line:1: fatal: attempt to use array `a' in a scalar context
--- status: 2
=== a scalar used as an array
--- args: 'BEGIN { x = 1; x[1] = 1 }'
--- stderr
doro: cmd. line:1: fatal: attempt to use scalar as array
--- status: 2
=== a function name as a value
--- args: -f prog.awk
--- file prog.awk
function f(a) { return a }
BEGIN { print f }
--- stderr
doro: prog.awk:2: fatal: function `f' called with space between name and (,
or used in other expression context
--- status: 2
=== assignment to a function
--- args: -f prog.awk
--- file prog.awk
function f(a) { return a }
BEGIN { f = 2 }
--- stderr
doro: prog.awk:2: fatal: `f' is a function, assignment is not allowed
--- status: 2
=== a function used as an array
--- args: -f prog.awk
--- file prog.awk
function f(a) { return a }
BEGIN { f[1] = 2 }
--- stderr
doro: prog.awk:2: fatal: attempt to use function `f' as array
--- status: 2
=== the message names the line of the statement
--- args: -f prog.awk
--- file prog.awk
BEGIN {
  x = 1
  y = x / 0
}
--- stderr
doro: prog.awk:3: fatal: division by zero attempted
--- status: 2

# -- lint
=== assignment used as a condition
--- args: --lint 'BEGIN { if (x = 1) print "y" }'
--- stdout
y
--- stderr
doro: cmd. line:1: warning: assignment used in conditional context
--- status: 0

# -- former bugs
=== a huge odd power of -1 answers at once (no long multiplication loop)
--- args: 'BEGIN { print (-1)^2147483647 }'
--- stdout
-1
--- status: 0
=== a comparison's left value was released when the right side assigned its variable
--- args: 'BEGIN { x = "a" 1; print (x == (x = "y")), (x < (x = "z")) } { print ($1 == ($1 = "q")), ($0 != ($0 = "r")) }'
--- stdin
b c
--- stdout
0 1
0 1
--- status: 0
=== a left-hand subscript or field number that assigns the right side's variable kept a released value
--- args: 'BEGIN { x = "abc" "d"; a[x = "q"] = x; a[1, x = "r"] = x; for (k in a) print a[k] } { y = "v" NR; $(y = 2) = y; print }'
--- stdin
b c
--- stdout
abcd
q
b v1
--- status: 0
=== a number's text made again under a new CONVFMT lost its other holders (released while still held)
--- args: 'BEGIN { x = 0.1 + 1 / 7; y = x ""; z = x; CONVFMT = "%.2g"; w = x ""; z = 1; print x, y, w, x "" }'
--- stdout
0.242857 0.242857 0.24 0.24
--- status: 0
=== a value assigned to a field was released when a later operand or the target $0 rebuilt the record
--- args: '{ print (($2 += 1) == $0), ($2 += 1) $0; $0 = $3 += 5; print; print NF }'
--- stdin
a b c
--- stdout
0 2a 2 c
5
1
--- status: 0
=== the value of an assignment to CONVFMT converted under the new CONVFMT read the freed old text
--- args: 'BEGIN { x = "a" (CONVFMT = 0.5); print x; A[CONVFMT = 0.25]; for (k in A) print k; CONVFMT = "%d"; B[CONVFMT -= 2]; for (k in B) print k }'
--- stdout
a0.5
0.5
-2
=== OFS and ORS keep their text when their numbers are converted again under a new CONVFMT
--- args: 'BEGIN { OFS = 0.5; ORS = 0.25; CONVFMT = "%.2f"; x = OFS ORS; printf "%s|", x; print "a", "b" }'
--- stdout -n
0.500.25|a0.5b0.25
=== a concatenation operand converted again under a CONVFMT a later operand set kept its first length
--- args: 'BEGIN { y = 3.14159; print y (CONVFMT = "%d") y; z = 2.5; print z, (CONVFMT = "%.1f") z }'
--- stdout
3.14159%d3
2.5 %.1f2.5
=== sprintf's format converted again under a CONVFMT an argument set
--- args: 'BEGIN { f = 0.5; print sprintf(f, CONVFMT = "%d") }'
--- stdout
0.5
=== a field number below 1 but not 0 ($(0.999)) is $0: reading it rebuilt the record under a concatenation
--- args: 'BEGIN { $2 -= 2147483648; $NF = $NF ":" (($(0.999)) - 1.5); print $0 }'
--- stdout
 -2147483648:-2.14748e+09
