# Field assignment and $0 rebuilds.
{ $2 = "x"; n += length($0) } END { print n }
