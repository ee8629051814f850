# split() into an array on every record, the pieces read back by number.
{ n = split($0, piece, "/"); for (i = 1; i <= n; i++) len += length(piece[i]) }
END { print len }
