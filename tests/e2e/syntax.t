# Program text to tree: syntax errors with their source line and caret,
# the counted errors and warnings of the grammar, the fatal checks made
# while parsing, and how program sources join.

# -- the caret display
=== parse error shows the line and a caret under the token
--- args: 'BEGIN { x = ) }'
--- stderr
doro: cmd. line:1: BEGIN { x = ) }
doro: cmd. line:1:             ^ parse error
--- status: 1
=== a tab before the token is kept in the caret line
--- args: -f prog.awk
--- file prog.awk
BEGIN {
	x = ) }
--- stderr
doro: prog.awk:2: 	x = ) }
doro: prog.awk:2: 	    ^ parse error
--- status: 1
=== a newline where an operand is due is an unexpected newline
--- args: -f prog.awk
--- file prog.awk
BEGIN { x = 1 +
}
--- stderr
doro: prog.awk:2: BEGIN { x = 1 +
doro: prog.awk:2:                ^ unexpected newline
--- status: 1
=== newline after an operator of the last command-line line
--- args: 'BEGIN { x = (1'
--- stderr
doro: cmd. line:2: BEGIN { x = (1
doro: cmd. line:2:               ^ unexpected newline
--- status: 1
=== an error after the last command-line text shows the end of file
--- args: 'BEGIN {'
--- stderr
doro: cmd. line:2: (END OF FILE)
doro: cmd. line:2: parse error
--- status: 1
=== a program file ending in an operator is not read again
--- args: -f prog.awk
--- file prog.awk -n
BEGIN { x = 1 +
--- stderr
doro: prog.awk:1: BEGIN { x = 1 
doro: prog.awk:1:               ^ parse error
--- status: 1
=== messages about a command-line text after a file show cmd. line
--- args: -f prog.awk --source 'BEGIN { y = ) }'
--- file prog.awk
BEGIN { x = 1 }
--- stderr
doro: cmd. line:1: BEGIN { y = ) }
doro: cmd. line:1:             ^ parse error
--- status: 1

# -- operators that do not associate
=== two comparisons in a row
--- args: 'BEGIN { print (1 < 2 < 3) }'
--- stderr
doro: cmd. line:1: BEGIN { print (1 < 2 < 3) }
doro: cmd. line:1:                      ^ parse error
--- status: 1
=== a comparison left of a getline pipe
--- args: 'BEGIN { x = a < b | getline }'
--- stderr
doro: cmd. line:1: BEGIN { x = a < b | getline }
doro: cmd. line:1:                   ^ parse error
--- status: 1
=== less-than in a print list
--- args: 'BEGIN { print 1 < 2 }'
--- stderr
doro: cmd. line:1: BEGIN { print 1 < 2 }
doro: cmd. line:1:                 ^ parse error
--- status: 1
=== ** is not an operator in POSIX mode
--- args: --posix 'BEGIN { print 2**3 }'
--- stderr
doro: cmd. line:1: BEGIN { print 2**3 }
doro: cmd. line:1:                 ^ parse error
--- status: 1

# -- lexical errors end the run at once
=== unterminated string
--- args: 'BEGIN { x = "abc'
--- stderr
doro: cmd. line:1: BEGIN { x = "abc
doro: cmd. line:1:             ^ unterminated string
--- status: 1
=== backslash followed by a blank
--- args: 'BEGIN { x = 1 \ }'
--- stderr
doro: cmd. line:1: BEGIN { x = 1 \ }
doro: cmd. line:1:               ^ backslash not last character on line
--- status: 1
=== invalid character
--- args: 'BEGIN { x = 1 @ 2 }'
--- stderr
doro: cmd. line:1: BEGIN { x = 1 @ 2 }
doro: cmd. line:1:               ^ Invalid char '@' in expression

--- status: 1
=== a NUL byte in the program is shown whole in the message, as any other byte
--- args: -f p.awk
--- file -n -x p.awk
BEGIN { x = 1 }\x00
--- stderr -x
doro: p.awk:1: BEGIN { x = 1 }
doro: p.awk:1:                ^ Invalid char '\x00' in expression

--- status: 1

# -- unterminated regexps are counted and parsing goes on
=== regexp broken by a newline
--- args: 'BEGIN { x = /abc'
--- stderr
doro: cmd. line:1: BEGIN { x = /abc
doro: cmd. line:1:             ^ unterminated regexp
doro: cmd. line:2: BEGIN { x = /abc
doro: cmd. line:2:                 ^ unexpected newline
--- status: 1
=== regexp at the end of the program file
--- args: -f prog.awk
--- file prog.awk -n
BEGIN { x = /abc
--- stderr
doro: prog.awk:1: BEGIN { x = 
doro: prog.awk:1:             ^ unterminated regexp at end of file
doro: prog.awk:1: BEGIN { x = 
doro: prog.awk:1:             ^ parse error
--- status: 1
=== regexp ending in a backslash at the end of the program file
--- args: -f prog.awk
--- file prog.awk -n
BEGIN { x = /abc\
--- stderr
doro: prog.awk:1: BEGIN { x = 
doro: prog.awk:1:             ^ unterminated regexp ends with \ at end of file
doro: prog.awk:1: BEGIN { x = 
doro: prog.awk:1:             ^ parse error
--- status: 1

# -- checks of the grammar's actions
=== BEGIN without an action
--- args: 'BEGIN'
--- stderr
doro: cmd. line:2: warning: BEGIN blocks must have an action part
--- status: 1
=== END without an action
--- args: 'END;'
--- stderr
doro: cmd. line:2: warning: END blocks must have an action part
--- status: 1
=== a built-in name cannot be a function name
--- args: 'function length() { }'
--- stderr
doro: cmd. line:1: function length() { }
doro: cmd. line:1:          ^ length() is a built-in function, it cannot be redefined
--- status: 1
=== return outside a function
--- args: '{ return }'
--- stderr
doro: cmd. line:1: { return }
doro: cmd. line:1:   ^ `return' used outside function context
--- status: 1
=== next in BEGIN
--- args: 'BEGIN { next }'
--- stderr
doro: cmd. line:1: BEGIN { next }
doro: cmd. line:1:              ^ `next' used in BEGIN or END action
--- status: 1
=== next followed by an expression
--- args: '{ next x }'
--- stderr
doro: cmd. line:1: error: illegal expression after `next'
--- status: 1
=== next file in BEGIN
--- args: 'BEGIN { next file }'
--- stderr
doro: cmd. line:1: warning: `next file' is obsolete; use `nextfile'
doro: cmd. line:1: error: `next file' used in BEGIN or END action
--- status: 1
=== next file under --traditional
--- args: --traditional '{ next file }'
--- stderr
doro: cmd. line:1: warning: `next file' is obsolete; use `nextfile'
doro: cmd. line:1: error: `next file' is a doro extension
--- status: 1
=== nextfile in END
--- args: 'END { nextfile }'
--- stderr
doro: cmd. line:1: error: `nextfile' used in BEGIN or END action
--- status: 1
=== delete of a whole array under --traditional
--- args: --traditional 'BEGIN { delete a }'
--- stderr
doro: cmd. line:1: error: `delete array' is a doro extension
--- status: 1
=== sub with a target that cannot be assigned
--- args: 'BEGIN { sub(/a/, "b", f(x)) }'
--- stderr
doro: cmd. line:1: BEGIN { sub(/a/, "b", f(x)) }
doro: cmd. line:1:                           ^ sub third parameter is not a changeable object
--- status: 1
=== duplicate parameters
--- args: 'function f(a, b, a) { }'
--- stderr
doro: cmd. line:1: error: function `f': parameter #3, `a', duplicates parameter #1
--- status: 1

# -- fatal checks made while parsing
=== a subscript list lost to an error
--- args: 'BEGIN { x = a[=] }'
--- stderr
doro: cmd. line:1: BEGIN { x = a[=] }
doro: cmd. line:1:               ^ parse error
doro: cmd. line:1: fatal: invalid subscript expression
--- status: 2
=== too many arguments for substr
--- args: 'BEGIN { x = substr("abc", 1, 2, 3) }'
--- stderr
doro: cmd. line:1: fatal: substr() cannot have 4 arguments
--- status: 2
=== one argument for atan2
--- args: 'BEGIN { x = atan2(1) }'
--- stderr
doro: cmd. line:1: fatal: atan2() cannot have 1 argument 
--- status: 2
=== a missing program file
--- args: -f missing.awk
--- stderr
doro: fatal: can't open source file "missing.awk" for reading (No such file or directory)
--- status: 2
=== nesting deeper than the parse stack; the caret line stops after 96 columns
--- args: -f deep.awk
--- file deep.awk
BEGIN {
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
--- stderr
doro: deep.awk:51: {{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{
doro: deep.awk:51:                                                                                                 ^ parser stack overflow
--- status: 1

# -- program sources
=== each command-line text ends with its own newline
--- args: --source 'BEGIN { n = 0 }' --source 'NR==1' --source '{ print }'
--- stdin
a
b
--- stdout
a
a
b
=== a program file without a final newline runs into the next file
--- args: -f a.awk -f b.awk
--- file a.awk -n
BEGIN { x = 1
--- file b.awk
2; print x }
--- stdout
12
=== -f - reads the program from standard input
--- args: -f -
--- stdin
BEGIN { print "from stdin" }
--- stdout
from stdin
=== a regexp literal may hold brackets, escaped slashes and slashes in brackets
--- args: '/[]a]/ || /a\/b/ || /[/]c/'
--- stdin
]
b
a/b
/c
--- stdout
]
a/b
/c
=== print ! /x/ matches the record
--- args: '{ print ! /x/, /x/ + 1 }'
--- stdin
ax
b
--- stdout
0 11
1 01

# -- lint messages of the lexer and the grammar
=== ** warns once however often it is used
--- args: --lint 'BEGIN { print 2**3, 2**2 }'
--- stdout
8 4
--- stderr
doro: cmd. line:1: warning: ** is not allowed by POSIX
doro: cmd. line:1: warning: operator `**' is not supported in old awk
=== a program file that does not end in a newline
--- args: --lint -f prog.awk
--- file prog.awk -n
BEGIN { print 1 }
--- stdout
1
--- stderr
doro: prog.awk:1: warning: source file does not end in newline
=== plain print in END and bare length
--- args: --lint 'END { print; print length }'
--- stdin
abc
--- stdout
abc
3
--- stderr
doro: cmd. line:1: warning: plain `print' in BEGIN or END rule should probably be `print ""'
doro: cmd. line:1: warning: call of `length' without parentheses is not portable
=== an empty program file
--- args: --lint -f empty.awk
--- file empty.awk -n
--- stderr
doro: empty.awk:1: warning: source file `empty.awk' is empty
doro: empty.awk:1: warning: source file does not end in newline
doro: empty.awk:1: warning: no program
=== an empty program text
--- args: --lint ''
--- stderr
doro: warning: empty program text on command line
doro: warning: source file does not end in newline
doro: warning: no program
=== a directory given as program file
--- args: -f /tmp
--- stderr
doro: fatal: file `/tmp' is a directory
--- status: 2

# -- former bugs
=== a name on the parse stack was not freed when an error popped it
--- args: 'BEGIN { delete a b }'
--- stderr
doro: cmd. line:1: BEGIN { delete a b }
doro: cmd. line:1:                  ^ parse error
--- status: 1
=== a name in an unfinished for-in header was not freed after the error
--- args: 'BEGIN { for (k in ) print }'
--- stderr
doro: cmd. line:1: BEGIN { for (k in ) print }
doro: cmd. line:1:                   ^ parse error
--- status: 1
=== a parameter name before the error was not freed
--- args: 'function f(a b) { }'
--- stderr
doro: cmd. line:1: function f(a b) { }
doro: cmd. line:1:              ^ parse error
--- status: 1
