# Built-in functions: length, index, substr, tolower, toupper, match; the
# math functions and their warnings; rand and srand; systime and strftime;
# system and the order of output around it.  sub, gsub and gensub have
# their own table (substitution.t).

# -- length
=== length of strings and numbers; without an argument the length of $0
--- args: '{ print length(12), length(""), length(1/4), length, length() }'
--- stdin
hello world
--- stdout
2 0 4 11 11
=== length in numeric context
--- args: '{ n += length(); n += length(12345); x = length("abc") * 2; print n, x }'
--- stdin
hello
--- stdout
10 6
=== length of a number goes through CONVFMT
--- args: 'BEGIN { CONVFMT = "%.2g"; x = 3.14159; print length(x), length(17) }'
--- stdout
3 2

# -- index
=== index: position of the first occurrence, 0 for none or an empty text
--- args: 'BEGIN { print index("foobar", "bar"), index("foo", ""), index("", "a"), index("abc", "abcd"), index("aab", "ab"), index(12345, 34) }'
--- stdout
4 0 0 0 2 3
=== index under IGNORECASE folds ASCII letters
--- args: 'BEGIN { IGNORECASE = 1; print index("FooBar", "bar"), index("FOOBAR", "oBa"); IGNORECASE = 0; print index("FooBar", "bar") }'
--- stdout
4 3
0
=== index under IGNORECASE: Latin-1 first bytes agree, but the whole text compares in ASCII
--- args: 'BEGIN { IGNORECASE = 1; print index("x\304", "\344"), index("x\304", "\304") }'
--- stdout
0 2
=== index: a NUL byte both texts hold at the same place ends the comparison as equal
--- args: 'BEGIN { print index("xa\0b", "a\0c") }'
--- stdout
2

# -- substr
=== substr: start below 1 becomes 1 without shortening the length
--- args: 'BEGIN { print substr("hello", 0) "|" substr("hello", -1, 3) "|" substr("hello", 0, 2) }'
--- stdout
hello|hel|he
=== substr: lengths past the end, empty and non-positive lengths
--- args: 'BEGIN { print substr("hello", 2, 3) "|" substr("hello", 4, 10) "|" substr("hello", 6) "|" substr("hello", 2, 0) "|" substr("hello", 2, -1) "|" substr("", 1) "|" substr("hello", 1, 1e30) }'
--- stdout
ell|lo|||||hello
=== substr truncates start and length toward zero, never rounds
--- args: 'BEGIN { print substr("hello", 1.9) "|" substr("hello", 2, 1.9) "|" substr("hello", 2.5) "|" substr("hello", 2, 0.5) "|" substr(12345, 2, 3) }'
--- stdout
hello|e|ello||234
=== substr under --lint names every adjustment
--- args: --lint 'BEGIN { x = substr("hello", 0.5, 10.5); x = substr("hello", 2.5); x = substr("", 1); x = substr("abc", 5, 1); x = substr("abc", 4); x = substr("abc", 1, 0) }'
--- stderr
doro: cmd. line:1: warning: substr: start index 0.5 invalid, using 1
doro: cmd. line:1: warning: substr: non-integer length 10.5 will be truncated
doro: cmd. line:1: warning: substr: length 10 at position 1 exceeds length of first argument (5)
doro: cmd. line:1: warning: substr: non-integer start index 2.5 will be truncated
doro: cmd. line:1: warning: substr: source string is zero length
doro: cmd. line:1: warning: substr: length 1 at position 5 exceeds length of first argument (3)
doro: cmd. line:1: warning: substr: start index 5 is past end of string
doro: cmd. line:1: warning: substr: start index 4 is past end of string
doro: cmd. line:1: warning: substr: length 0 is <= 0
=== substr without --lint is silent
--- args: 'BEGIN { x = substr("hello", 0.5, 10.5) substr("", 1) substr("abc", 5, 1); print "[" x "]" }'
--- stdout
[hello]

