# substr with a start or length that is not a number (NaN), infinite or huge.
BEGIN {
    print substr("hello", log(-1), 10) "|"
    print substr("hello", -log(0), 3) "|"
    print substr("hello", 2, log(-1)) "|"
    print substr("hello", 2^53, 2^53) "|" substr("hello", -2^63, 2^64) "|"
}
