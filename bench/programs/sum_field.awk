# Field splitting: sum of the third field.
{ n += $3 } END { print n }