# -- tolower and toupper
=== tolower and toupper change ASCII letters only
--- args: 'BEGIN { print tolower("MiXeD 123"), toupper("MiXeD 123"), toupper(12); s = toupper("a\344"); print (s == "A\344"), length(s); s = tolower("\304B"); print (s == "\304b") }'
--- stdout
mixed 123 MIXED 123 12
1 2
1

# -- match
=== match sets RSTART and RLENGTH
--- args: 'BEGIN { print match("foobar", /o+/), RSTART, RLENGTH; print match("abc", /x/), RSTART, RLENGTH; print match("abc", /x*/), RSTART, RLENGTH }'
--- stdout
2 2 2
0 0 -1
1 1 0
=== match: leftmost-longest, anchors at the string ends, dynamic regexps
--- args: 'BEGIN { print match("xabcabc", /(abc)+/), RLENGTH; print match("xab", /^a/), match("aaa", /a*$/), RLENGTH; r = "o+"; print match("foo bar", r), RLENGTH; print match("x\ny", /^y/) }'
--- stdout
2 6
0 1 3
2 2
0
=== match under IGNORECASE
--- args: 'BEGIN { IGNORECASE = 1; print match("xABC", /bc/), RLENGTH }'
--- stdout
3 2
=== match: a search the matcher gives up on counts as no match
--- args: 'BEGIN { IGNORECASE = 1; s = sprintf("%40s", ""); gsub(/ /, "a", s); s = s "cb"; print match(s, /(a*)*b/), RSTART, RLENGTH }'
--- stdout
0 0 -1
=== match: the DFA finds the match the matcher would give up on
--- not-with: nodfa
--- args: 'BEGIN { s = sprintf("%40s", ""); gsub(/ /, "a", s); s = s "cb"; print match(s, /(a*)*b/), RSTART, RLENGTH }'
--- stdout
42 42 1

# -- math
=== int truncates toward zero
--- args: 'BEGIN { print int(3.9), int(-3.9), int(-0.5), int("12abc"), int(2147483647.5); printf "%.1f\n", int(-1e10 - 0.5) }'
--- stdout
3 -3 0 12 2147483647
-10000000000.0
=== math functions
--- args: 'BEGIN { print exp(0), exp(1), log(1), sqrt(16), atan2(0, -1), atan2(1, 1) * 4, sin(0), cos(0) }'
--- stdout
1 2.71828 0 4 3.14159 3.14159 0 1
=== exp out of range and negative log and sqrt arguments warn, every time
--- args: 'BEGIN { x = exp(1000); print (x > 1e308); print exp(-1000); x = log(-1); y = log(-1); print (x != y); x = sqrt(-4); x = sqrt(-4) }'
--- stdout
1
0
1
--- stderr
doro: cmd. line:1: warning: exp argument 1000 is out of range
doro: cmd. line:1: warning: exp argument -1000 is out of range
doro: cmd. line:1: warning: log called with negative argument -1
doro: cmd. line:1: warning: log called with negative argument -1
doro: cmd. line:1: warning: sqrt called with negative argument -4
doro: cmd. line:1: warning: sqrt called with negative argument -4

# -- rand and srand
=== rand without srand: the sequence of seed 1, the same in every run and build
--- args: 'BEGIN { print rand(), rand(), rand() }'
--- stdout
0.487477 0.0715607 0.00395315
=== srand returns the previous seed; the same seed gives the same numbers
--- args: 'BEGIN { print srand(); srand(5); x = rand(); srand(5); y = rand(); print (x == y), srand(7), srand("3x"), srand(-3.9), srand() }'
--- stdout
1
1 5 7 3 -3
=== srand takes the previous seed before its argument, which may call srand
--- args: 'BEGIN { srand(7); print srand(srand(9)), srand() }'
--- stdout
7 7
=== rand stays within 0 and 1
--- args: 'BEGIN { srand(11); for (i = 0; i < 20000; i++) { r = rand(); if (r < 0 || r > 1) bad++ } print bad + 0 }'
--- stdout
0

