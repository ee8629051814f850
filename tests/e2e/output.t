# print and printf, output redirections, close, fflush and the closing step.

# -- print
=== print joins with OFS and ends with ORS
--- args: 'BEGIN { OFS = "-"; ORS = "|\n"; print "a", "b", 3; ORS = ""; print "no end" }'
--- stdout -n
a-b-3|
no end
=== OFMT converts numbers that are not strings; CONVFMT makes string values
--- args: 'BEGIN { OFMT = "%.2f"; x = 3.14159; print x, x "", 17, "3.14159", 1e6 + 0.5 }'
--- stdout
3.14 3.14159 17 3.14159 1000000.50
=== input that looks numeric is printed as it came
--- args: '{ print $1, $1 + 0 }'
--- stdin
0.10
--- stdout
0.10 0.1
=== a field keeps its text when a later expression of the list changes the record
--- args: '{ print $1, ($0 = "x y"), $1, $2 }'
--- stdin
a b
--- stdout
a x y x y
=== a variable keeps its value when a later expression of the list assigns it
--- args: 'BEGIN { v = "old"; print v, (v = "new"), v }'
--- stdout
old new new
=== a function in the list prints before the statement does
--- args: 'function f() { print "inner"; return "r" } BEGIN { print "outer", f() }'
--- stdout
inner
outer r
=== printf formats with its arguments and adds no newline
--- args: 'BEGIN { printf "%s=%5.2f|%d", "pi", 3.14159, 7; printf "\n" }'
--- stdout
pi= 3.14|7
=== printf with parentheses and a redirection
--- args: 'BEGIN { printf("%s-%s\n", "a", "b") > "f"; close("f"); while ((getline l < "f") > 0) print l }'
--- stdout
a-b

# -- files
=== `>' truncates once per open, `>>' shares its entry
--- file f
old
--- args: 'BEGIN { print "a" > "f"; print "b" > "f"; print "c" >> "f"; close("f"); while ((getline l < "f") > 0) print l }'
--- stdout
a
b
c
=== `>>' appends to what is there
--- file f
old
--- args: 'BEGIN { print "new" >> "f"; close("f"); while ((getline l < "f") > 0) print l }'
--- stdout
old
new
=== after close, `>' truncates again
--- args: 'BEGIN { print "one" > "f"; close("f"); print "two" > "f"; close("f"); while ((getline l < "f") > 0) print l }'
--- stdout
two
=== a target computed from a field opens one file per value
--- args: '{ print $2 > ($1 ".out") } END { close("a.out"); close("b.out"); while ((getline l < "a.out") > 0) print "a:", l; while ((getline l < "b.out") > 0) print "b:", l }'
--- stdin
a 1
b 2
a 3
--- stdout
a: 1
a: 3
b: 2
=== a function that closes the target while the list is evaluated
--- args: 'function f() { close("f"); return "y" } BEGIN { print "x" > "f"; print "z", f() > "f"; close("f"); while ((getline l < "f") > 0) print l }'
--- stdout
z y

# -- commands
=== output printed before a command started comes first
--- args: 'BEGIN { print "first"; print "second" | "cat"; close("cat"); print "third" }'
--- stdout
first
second
third
=== a command left open is closed at exit, before standard output is flushed
--- args: '{ print | "sort" } END { print "end" }'
--- stdin
c
a
b
--- stdout
a
b
c
end
=== one command receives every line printed to the same text
--- args: 'BEGIN { for (i = 3; i >= 1; i--) print i | "sort -n"; close("sort -n"); print "done" }'
--- stdout
1
2
3
done

