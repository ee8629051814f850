// The symbol table: the program's global name space (variables, arrays,
// special variables, user-defined functions), plus, while a function
// definition is parsed, its parameters; the function-use counts behind the
// end-of-parse lint; and the checks made on definitions and calls.
//
// Invariants:
// - A name's bucket is hash_string(name, length, SYMBOL_TABLE_SIZE); new
//   entries go to the front of their bucket, so a newer entry hides an older
//   one of the same name until it is removed.  That is how parameters hide
//   globals inside a function body.
// - The table owns the name text of every entry; the entered Node's
//   `var_name` points at that text.
// - After parsing only global names and functions remain.
//
// Callers: start-up (built-in variables, ARGV, ENVIRON), the grammar's
// actions, and the interpreter (finding called functions).
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/node.h"

namespace doro {

// 1021 buckets: a prime near a thousand, ample for the names of one program
// (a few dozen built-ins plus the user's names).
constexpr uint32_t SYMBOL_TABLE_SIZE = 1021;
// The function-use table hashes the same way.
constexpr uint32_t FUNC_USE_TABLE_SIZE = 1021;

// Numbers the parameters of the function being defined; the grammar sets it
// to 0 after the keyword `function`.
extern int next_param_index;

// The Node entered for the name, or none (an empty name is never found).
Node *symbol_lookup(const char *name);
Node *symbol_lookup(const char *name, size_t length);

// Enters `node` under `name` (NUL-terminated; the table takes the text over)
// in front of any older entry of that name; returns `node`.
Node *symbol_install(char *name, Node *node);

// Removes the newest entry named by the parameter Node's `param_name`; with
// `release_name`, frees the entry's name text (and clears the Node's
// pointers to it).  A name not found is ignored.
void symbol_remove(Node *param_node, bool release_name);

// The Node of a global name, entered as a new `kind` (Node_var holding
// null_value, or an empty Node_var_array) when absent.  The table takes
// `name` over when it enters it; otherwise `name` is freed when `may_free`.
// Runs `environ_loader` the first time the name ENVIRON is met.
Node *variable_node(char *name, bool may_free, uint32_t kind);
// Creates and fills ENVIRON; start-up sets it before anything is parsed.
extern void (*environ_loader)();

// A new Node_param_list for `name`, numbered with next_param_index (then
// incremented) and entered in the table.
Node *make_param_node(char *name);

// True when the definition headed by `head` has duplicate parameter names
// (each reported through error_message) or was damaged by an earlier
// syntax error (no message).  The caller counts the error.
bool dup_parms(Node *head);

// Completes a definition: takes the parameters out of the table and enters
// the function.  Fatal when a parameter has the function's name or the name
// is already in use.
void install_function(Node *head, Node *body);

// Counts a definition (`how` 0) or a call (non-zero) of the function `name`.
void func_use(const char *name, int how);

// End of parse: with lint, warns about functions called but never defined
// and defined but never called; then forgets the counts.
void check_function_uses();

// Warns about each regexp literal in the argument list of a user-function
// call (`arguments`: a Node_expression_list chain, or none).
void check_call_args(Node *arguments);

}  // namespace doro
