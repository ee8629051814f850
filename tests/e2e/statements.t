# Statements: rule lists and patterns, if, the loops with break and
# continue, for-in, next, exit and its status, delete, break/continue
# outside loops in every mode, and the messages of this area.

=== rules run in order; next skips the later rules for that record
--- args: '{ print "1:" $0 } $0 == "b" { next } { print "2:" $0 }'
--- stdin
a
b
c
--- stdout
1:a
2:a
1:b
1:c
2:c
=== a range selects from its start through its end; both ends on one record select it alone
--- args: '$0 == "b", $0 == "d" { print "r", $0 } $0 == "x", $0 == "x" { print "one", $0 }'
--- stdin
a
b
c
d
e
x
y
x
--- stdout
r b
r c
r d
one x
one x
=== a pattern alone prints the record; an empty action does nothing
--- args: 'NR == 2 {} $0 == "c"'
--- stdin
a
b
c
--- stdout
c
--- status: 0

# -- if and loops
=== if / else, the dangling else belongs to the nearest if
--- args: 'BEGIN { for (i = 0; i < 3; i++) if (i == 0) print "zero"; else if (i == 1) print "one"; else print "other" }'
--- stdout
zero
one
other
=== for without a condition: break after the pre-increment passes 3 leaves 4
--- args: 'BEGIN { for (i = 0; ; ) { if (++i > 3) break }; print i }'
--- stdout
4
=== do runs its body once when the condition is 0; continue goes to the test
--- args: 'BEGIN { do { n++; continue; n = 100 } while (0); print n }'
--- stdout
1
=== continue in a for loop still runs the increment
--- args: 'BEGIN { for (i = 0; i < 3; i++) continue; print i }'
--- stdout
3
=== while with continue and break
--- args: 'BEGIN { while (k < 10) { k++; if (k == 2) continue; if (k == 5) break; s = s k }; print s, k }'
--- stdout
134 5
=== nested loops: break leaves only the inner one
--- args: 'BEGIN { for (i = 1; i <= 3; i++) for (j = 1; j <= 3; j++) { if (j > i) break; s = s i j " " }; print s }'
--- stdout
11 21 22 31 32 33 
--- status: 0

# -- for (k in a)
=== visits every element once, in table order: bucket 0 ("4") up to 12 ("3")
--- args: 'BEGIN { for (i = 1; i <= 5; i++) a[i] = i * i; for (k in a) s = s k "=" a[k] " "; print s }'
--- stdout
4=16 5=25 1=1 2=4 3=9 
=== deleting the current element during the scan is safe; delete a empties
--- args: 'BEGIN { a[1]; a[2]; a[3]; for (k in a) { delete a[k]; n++ }; print n; b["x"]; delete b; for (k in b) print "left"; print "done" }'
--- stdout
3
done
=== for (k in a) delete a[k] leaves k holding the first index
--- args: 'BEGIN { a[1]; a[2]; for (k in a) delete a[k]; print k; for (j in a) print "left" }'
--- stdout
1
=== a special loop variable runs its hook on every element
--- args: '{ for (NF in a) print $0 "|" } BEGIN { a[1]; a[3] }'
--- stdin
x y z
--- stdout
x|
x  |
=== break and continue in for-in
--- args: 'BEGIN { for (i = 1; i <= 9; i++) a[i]; for (k in a) { if (k == 4) continue; if (k == 7) break; s = s k }; print s }'
--- stdout
56
=== for-in over a scalar is fatal
--- args: 'BEGIN { x = 1; for (k in x) print k }'
--- stderr
doro: cmd. line:1: fatal: attempt to use scalar as array
--- status: 2

