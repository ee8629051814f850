# User functions: frames, scalars by value and arrays by reference, an
# unset argument becoming an array in the caller, extra arguments, return
# values, recursion, next/exit leaving calls, and the messages of calls.

=== scalars are passed by value; parameters hide globals
--- args: 'function f(x) { x = 1 } BEGIN { x = 2; f(x); f(0); print x }'
--- stdout
2
=== recursion
--- args: 'function fact(n) { return n <= 1 ? 1 : n * fact(n - 1) } function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } BEGIN { print fact(10), fib(20) }'
--- stdout
3628800 6765
=== deep recursion grows the frame list
--- args: 'function d(n) { return n == 0 ? 0 : 1 + d(n - 1) } BEGIN { print d(5000) }'
--- stdout
5000
=== no return, or return without a value, gives the empty value
--- args: 'function f() { } function g() { return } BEGIN { x = f(); y = g(); print "[" x "]" (x == 0) (x == "") "[" y "]" }'
--- stdout
[]11[]
=== extra locals start empty on every call
--- args: 'function f(a,  loc) { loc = loc "x"; return loc } BEGIN { print f(), f() }'
--- stdout
x x
=== the returned value of a variable stays intact for its variable
--- args: 'function f(a) { return a } BEGIN { x = "abc"; print f(x) x; y = f(x); print y, x }'
--- stdout
abcabc
abc abc
--- status: 0

# -- arrays
=== arrays are passed by reference, also through two calls
--- args: 'function g(b) { b["n"]++ } function f(a) { g(a) } BEGIN { f(arr); f(arr); print arr["n"] }'
--- stdout
2
=== an unset variable becomes an array in the caller
--- args: 'function f(a) { a["k"] = "x" } BEGIN { f(u); for (k in u) print k, u[k] }'
--- stdout
k x
=== a local array is emptied between calls
--- args: 'function f(a,  t) { t[a] = 1; for (k in t) n++; return n } BEGIN { f(1); print f(2) }'
--- stdout
2
=== a for-in loop over a global array recurses safely
--- args: 'function f(n) { if (n > 0) for (k in A) f(n - 1); c++ } BEGIN { A[1]; A[2]; f(3); print c }'
--- stdout
15
=== a scalar argument cannot become an array
--- args: 'function f(a) { a[1] = 1 } BEGIN { v = 5; f(v) }'
--- stderr
doro: cmd. line:1: fatal: attempt to use scalar parameter 1 as an array
--- status: 2
=== an array parameter used as a scalar names the caller's array
--- args: 'function f(a) { print a } BEGIN { z[1]; f(z) }'
--- stderr
doro: cmd. line:1: fatal: attempt to use array `z' in a scalar context
--- status: 2
=== a local array used as a scalar is named by its parameter number
--- args: 'function f(p, a) { a[1] = 1; a = 2 } BEGIN { f() }'
--- stderr
doro: cmd. line:1: fatal: attempt to use array `parameter #2' in a scalar context
--- status: 2

# -- calls and arguments
=== more arguments than declared: a warning per call, the extras are not evaluated
--- args: 'function f(a, b) { return a + b } BEGIN { print f(1, 2, x++); print f(3, 4, x++); print x + 0 }'
--- stdout
3
7
0
--- stderr
doro: cmd. line:1: warning: function `f' called with more arguments than declared
doro: cmd. line:1: warning: function `f' called with more arguments than declared
=== an undefined function is fatal when the call runs
--- args: 'BEGIN { print "a"; g() }'
--- stdout
a
--- stderr
doro: cmd. line:1: fatal: function `g' not defined
--- status: 2
=== the function's name as a variable inside its body
--- args: 'function f(a) { f = 1 } BEGIN { f(1) }'
--- stderr
doro: cmd. line:1: fatal: can't use function name `f' as variable or array
--- status: 2
=== the function's name as an array inside its body
--- args: 'function f(a) { f[1] = 1 } BEGIN { f(1) }'
--- stderr
doro: cmd. line:1: fatal: can't use function name `f' as variable or array
--- status: 2

# -- leaving calls by next, exit, break
=== next in a function called from a pattern skips that rule and all later ones
--- args: 'function f() { next } $0 == "a" || f() { print "r1", $0 } { print "r2", $0 }'
--- stdin
a
b
c
--- stdout
r1 a
r2 a
=== exit inside while inside a function stops the input; END runs
--- args: 'function f() { while (1) { exit 4 } } { print; f() } END { print "end", NR }'
--- stdin
a
b
--- stdout
a
end 1
--- status: 4
=== after next left a call, the next record's calls and loops work
--- args: 'function f(n) { if (n == 2) next; return n * 10 } { for (i = 0; i < 2; i++) s = s f($1) " " } END { print s }'
--- stdin
1
2
3
--- stdout
10 10 30 30 
=== break in a function body does not reach the caller's loop
--- args: 'function f() { break } BEGIN { while (1) { f() } }'
--- stderr
doro: cmd. line:1: fatal: use of `break' outside a loop is not allowed
--- status: 2
=== --traditional: break in a function body acts as next and leaves the call
--- args: --traditional 'function f() { break } { f(); print "no" } END { print "end", NR }'
--- stdin
a
b
--- stdout
end 2
=== next in a function called from BEGIN
--- args: 'function f() { next } BEGIN { f() }'
--- stderr
doro: cmd. line:1: fatal: `next' cannot be called from a BEGIN rule
--- status: 2
=== nextfile in a function called from END
--- args: 'function f() { nextfile } END { f() }'
--- stderr
doro: cmd. line:1: fatal: `nextfile' cannot be called from an END rule
--- status: 2
=== nextfile in a function goes on with the next file
--- args: 'function f() { nextfile } FNR == 2 { f() } { print FILENAME, $0 }' a b
--- file a
a1
a2
a3
--- file b
b1
b2
--- stdout
a a1
b b1
--- status: 0

# -- former bugs
=== an array built in a callee for an unset caller variable keeps all of its table
--- args: 'function f(a) { for (i = 0; i < 200; i++) a[i] = i } BEGIN { f(u); n = 0; for (k in u) n += u[k]; print n, (150 in u), (250 in u) }'
--- stdout
19900 1 0
--- status: 0