# -- close
=== close gives 0 for a file and for a name not open
--- args: 'BEGIN { print "x" > "f"; print close("f"); print close("f") }'
--- stdout
0
0
=== close of a command gives its termination status
--- platforms: posix
--- args: 'BEGIN { print "y" | "cat >/dev/null; exit 3"; print close("cat >/dev/null; exit 3") }'
--- stdout
768
=== close of a name not open warns under --lint
--- args: --lint 'BEGIN { print close("nothing") }'
--- stdout
0
--- stderr
doro: cmd. line:1: warning: close: `nothing' is not an open file or pipe
=== a failed close says that output was lost, gives -1 and sets ERRNO; the program goes on
--- args: 'BEGIN { print "x" > "/dev/full"; print close("/dev/full"); print ERRNO }'
--- stdout
-1
No space left on device
--- stderr
doro: cmd. line:1: warning: error writing file "/dev/full" (No space left on device)

# -- fflush
=== fflush forms
--- args: 'BEGIN { print "x" > "f"; print fflush(), fflush(""), fflush("f"), fflush("/dev/stdout"), fflush("/dev/stderr"); print fflush("nope") }'
--- stdout
0 0 0 0 0
1
--- stderr
doro: cmd. line:1: warning: fflush: `nope' is not an open file or pipe
=== fflush of a file opened for reading
--- file f
line
--- args: 'BEGIN { getline l < "f"; print fflush("f") }'
--- stdout
1
--- stderr
doro: cmd. line:1: warning: fflush: cannot flush: file `f' opened for reading, not writing

# -- special names
# (posix only until the DOS and OS/2 layers claim the descriptor names on
# this host as the host layer does: they reopen /dev/stdout by path)
=== /dev/stdout, /dev/fd/1 and /dev/stderr are the process's own streams
--- args: 'BEGIN { print "out1"; print "err" > "/dev/stderr"; print "out2" > "/dev/stdout"; print "out3" > "/dev/fd/1"; print "out4"; print close("/dev/stderr"), close("/dev/stdout") }'
--- stdout
out1
out2
out3
out4
0 0
--- stderr
err
=== under --traditional, `-' as an output name is standard output
--- args: --traditional 'BEGIN { print "dash" > "-"; print "after" }'
--- stdout
dash
after

# -- failures
=== an empty target is fatal
--- args: 'BEGIN { print "x" > "" }'
--- stderr
doro: cmd. line:1: fatal: expression for `>' redirection has null string value
--- status: 2
=== a directory cannot be written
--- args: 'BEGIN { print "x" > "." }'
--- stderr
doro: cmd. line:1: fatal: can't redirect to `.' (Is a directory)
--- status: 2
=== a failed write is fatal
--- args: 'BEGIN { while (++i <= 20000) print "xxxxxxxxxxxxxxxxxxxx" > "/dev/full" }'
--- stderr
doro: cmd. line:1: fatal: print to "/dev/full" failed (No space left on device)
--- status: 2
=== output lost at exit is said and gives status 1, also without --lint
--- args: 'BEGIN { print "x" > "/dev/full" }'
--- stderr
doro: cmd. line:1: warning: error writing file "/dev/full" (No space left on device)
--- status: 1
=== under --lint the failed close at exit is also named
--- args: --lint 'BEGIN { print "x" > "/dev/full" }'
--- stderr
doro: cmd. line:1: warning: error writing file "/dev/full" (No space left on device)
doro: cmd. line:1: warning: failure status (-1) on file close of "/dev/full" (No space left on device)
doro: cmd. line:1: warning: no explicit close of file `/dev/full' provided
--- status: 1
=== a flush that lost output is said once, and the run ends with status 1
--- args: 'BEGIN { print "x" > "/dev/full"; print fflush("") }'
--- stdout
1
--- stderr
doro: cmd. line:1: warning: file flush of "/dev/full" failed (No space left on device).
--- status: 1
=== printf without arguments is fatal
--- args: 'BEGIN { printf }'
--- stderr
doro: cmd. line:1: fatal: printf: no arguments
--- status: 2
=== printf without arguments does nothing under --traditional
--- args: --traditional 'BEGIN { printf; print "on" }'
--- stdout
on
=== lint warns about suspicious targets
--- args: --lint 'BEGIN { print "x" > 1; close(1) }'
--- stderr
doro: cmd. line:1: warning: expression in `>' redirection only has numeric value
doro: cmd. line:1: warning: filename `1' for `>' redirection may be result of logical expression
