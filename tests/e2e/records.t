# Records: cutting by RS and RT, records across read boundaries, the walk
# over ARGV, NR and FNR, nextfile, close(FILENAME), the special files read
# as input.  The DOS build reads 16384 bytes at a time and the OS/2 build
# 512, so the long records below also cross their read boundaries.

# -- one-character RS
=== a last record without newline has an empty RT
--- args: '{ printf "[%s|%s]", $0, RT } END { print "" }'
--- stdin -n
a
b
--- stdout
[a|
][b|]
=== a final newline makes no empty record
--- args: '{ printf "[%s|%s]", $0, RT } END { print NR }'
--- stdin
a
b
--- stdout
[a|
][b|
]2
=== adjacent separators enclose an empty record
--- args: '{ print NR ":" $0 }'
--- stdin
a

b
--- stdout
1:a
2:
3:b
=== another separator character
--- args: -v 'RS=;' '{ print NR "<" $0 ">" }'
--- stdin
a;b;c
--- stdout
1<a>
2<b>
3<c
>
=== IGNORECASE makes a letter separator match both cases and RT shows which
--- args: 'BEGIN { RS = "a"; IGNORECASE = 1 } { printf "%s<%s>", $0, RT } END { print "" }'
--- stdin -n
xAyaz
--- stdout
x<A>y<a>z<>
=== IGNORECASE: records after the first of a read end at either case too
--- args: 'BEGIN { RS = "a"; IGNORECASE = 1 } { printf "%s<%s>", $0, RT } END { print "" }'
--- stdin -n
xAyAzaw
--- stdout
x<A>y<A>z<a>w<>
=== paragraph mode: a NUL byte inside a later record of a read separates nothing
--- args: 'BEGIN { printf "a\n\nb%cc\n\nd\n", 0 > "f"; close("f"); RS = ""; while ((getline r < "f") > 0) print length(r) }'
--- stdout
1
3
1
=== without IGNORECASE only the exact letter separates
--- args: 'BEGIN { RS = "a" } { printf "%s<%s>", $0, RT } END { print "" }'
--- stdin -n
xAyaz
--- stdout
xAy<a>z<>
=== --traditional separates on the first character of a longer RS and leaves RT alone
--- args: --traditional 'BEGIN { RS = "ab" } { print $0 "|" RT "|" }'
--- stdin -n
1a2b3a4
--- stdout
1||
2b3||
4||
--- status: 0

# -- regexp RS and paragraph mode
=== a regexp separator is the longest run, also where a run crosses reads
--- args: 'BEGIN { for (i = 0; i < 2000; i++) printf "%dxxxxxxxxxxx", i > "f"; close("f"); RS = "x+" } { n++; if ($0 != n - 1) bad++ } END { print n, bad + 0, RT }' f
--- stdout
2000 0 xxxxxxxxxxx
=== paragraph mode: blank lines separate, leading and trailing ones make nothing
--- args: 'BEGIN { RS = "" } { printf "%d<%s><%s>%d\n", NR, $0, RT, NF }'
--- stdin


A B
C



D
--- stdout
1<A B
C><



>3
2<D><>1
=== paragraph mode: a newline separates fields besides a one-character FS
--- args: 'BEGIN { RS = ""; FS = ":" } { print NF, $2 }'
--- stdin
a:b c
d
--- stdout
3 b c
=== input made only of newlines gives no paragraph
--- args: 'BEGIN { RS = "" } END { print NR }'
--- stdin



