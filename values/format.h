// Formatted output: `format_tree` applies a printf-style format to a list of
// argument expressions and gives the text as a new string.  It serves the
// `sprintf` built-in, the `printf` statement, and the number-to-text
// conversion of non-integral values under CONVFMT and OFMT (`format_val`).
// The engine evaluates nothing itself: its caller hands it the routine that
// gives an argument expression's value (the interpreter's, or one that
// takes a list of values as they are).
//
// Integer and character conversions are done here; floating-point ones are
// handed to the C library's snprintf with a rebuilt format.  An invalid
// directive is copied to the output as written.
#pragma once

#include <cstddef>

#include "values/node.h"

namespace doro {

// First size of the output buffer; it doubles whenever a piece does not fit,
// and the finished buffer becomes the result's text without a copy.
constexpr size_t FORMAT_OBUF_INITIAL = 512;

// Bytes in which integer digits are assembled from the right: the 11 octal
// digits of a 32-bit value and room to spare.  Zeros asked for by a larger
// precision are written straight to the output, never here.
constexpr int FORMAT_WORK_AREA = 30;

// Gives the value of one argument expression: a TEMP value the engine
// releases, or one it must not keep.
using ArgumentEvaluator = Node *(*)(Node *expression);

// The evaluator of a list of values: each is its own value.
inline Node *value_as_is(Node *value) { return value; }

// Applies the `length` bytes at `format` (no NUL needed) to the argument
// expressions of `args` (Node_expression_list cells, `left` = expression,
// consumed from the front: one per `*` and per conversion, each evaluated
// by `evaluate` when it is reached; may be null).  Returns a TEMP string
// node the caller releases.  Fatal when the arguments run out, for `l`, `L`
// or `h` in POSIX mode, and when memory is exhausted.
[[nodiscard]] Node *format_tree(const char *format, size_t length, Node *args, ArgumentEvaluator evaluate);

}  // namespace doro
