# CSV input (--csv): records and fields as RFC 4180 has them, RT, NF,
# split(), rebuilding $0, getline, the ignored FS, FIELDWIDTHS and RS, reads
# across the platforms' read sizes, malformed data, and the option's forms.

# -- the examples of RFC 4180
=== records end at CR LF (the DOS build reads text, without the CR); the last needs no line break
--- args: --csv '{ print NR, NF, $1 "|" $2 "|" $3, length($0), (RT == "\r\n") }'
--- stdin -x -n
aaa,bbb,ccc\x0d
zzz,yyy,xxx\x0d
last,rec,ord
--- stdout
1 3 aaa|bbb|ccc 11 1
2 3 zzz|yyy|xxx 11 1
3 3 last|rec|ord 12 0
--- stdout@dos
1 3 aaa|bbb|ccc 11 0
2 3 zzz|yyy|xxx 11 0
3 3 last|rec|ord 12 0
=== quoted fields, a line break in one, a doubled quote
--- args: --csv '{ printf "%d %d", NR, NF; for (i = 1; i <= NF; i++) printf " [%s]", $i; print "" }'
--- stdin -x
"aaa","bbb","ccc"\x0d
"aaa","b\x0d
bb","ccc"\x0d
"aaa","b""bb","ccc"
field_name,"field,with,commas",x
--- stdout -x
1 3 [aaa] [bbb] [ccc]
2 3 [aaa] [b\x0d
bb] [ccc]
3 3 [aaa] [b"bb] [ccc]
4 3 [field_name] [field,with,commas] [x]
--- stdout@dos
1 3 [aaa] [bbb] [ccc]
2 3 [aaa] [b
bb] [ccc]
3 3 [aaa] [b"bb] [ccc]
4 3 [field_name] [field,with,commas] [x]

# -- where RFC 4180 is silent
=== a quote inside an unquoted field is a byte; text after a closing quote joins the field; a field starting with a blank is unquoted
--- args: --csv '{ for (i = 1; i <= NF; i++) printf "[%s]", $i; print "" }'
--- stdin
a"b,"ab"c, "q",x
"a""","""",""
--- stdout
[a"b][abc][ "q"][x]
[a"]["][]
=== empty fields at both ends, a lone comma, an empty line with NF 0
--- args: --csv '{ printf "%d:", NF; for (i = 1; i <= NF; i++) printf "[%s]", $i; print "" }'
--- stdin
,a,
,

"",""
--- stdout
3:[][a][]
2:[][]
0:
2:[][]
=== $0 is the record as read; an assigned field rebuilds it with OFS and no quotes
--- args: --csv -v OFS=';' '{ print; $2 = "z"; print; print NF }'
--- stdin
"a,b",c,"d""e"
--- stdout
"a,b",c,"d""e"
a,b;z;d"e
3
=== an unterminated quoted field ends the record at the end of the file, with a warning
--- args: --csv '{ print NR ": " NF " [" $2 "]" }' f
--- file -n f
a,b
x,"open
still, and more
--- stdout
1: 2 [b]
2: 2 [open
still, and more]
--- stderr
doro: cmd. line:1: (FILENAME=f FNR=1) warning: unterminated quoted field at the end of `f': the record ends there

# -- split, getline, the settings CSV mode does not use
=== split without a separator splits as CSV, with one as always
--- args: --csv 'BEGIN { n = split("1,\"2,3\",,\"x\"\"y\"", a); print n, a[2], a[3] == "", a[4]; m = split("p q", b, " "); print m, b[2] }'
--- stdout
4 2,3 1 x"y
2 q
=== getline forms read CSV records
--- args: --csv 'BEGIN { while ((getline line < "f") > 0) { split(line, a); print a[2] } close("f"); "cat f" | getline; print NF, $2; getline < "f"; print $2 }'
--- file f
1,"two
lines",3
4,"five",6
--- stdout
two
lines
five
3 two
lines
two
lines
=== FS, RS and FIELDWIDTHS are not used; --lint says so once for each
--- args: --csv --lint 'BEGIN { FS = ":"; FS = ";"; RS = ";"; RS = "c"; FIELDWIDTHS = "1 2"; FIELDWIDTHS = "3" } { print $2, NF }'
--- stdin
a:b,c;d,e
--- stdout
c;d 3
--- stderr
doro: cmd. line:1: warning: FS is not used in CSV mode (--csv)
doro: cmd. line:1: warning: RS is not used in CSV mode (--csv)
doro: cmd. line:1: warning: use of FIELDWIDTHS is a doro extension
doro: cmd. line:1: warning: FIELDWIDTHS is not used in CSV mode (--csv)
=== --posix and --traditional keep CSV mode; -F before --csv is not used
--- args: --csv --posix '{ print $2 }'
--- args: --traditional --csv '{ print $2 }'
--- args: -F: --csv '{ print $2 }'
--- args: -W csv '{ print $2 }'
--- args: --cs '{ print $2 }'
--- stdin
"a:b","c,d"
--- stdout
c,d

# -- reads across buffer boundaries
=== quoted line breaks and CR LF across every read boundary (the platforms read 512, 16384 or the file system's block)
--- args: --csv 'BEGIN { s = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"; for (k = 1; k <= 1500; k++) printf "%d,\"%s\n%s\"\"x\",end\r\n", k, substr(s, 1, k % 50), substr(s, 1, k % 23) > "f"; close("f") } { if (NF != 3 || $1 != NR || $3 != "end" || $2 != (substr(s, 1, NR % 50) "\n" substr(s, 1, NR % 23) "\"x")) bad++ } END { print NR, bad + 0; while ((getline l < "f") > 0) { split(l, a); if (a[1] != ++n || a[3] != "end") bad2++ } print n, bad2 + 0 }' f
--- stdout
1500 0
1500 0
=== a quoted field of a megabyte and more, with line breaks and doubled quotes
--- args: --csv 'BEGIN { t = "ab\"\"c\n"; while (length(t) < 1000000) t = t t; printf "1,\"%s\",2\n3,4\n", t > "g"; close("g") } { print NR, NF, length($2), $NF }' g
--- stdout
1 3 1310720 2
2 2 1 4
