# Start-up: command-line assignments, -F, program sources, ARGV, modes,
# exit statuses and the shape of messages.

# -- -v and operand assignments
=== a -v value with backslash-t stores a tab
--- args: -v 'x=a\tb' 'BEGIN { print x }'
--- stdout
a	b
=== a -v value that looks numeric compares as a number
--- args: -v x=3 'BEGIN { if (x == 3.0) print "number"; else print "text" }'
--- stdout
number
=== a -v assignment to OFS runs its hook
--- args: -v OFS=- 'BEGIN { print "a", "b" }'
--- stdout
a-b
=== an operand assignment happens when the walk reaches it
--- args: '{ print x, $0 }' x=1 data x=2 data
--- file data
r
--- stdout
1 r
2 r
=== an operand with an invalid name is a file name
--- args: '{ print }' 1x=2
--- stderr
doro: fatal: cannot open file `1x=2' for reading (No such file or directory)
--- status: 2

# -- -F
=== -F t is the letter t
--- args: -F t 'BEGIN { printf "[%s]\n", FS }'
--- stdout
[t]
=== -F t after --traditional is a tab
--- args: --traditional -F t 'BEGIN { printf "[%s]\n", FS }'
--- stdout
[	]
=== -F t before --traditional stays the letter
--- args: -F t --traditional 'BEGIN { printf "[%s]\n", FS }'
--- stdout
[t]
=== -F with backslash-t is a tab
--- args: -F '\t' '{ print $2 }'
--- stdin
a	b c
--- stdout
b c
=== -Ft with --lint warns
--- args: --lint -Ft 'BEGIN { }'
--- stderr
doro: warning: -Ft does not set FS to tab in POSIX awk

# -- program sources
=== two -f files make one program, in order
--- args: -f one.awk -f two.awk
--- file one.awk
BEGIN { print "one" }
--- file two.awk
BEGIN { print "two" }
--- stdout
one
two
=== --source texts and -f files mix in command-line order
--- args: --source 'BEGIN { print "s1" }' -f one.awk --source 'BEGIN { print "s2" }'
--- file one.awk
BEGIN { print "one" }
--- stdout
s1
one
s2
=== -f with an empty argument takes the next argument as the file
--- args: -f '' one.awk
--- file one.awk
BEGIN { print "one" }
--- stdout
one
=== a program file keeps an unrecognized option and what follows in ARGV
--- args: -f argv.awk -q file
--- file argv.awk
BEGIN { for (i = 0; i < ARGC; i++) print i, ARGV[i] }
--- stdout
0 doro
1 -q
2 file
=== options after the program text are operands
--- args: 'BEGIN { for (i = 1; i < ARGC; i++) print ARGV[i] }' -v x=1
--- stdout
-v
x=1
=== -- ends the options
--- args: -- 'BEGIN { print ARGV[1] }' -x
--- stdout
-x

# -- modes
=== --posix with --traditional warns
--- args: --traditional --posix 'BEGIN { }'
--- stderr
doro: warning: --posix overrides --traditional
=== POSIXLY_CORRECT turns on POSIX mode silently
--- args: 'BEGIN { printf "%s\n", "x" }'
--- env: POSIXLY_CORRECT=1
--- stdout
x
=== POSIXLY_CORRECT is reported under --lint
--- args: --lint 'BEGIN { }'
--- env: POSIXLY_CORRECT=1
--- stderr
doro: warning: environment variable `POSIXLY_CORRECT' set: turning on --posix
=== --nostalgia bails out
--- args: --nostalgia 'BEGIN { }'
--- stderr
awk: bailing out near line 1
--- status: -6
=== ENVIRON holds the environment
--- args: 'BEGIN { print ENVIRON["FOO"] }'
--- env: FOO=bar
--- stdout
bar
=== ENVIRON has a default AWKPATH
--- args: 'BEGIN { print ENVIRON["AWKPATH"] }'
--- stdout@posix
.:/usr/local/share/doro:/usr/share/doro
--- stdout@dos
.;c:/lib/awk;c:/veza/lib/awk
--- stdout@os2
.;c:/lib/awk;c:/veza/lib/awk

# -- running and exit status
=== only BEGIN rules read no input
--- args: 'BEGIN { print "only" }' /nonexistent
--- stdout
only
=== only END rules read all input
--- args: 'END { print NR }' data
--- file data
a
b
--- stdout
2
=== exit in BEGIN still runs END and keeps the status
--- args: 'BEGIN { exit 3 } END { print "end" }'
--- stdout
end
--- status: 3
=== exit without a value keeps the status so far
--- args: 'BEGIN { exit 4 } END { exit }'
--- status: 4

# -- messages
=== a fatal error in command-line text names cmd. line
--- args: 'BEGIN { x = 0; print 1 / x }'
--- stderr
doro: cmd. line:1: fatal: division by zero attempted
--- status: 2
=== a fatal error in a program file names the file and line
--- args: -f f.awk
--- file f.awk
BEGIN {
  x = 0
  y = 1 / x
}
--- stderr
doro: f.awk:3: fatal: division by zero attempted
--- status: 2
=== a message while records are read shows FILENAME and FNR
--- args: 'NR == 2 { print "out"; print 1 / 0 }' data
--- file data
a
b
--- stdout
out
--- stderr
doro: cmd. line:1: (FILENAME=data FNR=2) fatal: division by zero attempted
--- status: 2
=== --lint warns about a program with no rules
--- args: --lint 'function f() { return 1 }'
--- stderr
doro: cmd. line:2: warning: function `f' defined but never called
doro: cmd. line:2: warning: no program
