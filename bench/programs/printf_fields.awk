# Formatted output.
NR % 10 == 0 { printf "%-12s %8d %10.2f\n", $1, $2, $6 }
