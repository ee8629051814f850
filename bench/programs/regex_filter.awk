# A rare-match regexp pattern.
/foo[0-9]+bar/ { n++ } END { print n + 0 }