# -- time
=== strftime of fixed times
--- args: 'BEGIN { print strftime("%Y-%m-%d %H:%M:%S", 0); print strftime("%a %A %b %B %j %p %y %%", 1000000000); print strftime("%Y", -1), strftime("%H:%M", 3600.9) }'
--- env: TZ=UTC
--- stdout
1970-01-01 00:00:00
Sun Sunday Sep September 252 AM 01 %
1969 01:00
=== strftime with one argument formats now; without any, uses the default format
--- args: 'BEGIN { print length(strftime()), strftime("%Y") == strftime("%Y", systime()), systime() == int(systime()), (systime() >= 1000000000) }'
--- env: TZ=UTC
--- stdout
28 1 1 1
=== strftime: the empty format gives the empty text, with a --lint warning
--- args: --lint 'BEGIN { print "[" strftime("") "]" }'
--- stdout
[]
--- stderr
doro: cmd. line:1: warning: strftime() is a doro extension
doro: cmd. line:1: warning: strftime called with empty format string
=== strftime: a result longer than the first buffer is formatted again in a larger one
--- args: 'BEGIN { s = sprintf("%20000s", ""); gsub(/ /, "x", s); s = s "%Y"; r = strftime(s, 0); print length(r), substr(r, 19999) }'
--- env: TZ=UTC
--- stdout
20004 xx1970
=== strftime follows the local time zone of each build
--- args: 'BEGIN { print strftime("%H:%M %Z %z", 1000000000) }'
--- env: TZ=EST5EDT
--- stdout
21:46 EDT -0400
--- stdout@os2
21:46 EDT -0500

# -- system
=== system returns the exit code; the empty command runs nothing
--- args: 'BEGIN { print system("exit 3"), system(""), system("true"), system("kill -9 $$") }'
--- stdout
3 0 0 0
=== output written before system comes out before the command's output
--- args: 'BEGIN { printf "a"; system("printf b"); print "c"; print "in file" > "f"; r = system("cat f"); print "end" }'
--- stdout
abc
in file
end
=== system("") flushes pending output
--- args: 'BEGIN { printf "first "; system(""); system("echo second") }'
--- stdout
first second

# -- former bugs
=== index: the first argument survives a second argument that assigns its variable
--- args: 'BEGIN { x = "abc" "d"; print index(x, x = "c"), x }'
--- stdout
3 c
=== strftime: a format taken from a field ends at the field, not at the end of the record
--- args: '{ print strftime($1, 0) }'
--- env: TZ=UTC
--- stdin
%Y %m
--- stdout
1970
=== system: output printed while the command is being computed precedes the command
--- args: 'function f() { printf "x"; return "echo y" } BEGIN { system(f()) }'
--- stdout
xy
=== substr: the subject survives a start that assigns its variable
--- args: 'BEGIN { x = "hello" ""; print substr(x, (x = "zz") ? 2 : 1), x }'
--- stdout
ello zz
=== substr with a start or length that is not a number read past the text
--- args: 'BEGIN { print substr("hello", log(-1), 10) "|" substr("hello", 2, log(-1)) "|" }'
--- stdout
hello||
--- stderr
doro: cmd. line:1: warning: log called with negative argument -1
doro: cmd. line:1: warning: log called with negative argument -1
=== a held argument converted again under CONVFMT "%s" lost a holder and was freed twice
--- args: 'BEGIN { t2 = 3.14159; CONVFMT = "%s"; print t2; x = substr(t2, 2, log(-1)); x = substr(t2, 2, log(-1)); print x "|" t2 }'
--- stdout
3.14159
|3.14159
--- stderr
doro: cmd. line:1: warning: log called with negative argument -1
doro: cmd. line:1: warning: log called with negative argument -1
