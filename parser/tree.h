// Tree building: the routines the grammar's actions call to make statement
// and expression nodes, the `for` loop header record, regexp nodes,
// built-in calls with their argument rewriting, and the parser's context
// flags.
//
// Shapes (fields not named are absent):
//   lists (rule, statement, expression): left = item, right = next cell;
//   a block of one statement is that statement, an empty one is absent;
//   Node_K_for / Node_K_arrayfor: left = body, right = holder of a ForLoop;
//   Node_builtin: left = arguments, right = builtin_routine, third =
//     builtin_number (length's numeric form; none for the others);
//   Node_func_call: left = arguments, right = string node of the name;
//   Node_line_range: left = Node_cond_pair, right = active flag.
// Every statement and expression node carries the source position it was
// made at (`source_file`, `source_line`).
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/node.h"

namespace doro {

// ===========================================================================
// What parsing makes
// ===========================================================================
// The three rule lists; each may be absent.
extern Node *begin_rules;
extern Node *main_rules;
extern Node *end_rules;
// Errors reported while parsing; the run ends with status 1 when any were.
extern int error_count;

// ===========================================================================
// Parser context flags
// ===========================================================================
extern bool outside_begin_end;  // false while a BEGIN or END action is parsed
extern bool in_function_body;   // from a function header to the end of its body

// ===========================================================================
// Node makers.  None returns a TEMP node: the tree keeps what they make.
// ===========================================================================
// A new tree node with flags MALLOC and the current source position.
Node *make_node(Node *left, uint32_t type, Node *right);
// A Node_illegal holder whose `for_loop` is a new ForLoop record.
Node *make_for_loop(Node *init, Node *cond, Node *incr);
// A Node_line_range over a Node_cond_pair, inactive, without position.
Node *make_range_node(Node *pair);
// A compiled regexp literal; `text` (NUL-terminated) is kept as written.
Node *make_regexp_literal(const char *text, size_t length);
// `e` itself when it is a Node_regex, else a Node_regex compiled at run time.
Node *make_dynamic_regexp(Node *e);
// The constant 0 of `$0` references and unary plus (PERM).
Node *make_zero_constant();
// A `$0` reference: make_node(constant 0, Node_field_spec, -).
Node *make_field0();
// The one-cell expression list holding a `$0` reference.
Node *make_field0_list();

// ===========================================================================
// Lists
// ===========================================================================
// `list` with `item` linked through `right` after its last node; `list`
// unchanged when either is absent.
Node *append_to_list(Node *list, Node *item);
// Returns a single list cell to the pool (its item is kept elsewhere).
void release_list_cell(Node *cell);
// Rule lists: a single Node_rule_node stays alone, several form a
// Node_rule_list chain in program order.
Node *append_rule(Node *list, Node *rule);
// Statement lists: the second statement turns the first into a
// Node_statement_list chain.
Node *append_statement(Node *list, Node *stmt);

// ===========================================================================
// Statements and expressions with checks.  Names passed in are heap copies
// the routines take over.
// ===========================================================================
// The head of a function definition: the name's parameter node (carrying
// FUNC and the parameter count) in front of the parameter chain.  Counts
// an error for duplicate parameters.
Node *make_function_head(char *name, Node *params);
// `for (var in array) body`, or one Node_K_delete_loop when the body is
// `delete array[var]`.
Node *make_arrayfor(char *var, char *array, Node *body);
// `next`, `next file` (a Node_K_nextfile) or `next` with a bad expression.
Node *make_next_statement(Node *expr);
// `nextfile`, with its BEGIN/END check.
Node *make_nextfile_statement();
// `delete name` (subscripts absent) or `delete name[subscripts]`.
Node *make_delete(char *name, Node *subscripts, bool whole_array);
// `name[subscripts]`; fatal when the subscripts were lost to an error.
Node *make_subscript(char *name, Node *subscripts);
// A user-function call; the name is freed.
Node *make_func_call(char *name, Node *args);
// Gives every call made since the last time its function (`call_func`), or
// none when no function of that name is defined; the program must be read.
void resolve_calls();
// Unary minus: a numeric constant is negated in place.
Node *make_unary_minus(Node *operand);
// `getline` with an optional target and redirection (lint check in
// BEGIN/END).
Node *make_getline(Node *target, Node *redirect);
// A built-in call for keyword-table row `row` with its arguments
// rewritten; fatal when the argument count is not allowed.
Node *make_builtin_call(Node *args, int row);

// A heap copy of a name; fatal when memory is exhausted.
char *copy_name(const char *name);

// Node types whose statement use computes a value and throws it away.
bool has_no_effect(uint32_t type);
// True when `n` can be assigned to.
bool is_assignable(const Node *n);

}  // namespace doro
