# Fields assigned beyond NF, NF changed, $0 read and replaced inside one
# expression, empty fields printed before any record.
BEGIN { print $1, $1; print $3 "" $3 }
{
    t = $0 ($0 = "a b c") $2
    print t
    t = ($2 += 1) $0
    print t
    $(NF + 2) = "x"
    print NF, $0
    NF = 2
    $5 = $1
    print NF, $0
}
