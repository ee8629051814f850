# Floating-point arithmetic in a loop, no input.
BEGIN {
    for (i = 0; i < 3000000; i++) {
        x = x * 0.5 + i / 3.0
        y += (i % 7) * 1.5 - x / (i + 1)
    }
    printf "%.6f %.6f\n", x, y
}
