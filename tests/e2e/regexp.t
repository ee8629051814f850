# Regular expressions through patterns, ~ and !~, dynamic regexps,
# IGNORECASE, and the dialects of the default, --traditional, --posix and
# --re-interval modes.

# -- escapes and literals
=== an escaped dot and slash are literal
--- args: 'BEGIN { print ("a.b" ~ /a\.b/), ("axb" ~ /a\.b/), ("a/b" ~ /a\/b/) }'
--- stdout
1 0 1
=== \y is a word boundary by default
--- args: 'BEGIN { print ("ab cd" ~ /b\y/), ("abcd" ~ /b\y/) }'
--- stdout
1 0
=== under --traditional \y is a literal y
--- args: --traditional 'BEGIN { print ("ab cd" ~ /b\y/), ("aby" ~ /b\y/) }'
--- stdout
0 1
=== an octal escape is a literal byte under --traditional
--- args: --traditional 'BEGIN { print ("a.b" ~ /a\056b/), ("axb" ~ /a\056b/) }'
--- stdout
1 0
=== an octal escape for a dot is the any-byte operator by default
--- args: 'BEGIN { print ("a.b" ~ /a\056b/), ("axb" ~ /a\056b/) }'
--- stdout
1 1
=== \x41 is A, and x41 under --posix
--- args: 'BEGIN { print ("A" ~ /\x41/) }'
--- stdout
1
=== \x under --posix is the letter x
--- args: --posix 'BEGIN { print ("x41" ~ /\x41/), ("A" ~ /\x41/) }'
--- stdout
1 0

# -- dialects
=== braces are plain characters by default
--- args: 'BEGIN { print ("a{2}" ~ /a{2}/), ("aa" ~ /^a{2}$/) }'
--- stdout
1 0
=== --re-interval makes braces an interval
--- args: --re-interval 'BEGIN { print ("a{2}" ~ /a{2}/), ("aa" ~ /^a{2}$/) }'
--- stdout
0 1
=== --posix has intervals
--- args: --posix 'BEGIN { print ("aa" ~ /^a{2}$/), ("aaa" ~ /^a{2}$/) }'
--- stdout
1 0
=== class names and word operators by default
--- args: 'BEGIN { print ("a" ~ /[[:alpha:]]/), ("a" ~ /\w/), ("-" ~ /\w/) }'
--- stdout
1 1 0
=== no class names and no word operators under --traditional
--- args: --traditional 'BEGIN { print ("a" ~ /[[:alpha:]]/), ("w" ~ /\w/) }'
--- stdout
0 1
=== the DFA takes a{,3} as an interval, the matcher as text
--- not-with: nodfa
--- args: --re-interval 'BEGIN { print ("b" ~ /a{,3}/), match("b", /a{,3}/) }'
--- stdout
1 0

# -- anchors and matching
=== ^ anchors at the start of the string only
--- args: 'BEGIN { print ("x\ny" ~ /^y/), ("x\ny" ~ /x$/), ("x\ny" ~ /^x/) }'
--- stdout
0 0 1
=== !~ is the negation
--- args: 'BEGIN { print ("abc" !~ /b/), ("abc" !~ /z/) }'
--- stdout
0 1
=== a bare regexp pattern matches the record
--- args: '/b+/'
--- stdin
abc
xyz
bb
--- stdout
abc
bb
=== a bare regexp in BEGIN matches the empty record
--- args: 'BEGIN { if (/x/) print "match"; else print "no match" }'
--- stdout
no match
=== gsub of \B continues with the byte before as context
--- args: 'BEGIN { s = "abc"; gsub(/\B/, "-", s); print s }'
--- stdout
a-b-c

# -- dynamic regexps
=== a string is a dynamic regexp
--- args: 'BEGIN { r = "b+"; print ("abbc" ~ r), ("ac" ~ r); r = "c$"; print ("abbc" ~ r) }'
--- stdout
1 0
1
=== a dynamic regexp whose text changes every time keeps its results
--- args: 'BEGIN { for (i = 1; i <= 12; i++) { r = "a" i "$"; n += ("xa" i ~ r) + ("a" i "x" ~ r) } print n }'
--- stdout
12
=== a field compared with a string regexp
--- args: '$0 ~ "^[0-9]+$" { print "num:" $0 }'
--- stdin
12
ab
3
--- stdout
num:12
num:3

# -- IGNORECASE
=== setting IGNORECASE recompiles a literal at its next use, and back
--- args: '/abc/ { print NR } NR == 1 { IGNORECASE = 1 } NR == 2 { IGNORECASE = 0 }'
--- stdin
ABC
ABC
ABC
--- stdout
2
=== IGNORECASE applies to dynamic regexps
--- args: 'BEGIN { IGNORECASE = 1; r = "^ab"; print ("ABc" ~ r) }'
--- stdout
1
=== IGNORECASE is off under --traditional
--- args: --traditional 'BEGIN { IGNORECASE = 1; print ("ABC" ~ /abc/) }'
--- stdout
0
--- stderr
doro: cmd. line:1: warning: IGNORECASE not supported in compatibility mode

# -- errors
=== an unmatched parenthesis is fatal with the engine's message
--- args: 'BEGIN { print ("ab" ~ /a(/) }'
--- stderr
doro: cmd. line:1: fatal: Unmatched ( or \(: /a(/
--- status: 2
=== a dynamic regexp error names the converted text
--- args: 'BEGIN { r = "[a"; print ("a" ~ r) }'
--- stderr
doro: cmd. line:1: fatal: Unmatched [ or [^: /[a/
--- status: 2
=== many repeats of optional parts are refused at once, not analysed for seconds
--- not-with: nodfa
--- args: --posix 'BEGIN { print ("ab" ~ /(a?b?){2000}/) }'
--- stderr
doro: cmd. line:1: fatal: Regular expression too big: /(a?b?){2000}/
--- status: 2
=== a few hundred still compile and answer
--- args: --posix 'BEGIN { print ("ab" ~ /^(a?b?){300}$/), ("abx" ~ /^(a?b?){300}$/), ("abab" ~ /^(ab){2}$/) }'
--- stdout
1 0 1
=== a - after a range starts a range at its end, for ~ and match alike
--- args: 'BEGIN { r = "[a-z0-9-_]"; print ("@" ~ r), match("@", r), ("-" ~ r), match("-", r), ("@" ~ /[0-9-_]/) }'
--- stdout
1 1 0 0 1
=== an interval with a maximum of 0 matches only the empty string, for ~ and match alike
--- args: --posix 'BEGIN { print ("xaby" ~ /x(ab){0}y/), match("xaby", /x(ab){0}y/), ("aa" ~ /^a{0}$/), ("xy" ~ /x(ab){0,0}y/) }'
--- stdout
0 0 0 1
=== an interval with nothing before it is text, for ~ and match alike
--- args: --re-interval 'BEGIN { print ("x{2}" ~ /{2}$/), match("x{2}", /{2}$/), ("x" ~ /(|{2})x/), ("ab" ~ /^{2}/) }'
--- stdout
1 2 1 0
=== an escaped byte ends a range in brackets, for ~ and match alike
--- args: 'BEGIN { r = "[9-\\|]"; print ("`" ~ r), match("`", r), ("\\" ~ r), ("Z" ~ /[0-\]]/), ("^" ~ /[0-\]]/) }'
--- stdout
1 1 1 1 0
