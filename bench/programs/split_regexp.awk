# Two splits per record, by a one-byte string and by a bracket-expression
# regexp, with some of the pieces used.
# input: service
{ n = split($0, a, ":"); m = split($0, w, /[ .;]+/); c += n + m; len += length(a[n]) + length(w[m - 1]) }
END { print c, len }
