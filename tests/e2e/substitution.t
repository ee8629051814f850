# sub, gsub and gensub: counts, empty matches, anchors and word operators
# in later searches, both replacement dialects, every kind of target, and
# what is (not) stored when nothing matched.

# -- counts and empty matches
=== gsub replaces every match and counts them; & is the match
--- args: 'BEGIN { x = "aaa"; n = gsub(/a/, "b&b", x); print x, n }'
--- stdout
babbabbab 3
=== sub replaces the first match only
--- args: 'BEGIN { x = "aaa"; n = sub(/a/, "b", x); print x, n }'
--- stdout
baa 1
=== gsub: an empty match at every position, and after the last byte
--- args: 'BEGIN { s = "abc"; n = gsub(/x*/, "-", s); print s, n; s = ""; n = gsub(/x*/, "-", s); print s, n }'
--- stdout
-a-b-c- 4
- 1
=== gsub: the empty match right after a replaced match is skipped
--- args: 'BEGIN { s = "abc"; n = gsub(/b*/, "-", s); print s, n; s = "abx"; n = gsub(/x*/, "-", s); print s, n }'
--- stdout
-a-c- 3
-a-b- 3
=== gsub: an empty match only at the end
--- args: 'BEGIN { s = "abc"; n = gsub(/x*$/, "-", s); print s, n; s = "abc"; n = gsub(/$/, "!", s); print s, n }'
--- stdout
abc- 1
abc! 1

# -- later searches see the whole string
=== ^ matches only at the true start
--- args: 'BEGIN { s = "aaa"; gsub(/^a/, "x", s); print s; s = "abc"; n = gsub(/^/, ">", s); print s, n; s = "aaa"; gsub(/a$/, "x", s); print s }'
--- stdout
xaa
>abc 1
aax
=== word operators see the byte before the search start
--- args: 'BEGIN { s = "ab cd"; n = gsub(/\y/, "|", s); print s, n; s = "ab cd"; gsub(/\</, "<", s); print s; s = "abc"; n = gsub(/\B/, "-", s); print s, n }'
--- stdout
|ab| |cd| 4
<ab <cd
a-b-c 2

# -- the replacement of sub and gsub
=== backslashes before & in sub and gsub
--- args: 'BEGIN { s = "hello"; sub(/l/, "\\&", s); print s; s = "hello"; sub(/l/, "\\\\&", s); print s; s = "hello"; sub(/l/, "\\\\\\&", s); print s }'
--- stdout
he&lo
he\llo
he\&lo
=== other backslashes stay as they are
--- args: 'BEGIN { s = "hello"; sub(/l/, "\\q", s); print s; s = "hello"; sub(/l/, "\\\\", s); print s; s = "hello"; sub(/l/, "x\\", s); print s }'
--- stdout
he\qlo
he\\lo
hex\lo
=== the same replacement dialect under --traditional and --posix
--- args: --posix 'BEGIN { s = "hello"; sub(/l/, "[\\&|\\\\&|&]", s); print s }'
--- stdout
he[&|\l|l]lo
=== the replacement is evaluated once, only when something matched
--- args: 'function r() { calls++; return "<&>" } BEGIN { s = "aXbXc"; gsub(/X/, r(), s); print s, calls; gsub(/Z/, r(), s); print calls }'
--- stdout
a<X>b<X>c 1
1
=== replacements much longer than the text grow the buffer
--- args: 'BEGIN { s = sprintf("%1000s", ""); n = gsub(/ /, "0123456789", s); print n, length(s), substr(s, 9991); t = "ab"; gsub(/./, "&&&&&&&&&&&&&&&&", t); print t }'
--- stdout
1000 10000 0123456789
aaaaaaaaaaaaaaaabbbbbbbbbbbbbbbb

# -- regexps
=== the regexp may be a string, or any expression
--- args: 'BEGIN { s = "a.b.c"; n = gsub(".", "!", s); print s, n; s = "a.b.c"; gsub("\\.", "!", s); print s; r = "b+"; s = "abbbc"; sub(r, "B", s); print s }'
--- stdout
!!!!! 5
a!b!c
aBc
=== IGNORECASE makes the match fold case
--- args: 'BEGIN { IGNORECASE = 1; s = "AaA"; n = gsub(/a/, "x", s); print s, n; IGNORECASE = 0; s = "AaA"; n = gsub(/a/, "x", s); print s, n }'
--- stdout
xxx 3
AxA 1

