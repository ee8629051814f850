# Substitution on every record.
{ gsub(/a/, "A"); n += length($0) } END { print n }
