// The language's operations on arrays, above the tables of values/array:
// subscripts evaluated into index values, array operands resolved through
// parameters and references, `in`, and `delete`.
//
// Callers: the evaluator (subscripts, `in`), the statement walk (`delete`,
// `for (k in a)`), and the built-ins that take arrays (split, sub's element
// targets).
#pragma once

#include "interp/eval.h"
#include "values/node.h"

namespace doro {

// The index value of a subscript tree: the value of one expression as it
// is (the array routines take its text with `index_text`, which writes an
// integral number's digits without converting the number in place), or
// several joined with SUBSEP (a new TEMP string).  The caller releases the
// result when it is TEMP.
[[nodiscard]] Node *concat_exp_list(Node *list);  // `subscript` is a Node_expression_list
[[nodiscard]] inline Node *concat_exp(Node *subscript) {
    if (subscript->type != Node_expression_list) return tree_eval(subscript);
    return concat_exp_list(subscript);
}

// What an array operand stands for: a parameter reference gives its local
// in the current call frame, and a reference to the caller's array gives
// that array.  The result is an array, a variable or local not used as one
// yet (Node_var, possibly holding a scalar), or whatever else the operand
// names, for the caller to check.  Fatal for a function's name used as a
// parameter.
Node *resolve_array_param(Node *n);

// The `in` operator: 1 when the subscript names an element, else 0.  Never
// creates the element or the table.
int array_contains(Node *array, Node *subscript);

// `delete a[subscript]`, or `delete a` when `subscript` is absent.  The
// subscript is evaluated before the array is looked at.
void array_delete(Node *array, Node *subscript);

// `for (k in a) delete a[k]`: leaves k holding the first index in scan
// order, then empties the array.  `subscript_list`'s first element is k.
void array_delete_loop(Node *array, Node *subscript_list);

}  // namespace doro
