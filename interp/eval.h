// Expression evaluation: `tree_eval` turns an expression tree into a value,
// `lhs_slot` finds the storage behind an assignable expression, and the
// user-function call frames live here.
//
// Invariants:
// - A result of `tree_eval` is either a node the caller must not keep (a
//   variable's value, a constant) or a TEMP node the caller releases
//   (`free_temp`) once done.  Storing goes through `dupnode`.
// - `current_stack` is the slot array of the innermost call frame; a
//   Node_param_list reference with `param_index` i means current_stack[i].
//   Outside any call it is absent.
// - Reading a variable or a constant allocates nothing and throws nothing.
//   The only exception that leaves `tree_eval` is the RuleTransfer thrown
//   when `next`, `nextfile` or `exit` leaves a function body; the statement
//   walk (interp/exec.h) catches it where the rule is resumed.
//
// Callers: the statement walk, the built-ins, print and getline, arrays
// (subscripts and parameter resolution), fields, and start-up assignments.
#pragma once

#include "runtime/state.h"
#include "values/node.h"

namespace doro {

// The locals of the innermost call frame: a Node_param_list reference with
// `param_index` i means current_stack[i].  Written by calls only; read here
// so that a parameter holding a scalar costs no call.
extern Node *current_stack;

// General case of `tree_eval`: everything but constants, variables and
// scalar parameters.
[[nodiscard]] Node *tree_eval_node(Node *tree);
// General case of `tree_eval_num`.
double tree_eval_num_node(Node *tree);

// The value of an expression tree; an absent tree is `null_value`.
// Constants and plain variables are answered here without a call.
[[nodiscard]] inline Node *tree_eval(Node *tree) {
    if (tree == nullptr) return null_value;
    if (tree->type == Node_val) return tree;
    if (tree->type == Node_var) return tree->value;
    if (tree->type == Node_param_list && !(tree->flags & FUNC)) {
        Node *local = &current_stack[tree->param_index];
        if (local->type == Node_var) return local->value;
    }
    return tree_eval_node(tree);
}

// The numeric value of an expression tree: what `to_number` gives for its
// value, evaluated in the same order, without making a node for the
// arithmetic on the way (operators, unary minus, constants, variables and
// parameters are computed as doubles; anything else is evaluated with
// `tree_eval` and converted).
inline double tree_eval_num(Node *tree) {
    if (tree->type == Node_val && (tree->flags & NUM)) return tree->num_value;
    if (tree->type == Node_var) return to_number(tree->value);
    if (tree->type == Node_param_list && !(tree->flags & FUNC)) {
        Node *local = &current_stack[tree->param_index];
        if (local->type == Node_var) return to_number(local->value);
    }
    return tree_eval_num_node(tree);
}

// The truth of a pattern or condition (an absent tree is true); keeps the
// active flag of a range pattern.
bool test_condition(Node *tree);

// The storage slot of an assignment target, and in `*hook` (when asked
// for) the hook to run after the store, or none.  Ends the run for targets
// that cannot be assigned.
Node **lhs_slot_general(Node *target, AssignHook *hook);
inline Node **lhs_slot(Node *target, AssignHook *hook) {
    if (target->type == Node_var) {  // a plain variable: its value, no hook
        if (hook != nullptr) *hook = nullptr;
        return &target->value;
    }
    return lhs_slot_general(target, hook);
}

// Stores `value` (a holding the slot takes over) into `slot`, then releases
// the value the slot held and runs `hook`, when there is one: the last step
// of every assignment through lhs_slot.
inline void store_value(Node **slot, Node *value, AssignHook hook) {
    Node *old = *slot;
    *slot = value;
    release_node(old);
    if (hook != nullptr) hook();
}

// `++`, `--` and the operator-assignments; returns the slot's new value (not
// TEMP) or, after the operand, a TEMP number holding the old value.
[[nodiscard]] Node *update_assign(Node *tree);
// The same as a statement, whose value is not used: `i++` makes no node
// for the old value.
void update_statement(Node *tree);

// The compiled form of a Node_regex, compiled again when the value of its
// expression (a dynamic regexp) or the IGNORECASE setting changed.  A
// constant regexp compiled for the case mode in force is answered inline.
CompiledRegexp *regexp_refresh_general(Node *node);
inline CompiledRegexp *regexp_refresh(Node *node) {
    int current = ignore_case ? REGEX_CONST | REGEX_CASE : REGEX_CONST;
    if ((node->regex_flags & (REGEX_CONST | REGEX_CASE)) == current) return node->regex_compiled;
    return regexp_refresh_general(node);
}

// `~`, `!~` and a bare regexp used as a value (matched against $0); a TEMP
// number 1 or 0.
[[nodiscard]] Node *match_operator(Node *tree);

// ===========================================================================
// User-function calls
// ===========================================================================
// Runs the call `call` (Node_func_call: `left` the argument expressions,
// `right` the name, `call_func` the function or none).  The result is TEMP
// unless it is PERM.  Fatal when no such function is defined.
[[nodiscard]] Node *func_call(Node *call);
// The same call in numeric context: to_number of its result.
double func_call_number(Node *call);
// The value a `return` of `expr` leaves for its call: a holding of the
// expression's value (absent: `null_value`).  A local's own value is handed
// over, not copied: its frame is about to go.
Node *return_value(Node *expr);
// Leaves every frame (`next`, `nextfile`, `exit` from a function body).
void pop_all_frames();
// True while a user function runs.
bool in_function_call();
// The local a parameter reference stands for in the innermost frame.
// Fatal for the function's own name used as a variable or array.
Node *param_local(Node *ref);

// The getline expression is io's (it evaluates its operands through this
// module); start-up hands the routine over.
extern Node *(*getline_expression)(Node *tree);

// Lets calls use `room` bytes of stack below the caller's frame, less a
// reserve for what runs after the last check (the fatal message, an
// expression nested deeply inside the last call): a call that would begin
// lower ends the run with a fatal message instead of overflowing the stack.
// Until it is called, calls nest without limit.
void set_call_stack_room(size_t room);

// ===========================================================================
// Hooks
// ===========================================================================
// The current output separators (texts of OFS and ORS, NUL-terminated).
extern const char *current_OFS;
extern size_t current_OFS_len;
extern const char *current_ORS;
extern size_t current_ORS_len;

void update_IGNORECASE();
void update_OFS();
void update_ORS();

// True when evaluating `t` assigns nothing and reads no stale record:
// constants, variables, parameters, special variables, fields with a
// constant number of 1 or more, and arithmetic over such operands.  Reading
// $0 (or $x, x being 0) after a field assignment rebuilds the record, which
// releases the values assigned to fields: ($2 += 1) $0.
inline bool changes_nothing(const Node *t) {
    switch (t->type) {
    case Node_val:
    case Node_var:
        return true;
    case Node_param_list:
        return !(t->flags & FUNC);
    case Node_field_spec:
        return t->left->type == Node_val && t->left->num_value >= 1;  // $(0.5) is $0
    case Node_times:
    case Node_quotient:
    case Node_mod:
    case Node_plus:
    case Node_minus:
    case Node_exp:
        return changes_nothing(t->left) && changes_nothing(t->right);
    case Node_unary_minus:
        return changes_nothing(t->left);
    default:
        return is_special_var_type(t->type);
    }
}

}  // namespace doro