--- stdout
0
=== --lint notes a multi-character RS once
--- args: --lint 'BEGIN { RS = "ab"; RS = "cd" }'
--- stderr
doro: cmd. line:1: warning: multicharacter value of `RS' is not portable
--- status: 0

# -- read boundaries
=== a small and a 100000-byte record come back whole
--- args: 'BEGIN { for (i = 0; i < 10000; i++) s = s "0123456789"; printf "ab\n%s\ncd", s > "big"; close("big") } NR == 2 { print NR, ($0 == s), ($0 == s "x"); next } { print NR, $0 }' big
--- stdout
1 ab
2 1 0
3 cd
=== many short records across every read boundary
--- args: 'BEGIN { for (i = 1; i <= 3000; i++) print i > "nums"; close("nums") } { n += $1; if ($1 != NR) bad++ } END { print NR, n, bad + 0 }' nums
--- stdout
3000 4501500 0
=== a record of 8 MiB that never ends is read whole, by the main loop, getline and a regexp RS
--- args: 'BEGIN { s = "ab"; while (length(s) < 8388608) s = s s; printf "%s", s > "f"; close("f"); while ((getline l < "f") > 0) print length(l), (l == s); close("f"); RS = "x+" } { print NR, length($0), NF, RT == "" }' f
--- stdout
8388608 1
1 8388608 1 1
--- status: 0

# -- the walk over ARGV
=== assignments, an empty operand and a file
--- args: '{ print x, FILENAME, ARGIND, $0 }' x=1 '' data.txt
--- file data.txt
line
--- stdout
1 data.txt 3 line
=== only assignments: standard input with FILENAME "-"
--- args: '{ print x, FILENAME, $0 }' x=5
--- stdin
hi
--- stdout
5 - hi
=== an assignment takes effect when the walk reaches it
--- args: '{ print FILENAME, x }' a x=2 b
--- file a
1
--- file b
2
--- stdout
a 
b 2
=== lowering ARGC stops the walk early
--- args: 'BEGIN { ARGC = 2 } { print FILENAME ": " $0 }' a b
--- file a
one
--- file b
two
--- stdout
a: one
=== a deleted ARGV element is skipped
--- args: 'BEGIN { delete ARGV[1] } { print FILENAME ": " $0 }' a b
--- file a
one
--- file b
two
--- stdout
b: two
=== FNR restarts with each file, NR does not
--- args: '{ print FILENAME, FNR, NR }' a b
--- file a
1
2
--- file b
3
--- stdout
a 1 1
a 2 2
b 1 3
=== an empty file gives no record
--- args: 'END { print NR, FNR }' empty
--- file -n empty
--- stdout
0 0
=== --lint notes an empty data file
--- args: --lint 'BEGIN { } { print }' empty
--- file -n empty
--- stderr
doro: cmd. line:1: warning: data file `empty' is empty
--- status: 0
=== assigning NR changes the count from there on
--- args: 'NR == 2 { NR = 10 } { print NR, FNR }'
--- stdin
a
b
c
--- stdout
1 1
10 2
11 3
--- status: 0

# -- nextfile and close(FILENAME)
=== nextfile goes on with the next operand and skipped records are not counted
--- args: 'FNR == 2 { nextfile } { print FILENAME, FNR, NR } END { print NR }' a b
--- file a
1
2
3
--- file b
4
5
--- stdout
a 1 1
b 1 3
4
=== close(FILENAME) ends the current file
--- args: '{ print; close(FILENAME) }' a b
--- file a
a1
a2
--- file b
b1
b2
--- stdout
a1
b1
--- status: 0

# -- failures
=== an operand that cannot be opened is fatal
--- args: 'BEGIN { } { print }' missing
--- stderr
doro: cmd. line:1: fatal: cannot open file `missing' for reading (No such file or directory)
--- status: 2
=== a directory operand is fatal
--- args: 'BEGIN { } { print }' .
--- stderr
doro: cmd. line:1: fatal: file `.' is a directory
--- status: 2

# -- special files read as input
=== /dev/pid reads one record, then 0 until closed, then the same number again
--- args: 'BEGIN { getline a < "/dev/pid"; r = getline b < "/dev/pid"; close("/dev/pid"); getline c < "/dev/pid"; print (a == c), r, (a > 0) }'
--- stdout
1 0 1
=== /dev/user is one record of four numbers
--- args: 'BEGIN { getline < "/dev/user"; print NF, ($1 == $1 + 0) }'
--- stdout
4 1
=== with another RS the information text gives no record
--- args: 'BEGIN { RS = ";"; print (getline x < "/dev/ppid") }'
--- stdout
0
=== /dev/stdout cannot be read
--- args: 'BEGIN { print (getline x < "/dev/stdout") }'
--- stdout
-1
--- stderr
doro: cmd. line:1: warning: could not open /dev/stdout, mode `r'

# -- former bugs
=== NR and FNR assigned beyond the counter's range count on without overflow
--- args: 'BEGIN { NR = 1e30; FNR = -1e30 } { printf "%d %d\n", NR, FNR; NR++ } END { print NR, FNR; NR = 5; FNR = 7; print NR, FNR }'
--- stdin
a
b
--- stdout
9.0072e+15 -9.22337e+18
9.0072e+15 -9.22337e+18
9.0072e+15 -9.22337e+18
5 7
=== RS changed after the data was read: the separator search ran past the data
--- args: 'BEGIN { getline x; RS = ";"; getline y; print x "|" y "|" RT; getline z; print z "|" }'
--- stdin
a
b;c
d
--- stdout
a|b|;
c
d
|
