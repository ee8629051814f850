# -v NF=3 before any record, and NR assigned past what a 64-bit count holds.
BEGIN { print $2 "|" NF }
NR == 2 { NR = 1e30; FNR = 9223372036854775807 }
{ print NR, FNR }
END { print NR; getline x < "words.txt"; print NR }
