# Run-time behaviours that differ between the builds: DOS text-mode reads
# and temporary-file command pipes, OS/2 commands through COMSPEC, close
# statuses, process identity.

# -- DOS text-mode reads: carriage returns dropped, Ctrl-Z ends the file
=== carriage returns and Ctrl-Z in an operand file
--- args: 'BEGIN { printf "a\r\nb\r\n\032c\n" > "f"; close("f") } { gsub(/\r/, "<CR>"); gsub(/\032/, "<Z>"); print NR ": " $0 }' f
--- stdout
1: a<CR>
2: b<CR>
3: <Z>c
--- stdout@dos
1: a
2: b
=== carriage returns and Ctrl-Z on standard input
--- args: '{ gsub(/\r/, "<CR>"); gsub(/\032/, "<Z>"); print NR ": " $0 }'
--- stdin
one
two
three
--- stdout
1: one<CR>
2: two<CR><CR>
3: <Z>three
--- stdout@dos
1: one
2: two
=== getline from a file stops at Ctrl-Z and stays at the end until close
--- args: 'BEGIN { printf "x\r\n\032y\n" > "f"; close("f"); while ((r = getline l < "f") > 0) n++; print n, r, (getline l < "f"); close("f"); print (getline l < "f") }'
--- stdout
2 0 0
1
--- stdout@dos
1 0 0
1
=== a program file with CRLF lines and text after a Ctrl-Z
--- platforms: dos
--- args: -f p.awk
--- file p.awk
BEGIN {
  print "one"
}
BEGIN { print "two" }
--- stdout
one

# -- command pipes and their close statuses
=== cmd | getline: DOS closes with 0, the others with the status
--- args: 'BEGIN { c = "echo hi; exit 3"; c | getline x; print x; print close(c) }'
--- stdout
hi
768
--- stdout@dos
hi
0
=== print | cmd: DOS closes with 0, the others with the status
--- args: 'BEGIN { c = "cat; exit 5"; print "z" | c; r = close(c); print r }'
--- stdout
z
1280
--- stdout@dos
z
0
=== a command killed by a signal
--- args: 'BEGIN { c = "kill -TERM $$"; c | getline; print close(c) }'
--- stdout
15
--- stdout@dos
0
=== a command piped into getline delivers all of its output
--- args: 'BEGIN { c = "i=0; while [ $i -lt 3000 ]; do echo $i; i=$((i+1)); done"; while ((c | getline l) > 0) { n++; last = l }; print n, last, close(c) }'
--- stdout
3000 2999 0
=== DOS runs an output pipe's command only at close
--- platforms: dos
--- args: 'BEGIN { print "x" | "cat > out"; print (getline l < "out"); close("cat > out"); close("out"); print (getline l < "out"), l }'
--- stdout
-1
1 x
=== DOS temporary files are gone while the command runs and after
--- args: 'BEGIN { while (("ls d" | getline l) > 0) print "in:", l; print "q" | "ls d; cat"; close("ls d; cat"); system("ls d") }'
--- env: TMPDIR=d
--- file d/keep
--- stdout
in: keep
keep
q
keep
=== TEMP names the directory when TMPDIR is not set
--- args: 'BEGIN { "readlink /proc/self/fd/1" | getline l; print (l ~ /\/t\/doro[^\/]*$/) }'
--- env: TEMP=t TMP=nowhere
--- file t/keep
--- stdout
0
--- stdout@dos
1
=== a missing temporary directory: input pipe
--- platforms: dos
--- args: 'BEGIN { "echo x" | getline x; print x }'
--- env: TMPDIR=nowhere
--- stderr
doro: cmd. line:1: fatal: can't open pipe ("echo x") for input (No such file or directory)
--- status: 2
=== a missing temporary directory: output pipe
--- platforms: dos
--- args: 'BEGIN { print "x" | "cat" }'
--- env: TMPDIR=nowhere
--- stderr
doro: cmd. line:1: fatal: can't open pipe ("cat") for output (No such file or directory)
--- status: 2
=== the other builds do not need a temporary directory
--- platforms: posix os2
--- args: 'BEGIN { "echo x" | getline x; print x; print "y" | "cat"; close("cat") }'
--- env: TMPDIR=nowhere
--- stdout
x
y

# -- the command interpreter
=== system gives the exit code on every build
--- args: 'BEGIN { print system("exit 3") }'
--- stdout
3
=== OS/2 runs commands through COMSPEC
--- args: 'BEGIN { "echo hi" | getline x; print x; close("echo hi"); r = system("echo there"); print r }'
--- env: COMSPEC=/bin/echo
--- stdout
hi
there
0
--- stdout@os2
/c echo hi
/c echo there
0

# -- process identity
=== /dev/user and /dev/pgrpid on DOS
--- platforms: dos
--- args: 'BEGIN { getline u < "/dev/user"; getline g < "/dev/pgrpid"; print u; print g }'
--- stdout
42 42 42 42
0
=== /dev/user and /dev/pgrpid on OS/2
--- platforms: os2
--- args: 'BEGIN { getline u < "/dev/user"; getline g < "/dev/pgrpid"; print u; print g }'
--- stdout
0 0 0 0
0
=== /dev/user and /dev/pgrpid on the host are the real ids (groups may follow)
--- platforms: posix
--- args: 'BEGIN { getline u < "/dev/user"; getline g < "/dev/pgrpid"; getline p < "/dev/pid"; while (("id -u; id -u; id -g; id -g" | getline l) > 0) ids = ids (ids == "" ? "" : " ") l; "cut -d\" \" -f5 /proc/" p "/stat" | getline pg; split(u, f); print (f[1] " " f[2] " " f[3] " " f[4] == ids), (g == pg) }'
--- stdout
1 1

# -- the OS/2 extproc line
=== an extproc line is skipped on OS/2 only
--- args: -f e.awk
--- file e.awk
extproc ) junk (
BEGIN { print 1 }
--- stdout@os2
1
--- stderr@posix
doro: e.awk:1: extproc ) junk (
doro: e.awk:1:         ^ parse error
--- stderr@dos
doro: e.awk:1: extproc ) junk (
doro: e.awk:1:         ^ parse error
--- status: 1
--- status@os2: 0