# -- exit
=== exit in BEGIN skips the input but END runs; its status is kept
--- args: 'BEGIN { print "a"; exit 3; print "b" } { print "rec" } END { print "end" }'
--- stdin
r
--- stdout
a
end
--- status: 3
=== exit without a value in END keeps the status set before
--- args: 'BEGIN { exit 1 } END { print "x"; exit; print "y" }'
--- stdout
x
--- status: 1
=== exit in END ends it at once with its status
--- args: 'END { exit 2; print "no" } END { print "no either" }'
--- status: 2
=== exit in a main rule stops the input; END still runs
--- args: '{ print; if (NR == 2) exit } END { print "end", NR }'
--- stdin
a
b
c
--- stdout
a
b
end 2
=== the status is truncated toward zero
--- args: 'BEGIN { exit 3.9 }'
--- status: 3
=== only BEGIN rules: no input is read
--- args: 'BEGIN { print "only" }' /nonexistent
--- stdout
only
--- status: 0

# -- break and continue outside loops
=== break outside a loop is fatal
--- args: 'BEGIN { print "a"; break }'
--- stdout
a
--- stderr
doro: cmd. line:1: fatal: use of `break' outside a loop is not allowed
--- status: 2
=== continue outside a loop is fatal
--- args: '{ continue }'
--- stdin
x
--- stderr
doro: cmd. line:1: (FILENAME=- FNR=1) fatal: use of `continue' outside a loop is not allowed
--- status: 2
=== --traditional: break acts as next; in BEGIN it ends the BEGIN rules
--- args: --traditional 'BEGIN { print "a"; break; print "b" } BEGIN { print "c" } { if ($0 == "2") continue; print } END { print "e" }'
--- stdin
1
2
3
--- stdout
a
1
3
e
=== --posix keeps the fatal error
--- args: --posix 'BEGIN { break }'
--- stderr
doro: cmd. line:1: fatal: use of `break' outside a loop is not allowed
--- status: 2
=== --lint with --traditional: one warning per kind for the whole run
--- args: --lint --traditional 'BEGIN { break; } { break } END { continue; continue }'
--- stdin
1
2
--- stderr
doro: cmd. line:1: warning: use of `break' outside a loop is not portable
doro: cmd. line:1: (FILENAME=- FNR=2) warning: use of `continue' outside a loop is not portable
--- status: 0

# -- expression statements
=== a bare variable as a statement warns under --lint each time it runs
--- args: --lint 'BEGIN { for (i = 0; i < 2; i++) { x; } }'
--- stderr
doro: cmd. line:1: warning: statement has no effect
doro: cmd. line:1: warning: statement has no effect
--- status: 0

# -- former bugs
=== messages before the first statement name no program line
--- args: '{ print }' missing
--- stderr
doro: fatal: cannot open file `missing' for reading (No such file or directory)
--- status: 2
=== delete of an array whose first appearance is a call argument
--- args: 'function g(a) { return a[1] } END { g(J) } BEGIN { delete J; print "ok" }'
--- stdin
--- stdout
ok
=== delete of a scalar is still fatal
--- args: 'BEGIN { J = 1; delete J }'
--- stderr
doro: cmd. line:1: fatal: delete: illegal use of variable `J' as array
--- status: 2
=== delete A[expr] where expr empties A
--- args: 'BEGIN { A[1]; A[2]; A[3]; delete A[split("", A)]; A[4]; A[5]; for (k in A) n++; print n }'
--- stdout
2
=== delete A[expr] where expr empties A of many elements
--- args: 'BEGIN { for (i = 0; i < 100; i++) A[i]; delete A[split("", A)]; A["x"]; for (k in A) n++; print n }'
--- stdout
1
=== the for-in variable holds the subscript's text, not the number it came from
--- args: 'BEGIN { OFMT = "%.1f"; CONVFMT = "%.2f"; x = 3.14159; c[x] = 1; for (k in c) print k; for (k in c) delete c[k]; print k }'
--- stdout
3.14
3.14
=== for-in keys compare as strings
--- args: 'BEGIN { split("a b c d e f g h i j k", a); for (k in a) if (k < 10) c++; print c; for (k in a) if (k + 0 < 10) d++; print d }'
--- stdout
1
9
=== newlines after the semicolons of a for (;;) header
--- args: -f prog
--- file prog
BEGIN {
    for (i = 0;
         i < 2;
         i++) print i
    for (;
         ;
        ) break
    print "done"
}
--- stdout
0
1
done
