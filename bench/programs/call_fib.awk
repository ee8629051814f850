# User-function calls: naive recursive Fibonacci (2.7 million calls).
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
BEGIN { print fib(31) }
