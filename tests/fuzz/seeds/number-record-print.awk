# $0 assigned a number whose text under CONVFMT differs from OFMT's: print
# made the OFMT text and freed the one the fields point into.
BEGIN {
    OFMT = "%.1f"
    $0 = 3.25
    n = NF
    print
    print $1, ($1 ~ "2")
    CONVFMT = "%.2f"
    OFMT = "%.6g"
    $0 = 0.125
    print NF
    print
    print $1
}