# -- targets
=== a variable that holds nothing yet
--- args: 'BEGIN { n = sub(/^/, "x", u); print u, n }'
--- stdout
x 1
=== nothing is stored when nothing matched
--- args: 'BEGIN { x = 12; n = sub(/z/, "y", x); print n, (x < 9) }'
--- stdout
0 0
=== the target becomes a string; its number is made again from the new text
--- args: 'BEGIN { x = 10; sub(/1/, "2", x); print (x < 9), x + 1; y = 12.5; sub(/\./, ",", y); print y, y + 0 }'
--- stdout
1 21
12,5 12
=== a value shared with another variable is copied, the other keeps its text
--- args: 'BEGIN { x = "aaa"; y = x; gsub(/a/, "b", x); print x, y }'
--- stdout
bbb aaa
=== array elements, also through an array parameter
--- args: 'function g(a) { return gsub(/x/, "y", a[1]) } BEGIN { arr["k"] = "banana"; gsub(/an/, "AN", arr["k"]); print arr["k"]; b[1] = "xox"; print g(b), b[1] }'
--- stdout
bANANa
2 yoy
=== a function parameter is a local variable
--- args: 'function f(p) { n = sub(/a/, "b", p); return p n } BEGIN { v = "xa"; print f(v), v }'
--- stdout
xb1 xa
=== a string constant target: the count, with a --lint warning
--- args: --lint 'BEGIN { print sub(/a/, "b", "abc") }'
--- stdout
1
--- stderr
doro: cmd. line:1: warning: string literal as last arg of substitute
=== special variables run their assignment hooks
--- args: 'BEGIN { OFS = "x y"; sub(/ /, ":", OFS); print "a", "b"; $0 = "a b c d"; sub(/4/, "2", NF); print NF, $0 }'
--- stdout
ax:yb
2x:yax:yb
=== a field target: $0 is rebuilt with the current OFS only when something matched
--- args: '{ OFS = "-"; sub(/z/, "y", $2); print; sub(/b/, "y", $2); print; sub(/^/, "x", $5); print; print NF }'
--- stdin
a b c
--- stdout
a b c
a-y-c
a-y-c--x
5
=== two arguments work on $0, which is split again
--- args: '{ n = sub(/a/, "x y"); print n, NF, $1, $2; gsub(/ /, ""); print NF, $0 }'
--- stdin
a b c
--- stdout
1 4 x y
1 xybc
=== gsub on an assigned $0
--- args: 'BEGIN { $0 = "a-b-c"; n = gsub(/-/, " "); print n, NF, $2 }'
--- stdout
2 3 b

# -- gensub
=== gensub: groups, the n-th match, and the g flag
--- args: 'BEGIN { print gensub(/(a)(b)/, "<\\2\\1>", "g", "abab"); print gensub(/a/, "x", 2, "aaa"), gensub(/a/, "x", 0, "aaa"), gensub(/a/, "x", "h", "aaa"), gensub(/a/, "x", "G", "aaa"), gensub(/a/, "x", -1, "aaa"), gensub(/a/, "x", 2.7, "aaa"), gensub(/a/, "x", "", "aaa") }'
--- stdout
<ba><ba>
axa xaa xaa xxx xaa axa xaa
=== gensub leaves its target alone and returns the new text
--- args: 'BEGIN { x = "aaa"; y = gensub(/a/, "b", "g", x); print x, y; print gensub(/z/, "b", "g", x) }'
--- stdout
aaa bbb
aaa
=== gensub without a target works on $0 without changing it
--- args: '{ print gensub(/o/, "0", "g"); print }'
--- stdin
foo
--- stdout
f00
foo
=== gensub's replacement: \0, &, escaped bytes, groups that did not take part or do not exist
--- args: 'BEGIN { print gensub(/b+/, "[\\0|&|\\&|\\\\|\\q]", 1, "abbc"); print gensub(/(x)?a/, "<\\1\\5>", "g", "aaa") }'
--- stdout
a[bb|bb|&|\|q]c
<><><>
=== gensub: a backslash at the end of the replacement stays a backslash
--- args: 'BEGIN { print gensub(/a/, "\\", 1, "bab") }'
--- stdout
b\b
=== gensub with empty matches and the n-th match
--- args: 'BEGIN { print gensub(/x*/, "-", "g", "abc"), gensub(/b*/, "-", 2, "abc"), gensub(/b*/, "-", 3, "abc") }'
--- stdout
-a-b-c- a-c ab-c

