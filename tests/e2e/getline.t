# getline: what each form changes, end of input, errors, input pipes.
#
# Which values each form sets (the first six cases show it; columns are
# result | $0 | NF | NR | FNR | var, read after the first record "a b"):
#   getline                 $0 NF NR FNR
#   getline var             var NR FNR
#   getline < file          $0 NF
#   getline var < file      var
#   cmd | getline           $0 NF
#   cmd | getline var       var

# -- what each form sets
=== plain getline sets $0, NF, NR and FNR
--- args: 'BEGIN { OFS = "|" } NR == 1 { r = getline; print r, $0, NF, NR, FNR, v; exit }'
--- stdin
a b
c d e
--- stdout
1|c d e|3|2|2|
=== getline var sets var, NR and FNR
--- args: 'BEGIN { OFS = "|" } NR == 1 { r = getline v; print r, $0, NF, NR, FNR, v; exit }'
--- stdin
a b
c d e
--- stdout
1|a b|2|2|2|c d e
=== getline < file sets $0 and NF
--- args: 'BEGIN { OFS = "|" } NR == 1 { r = getline < "f"; print r, $0, NF, NR, FNR, v; exit }'
--- stdin
a b
c d e
--- file f
p q r s
--- stdout
1|p q r s|4|1|1|
=== getline var < file sets only var
--- args: 'BEGIN { OFS = "|" } NR == 1 { r = getline v < "f"; print r, $0, NF, NR, FNR, v; exit }'
--- stdin
a b
c d e
--- file f
p q r s
--- stdout
1|a b|2|1|1|p q r s
=== cmd | getline sets $0 and NF
--- args: 'BEGIN { OFS = "|" } NR == 1 { r = "echo p q r s" | getline; print r, $0, NF, NR, FNR, v; exit }'
--- stdin
a b
c d e
--- stdout
1|p q r s|4|1|1|
=== cmd | getline var sets only var
--- args: 'BEGIN { OFS = "|" } NR == 1 { r = "echo p q r s" | getline v; print r, $0, NF, NR, FNR, v; exit }'
--- stdin
a b
c d e
--- stdout
1|a b|2|1|1|p q r s
=== getline into a field rebuilds $0
--- args: '{ getline $2 < "f"; print; print NF }'
--- stdin
a b c
--- file f
X
--- stdout
a X c
3
--- status: 0

# -- end of input
=== a file is read to its end, then gives 0 until closed, then starts again
--- args: 'BEGIN { while ((getline l < "f") > 0) n++; r = getline l < "f"; close("f"); r2 = getline l < "f"; print n, r, r2, l }'
--- file f
1
2
--- stdout
2 0 1 1
=== a command's output stays at its end until closed, then the command runs again
--- args: 'BEGIN { c = "echo 1; echo 2"; c | getline x; c | getline y; r = (c | getline z); close(c); c | getline w; close(c); print x, y, r, w }'
--- stdout
1 2 0 1
=== plain getline goes on into the next operand and gives 0 after the last
--- args: 'NR == 1 { while ((r = getline) > 0) print FILENAME, FNR, NR, $0; print r }' a b
--- file a
1
2
--- file b
3
--- stdout
a 2 2 2
b 1 3 3
0
=== plain getline in END gives 0 and keeps the last record
--- args: 'END { r = getline; print r, $0 }'
--- stdin
a
--- stdout
0 a
=== RS applies to getline from a file
--- args: 'BEGIN { RS = ";"; getline v < "f"; print v }'
--- file -n f
p;q
--- stdout
p
--- status: 0
=== a reading loop follows the value of its file name, also a new value with the same text
--- args: 'BEGIN { f = "A"; while ((getline l < f) > 0) { print l; if (l == "a1") f = "B"; else if (l == "b1") f = substr("xA", 2) } }'
--- file A
a1
a2
a3
--- file B
b1
b2
--- stdout
a1
b1
a2
a3
=== closing the file a loop reads starts it again
--- args: 'BEGIN { while ((getline l < "A") > 0) { n++; if (n == 2) close("A"); printf "%s ", l } print n }'
--- file A
a1
a2
a3
--- stdout
a1 a2 a1 a2 a3 5

# -- errors
=== a file that cannot be opened gives -1 and ERRNO
--- args: 'BEGIN { r = getline l < "missing"; print r, ERRNO }'
--- stdout
-1 No such file or directory

# -- former bugs
=== two descriptor names shared one source: the closing warnings at exit named freed text
--- args: 'BEGIN { print getline y < "/dev/fd/5", ERRNO; print getline z < "/dev/fd/6" }'
--- stdout
-1 Bad file descriptor
-1
--- stderr
doro: cmd. line:1: warning: close of fd 6 (`/dev/fd/6') failed (Bad file descriptor)
doro: cmd. line:1: warning: close of fd 5 (`/dev/fd/5') failed (Bad file descriptor)
--- status: 1
=== commands whose output was not read to the end die of the closed pipe: no failure at exit
--- platforms: posix os2
--- args: 'BEGIN { for (i = 0; i < 5; i++) { c = "yes" substr("     ", 1, i); c | getline x }; print x }'
--- stdout
y
--- status: 0
=== a target whose subscript closes the source: the record is taken before the subscript is evaluated
--- args: 'BEGIN { "echo a b c" | getline B[close("echo a b c")]; for (k in B) print k, B[k]; getline C[close("in")] < "in"; for (k in C) print k, C[k] }'
--- file in
first line
--- stdout
0 a b c
0 first line
