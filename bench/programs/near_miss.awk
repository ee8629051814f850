# A rare-match regexp pattern over records full of near misses.
# input: service
/foo[0-9]+bar/ { n++ } END { print n + 0 }