# -- a search that gives up
=== a search the matcher gives up on ends the run instead of guessing
--- args: 'BEGIN { IGNORECASE = 1; s = sprintf("%40s", ""); gsub(/ /, "a", s); s = s "cb"; print "before"; n = sub(/(a*)*b/, "x", s); print "not reached" }'
--- stdout
before
--- stderr
doro: cmd. line:1: fatal: sub: regular expression too complex: matcher gave up
--- status: 2
=== the DFA finds the match the matcher would give up on
--- not-with: nodfa
--- args: 'BEGIN { s = sprintf("%40s", ""); gsub(/ /, "a", s); s = s "cb"; n = gsub(/(a*)*b/, "x", s); print n, s }'
--- stdout
1 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaacx

# -- former bugs
=== gensub: a numeric how that was printed before (its text made) still counts as a number
--- args: 'BEGIN { n = 2; print n; print gensub(/a/, "x", n, "aaa") }'
--- stdout
2
axa
=== a number target keeps its substituted text after CONVFMT changes
--- args: 'BEGIN { x = 0.5; sub(/5/, "7", x); CONVFMT = "%.2g"; print x "" }'
--- stdout
0.7
=== a replacement that assigns the target does not free it
--- args: 'BEGIN { x = "hello"; sub(/l/, x = "Q", x); print x; x = "hello"; sub(/l/, y = x, x); print x, y }'
--- stdout
heQlo
hehellolo hello
=== a replacement that grows the field table stores into the right field
--- args: '{ n = sub(/a/, $20 = "z", $1); print n, NF, $1 }'
--- stdin
a b
--- stdout
1 20 z
=== a replacement that is a field it assigned stays alive while $0 is rebuilt
--- args: '{ n = sub(/a/, $20 = "z" == $1); print n, NF, $2; m = gsub(/b/, $4 = $2 "!", $2); print m, $2 }'
--- stdin
a b
--- stdout
1 2 b
1 b!
=== a replacement that reads $0 after the field was found still leaves $0 to be rebuilt
--- args: '{ sub(/b/, length($0), $2); print }'
--- stdin
a b c
--- stdout
a 5 c
=== a replacement that reads the next record works on the text $0 had before
--- args: 'NR == 1 { n = gsub(/a/, (getline) "Q"); print n, $0 }'
--- stdin
banana
zzzzzz
--- stdout
3 b1Qn1Qn1Q
=== a field number that reads a record each time it is evaluated: the text found first is replaced
--- args: '{ n = gsub(/a/, "Q", $((getline) - 1)); print n, $0 }'
--- stdin
x
banana
qqqqqq
--- stdout
3 bQnQnQ
=== a substituted $0 kept in a variable survives the substitutions of later records
--- args: '{ gsub(/a/, "A"); if (NR == 1) y = $0 } END { print y; print }'
--- stdin
banana
cabana
--- stdout
bAnAnA
cAbAnA
=== a recursive call at the same place does not disturb the outer match
--- args: 'function f(s, d) { if (d == 0) return "<" s ">"; gsub(/[0-9]/, f("9", d - 1), s); return s } BEGIN { print f("a1b2", 2) }'
--- stdout
a<9>b<9>
=== a replacement that deletes the target element stores into the element made again
--- args: 'function f() { delete arr; return "x" } function g(a) { sub(/b/, f(), a["k"]); return a["k"] } BEGIN { arr["k"] = "abc"; sub(/b/, f(), arr["k"]); print arr["k"]; arr["k"] = "abc"; print g(arr) }'
--- stdout
axc
axc
=== an empty match on an empty $0 that took the last record's spare text looped for ever
--- args: '{ $0 = ""; print sub(/x*/, "&&"), "[" $0 "]" }'
--- stdin
a
b
--- stdout
1 []
1 []
--- status: 0
=== gsub on a stale $0 after a field assignment rebuilds first
--- args: '{ $2 = "XaX"; gsub(/a/, "b"); print; print $2 }'
--- stdin
aa ab ca
--- stdout
bb XbX cb
XbX
=== gsub on $x with x 0 after a field assignment
--- args: '{ x = 0; $1 = "za"; gsub(/a/, "-", $x); print; print NF }'
--- stdin
aa ab ca
--- stdout
z- -b c-
3
=== gsub on $x with x 2, then a new $0
--- args: '{ x = 2; gsub(/a/, "<&>", $x); print; $0 = "p q"; print $2 }'
--- stdin
aa ab ca
--- stdout
aa <a>b ca
q
=== a replacement taken from a field of the target
--- args: '{ gsub(/a/, $2); print }'
--- stdin
aa ab ca
--- stdout
abab abb cab
