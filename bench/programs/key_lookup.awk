# A million distinct keys stored from the first file, then looked up for
# every record of the second (half of them absent).
# input: table lookups
NR == FNR { row[$1] = FNR; next }
$1 in row { hits++; sum += row[$1] % 1000 }
END { print hits, sum }
