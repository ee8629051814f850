// Expression evaluation, assignment slots and hooks, user-function calls.
//
// Every operator result is a TEMP node from the pool; variables and
// constants are handed out as they are (the inline part of `tree_eval`).
// Evaluation recurses over the tree the user wrote, so routines that
// `tree_eval_node` calls keep their frames small: the concatenation work
// list starts in a small local array and moves to the heap past it.
//
// Performance decisions:
//
// First, `test_condition` decides comparisons, matches, `&&`, `||` and `!`
// itself instead of making a TEMP 1 or 0 and testing it: a pattern such as
// `$3 > 100` or `/re/` then costs no node at all.
//
// Second, a concatenation copies no operand text until the join: an
// operand's value is pinned (`pin_value`: a reference count for a counted
// text) only when a later operand could change it, that is when a later
// operand is more than a constant, a variable or a field reference.
//
// Third, the only exception on these paths is the RuleTransfer a call
// throws when its body ends by `next`, `nextfile` or `exit`; values of
// operators it unwinds past are not released (they are few and rare).
#include "interp/eval.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "interp/arrays.h"
#include "interp/exec.h"
#include "records/field.h"
#include "regex/re.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/array.h"

namespace doro {

// Arithmetic whose value is a number made by no node: the operators and
// unary minus.
static inline bool is_arithmetic(const Node *t) {
    switch (t->type) {
    case Node_times:
    case Node_quotient:
    case Node_mod:
    case Node_plus:
    case Node_minus:
    case Node_exp:
    case Node_unary_minus:
        return true;
    default:
        return false;
    }
}

// The six comparisons, from Node_equal to Node_geq.
static inline bool is_comparison(const Node *t) { return t->type - Node_equal <= Node_geq - Node_equal; }

static Node *concatenate(Node *tree);
static void store_number(Node **slot, double r);
static Node *assign(Node *tree);
static Node *arith(Node *tree);
// Out of line: test_condition then saves few registers of its own on the
// way to them (16 instructions a test).
static bool compare(Node *tree);
[[gnu::noinline]] static int compare_values(Node *l, Node *c);
[[gnu::noinline]] static int compare_operands(Node *tree);
[[gnu::noinline]] static bool matches(Node *tree);
[[gnu::noinline]] static bool value_truth(Node *tree);

// ===========================================================================
// Parameters
// ===========================================================================

// The slot array of the innermost call frame; none outside any call.
Node *current_stack;

// "parameter #N" texts for messages about locals, made once per number and
// kept for the run (a local may be named in a message at any later time).
static char **param_names;
static size_t param_names_size;

static const char *make_parameter_name(int index) {
    if (static_cast<size_t>(index) >= param_names_size) {
        size_t old = param_names_size;
        param_names = grow_array(param_names, &param_names_size, static_cast<size_t>(index) + 1, 16, "tree_eval",
                                 "param_names");
        std::memset(param_names + old, 0, (param_names_size - old) * sizeof(char *));
    }
    if (param_names[index] == nullptr) {
        char text[32];
        int len = std::snprintf(text, sizeof text, "parameter #%d", index + 1);
        param_names[index] = static_cast<char *>(checked_malloc(len + 1, "tree_eval", "param_names"));
        std::memcpy(param_names[index], text, len + 1);
    }
    return param_names[index];
}

static inline const char *parameter_name(int index) {
    if (static_cast<size_t>(index) < param_names_size && param_names[index] != nullptr) return param_names[index];
    return make_parameter_name(index);
}

// Every local is named "parameter #N" when its frame is built, as messages
// name it.
Node *param_local(Node *ref) {
    CHECK_VIEW(ref->type == Node_param_list);
    if (ref->flags & FUNC) [[unlikely]]
        fatal_message("can't use function name `%s' as variable or array", ref->var_name);
    return &current_stack[ref->param_index];
}

// ===========================================================================
// Evaluation
// ===========================================================================

// $0, $3: a constant field number from 0 to 1e9, integral or not, which a
// cast converts as double_to_int32 does (about 30 instructions less).
static bool constant_field_number(const Node *left) {
    return left->type == Node_val && (left->flags & NUM) && left->num_value >= 0 && left->num_value <= 1e9;
}

Node *tree_eval_node(Node *tree) {
    if (tree->type == Node_param_list) tree = param_local(tree);
    if (tree->type == Node_array_ref) tree = tree->ref_array;

    switch (tree->type) {
    case Node_val:
        return tree;
    case Node_var:
        return tree->value;
    case Node_field_spec:
        if (const Node *left = tree->left; constant_field_number(left))
            return *field_slot(static_cast<int32_t>(left->num_value), nullptr);
        return *lhs_slot(tree, nullptr);
    case Node_subscript:
        return *lhs_slot(tree, nullptr);
    case Node_var_array:
        fatal_message("attempt to use array `%s' in a scalar context", tree->var_name);
    case Node_func:
        fatal_message("function `%s' called with space between name and (,\n%s", tree->left->param_name,
                      "or used in other expression context");
    case Node_concat:
        return concatenate(tree);
    case Node_unary_minus:
        return temp_number(-tree_eval_num(tree->left));
    case Node_not:
        return truth_value(!test_condition(tree->left));
    case Node_and:
    case Node_or:
    case Node_equal:
    case Node_notequal:
    case Node_less:
    case Node_greater:
    case Node_leq:
    case Node_geq:
    case Node_match:
    case Node_nomatch:
    case Node_regex:
        return truth_value(test_condition(tree));
    case Node_cond_exp:
        return tree_eval(test_condition(tree->left) ? tree->right->left : tree->right->right);
    case Node_assign:
        return assign(tree);
    case Node_preincrement:
    case Node_predecrement:
    case Node_postincrement:
    case Node_postdecrement:
    case Node_assign_times:
    case Node_assign_quotient:
    case Node_assign_mod:
    case Node_assign_plus:
    case Node_assign_minus:
    case Node_assign_exp:
        return update_assign(tree);
    case Node_builtin:
        return tree->builtin_routine(tree->left);
    case Node_K_getline:
        return getline_expression(tree);
    case Node_in_array:
        return truth_value(array_contains(tree->left, tree->right) != 0);
    case Node_func_call:
        return func_call(tree);
    case Node_times:
    case Node_quotient:
    case Node_mod:
    case Node_plus:
    case Node_minus:
    case Node_exp:
        return arith(tree);
    default:
        // Reading NR, FNR or NF through the slot brings them up to date.
        if (is_special_var_type(tree->type)) return *lhs_slot(tree, nullptr);
        fatal_message("illegal type (%s) in tree_eval", node_type_name(tree->type));
    }
}

// ===========================================================================
// Truth
// ===========================================================================

bool test_condition(Node *tree) {
    if (tree == nullptr) return true;
    if (is_comparison(tree)) return compare(tree);
    switch (tree->type) {
    case Node_line_range:
        // Both ends may match one record: the range opens and closes on it.
        if (!tree->range_active) {
            if (!test_condition(tree->left->left)) return false;
            tree->range_active = 1;
        }
        if (test_condition(tree->left->right)) tree->range_active = 0;
        return true;
    case Node_and:
        return test_condition(tree->left) && test_condition(tree->right);
    case Node_or:
        return test_condition(tree->left) || test_condition(tree->right);
    case Node_not:
        return !test_condition(tree->left);
    case Node_equal:
    case Node_notequal:
    case Node_less:
    case Node_greater:
    case Node_leq:
    case Node_geq:
        return compare(tree);
    case Node_match:
    case Node_nomatch:
    case Node_regex:
        return matches(tree);
    case Node_assign:
        if (opt_lint) warning_message("assignment used in conditional context");
        break;
    default:
        break;
    }
    return value_truth(tree);
}

// The truth of any other expression: its value, a number when it looks
// like one.
static bool value_truth(Node *tree) {
    Node *v = tree_eval(tree);
    if ((v->flags & (MAYBE_NUM | NUM)) == MAYBE_NUM) to_number(v);
    bool truth;
    if (v->flags & NUMBER)
        truth = to_number(v) != 0;  // a not-a-number is true
    else
        truth = to_string(v)->str_len != 0;
    free_temp(v);
    return truth;
}

// The six comparisons: both operands, left first, through value_compare.
// The left value is pinned while the right operand is evaluated when that
// could assign the variable or field it belongs to (x == (x = "y")).
// For each comparison, from Node_equal to Node_geq, the orders that make it
// true: bit 0 less, bit 1 equal, bit 2 greater.
constexpr unsigned char comparison_outcomes[] = {2, 5, 1, 4, 3, 6};
static_assert(Node_notequal == Node_equal + 1 && Node_geq == Node_equal + 5);

static inline bool comparison_holds(const Node *tree, int d) {
    int order = d < 0 ? 0 : d == 0 ? 1 : 2;
    return (comparison_outcomes[tree->type - Node_equal] >> order) & 1;
}

// NR, FNR or NF (`t` one of them) as a number, from the counter itself:
// its value node is brought up to date only when read as a value.
static inline bool is_record_counter(const Node *t) {
    return t->type == Node_NF || t->type == Node_NR || t->type == Node_FNR;
}
static inline double record_counter(const Node *t) {
    return static_cast<double>(t->type == Node_NF ? field_count() : t->type == Node_NR ? NR : FNR);
}

// The number a comparison operand stands for when it is a variable holding
// a number or a record counter (i <= NF), read in place.
static inline bool counter_or_number(Node *t, double *x) {
    if (t->type == Node_param_list) {
        t = param_local(t);
        if (t->type != Node_var) return false;
    }
    if (t->type == Node_var) {
        *x = t->value->num_value;
        return (t->value->flags & NUMBER) != 0;
    }
    if (is_record_counter(t)) {
        *x = record_counter(t);
        return true;
    }
    return false;
}

static bool compare(Node *tree) {
    if (Node *c = tree->right; c->type == Node_val && (c->flags & NUMBER)) {
        // n < 2: a constant number on the right, which nothing can change
        if (Node *b = tree->left; b->type == Node_builtin && b->builtin_number != nullptr) {
            double a = b->builtin_number(b->left);  // length(s) > 200: a number
            int order = a < c->num_value ? 0 : a == c->num_value ? 1 : 2;
            return (comparison_outcomes[tree->type - Node_equal] >> order) & 1;
        }
        Node *l = tree_eval(tree->left);
        if ((l->flags & NUMBER) && l != c) {
            double a = l->num_value, b = c->num_value;
            free_temp(l);
            int order = a < b ? 0 : a == b ? 1 : 2;  // not-a-number: greater, as value_compare
            return (comparison_outcomes[tree->type - Node_equal] >> order) & 1;
        }
        return comparison_holds(tree, compare_values(l, c));
    }
    if (double a, b; counter_or_number(tree->left, &a) && counter_or_number(tree->right, &b)) {
        int order = a < b ? 0 : a == b ? 1 : 2;  // not-a-number: greater, as value_compare
        return (comparison_outcomes[tree->type - Node_equal] >> order) & 1;
    }
    return comparison_holds(tree, compare_operands(tree));
}

// value_compare's answer for an evaluated left operand and a constant;
// releases the left value.
static int compare_values(Node *l, Node *c) {
    int d = value_compare(l, c);
    free_temp(l);
    return d;
}

// The order of a comparison's operands (value_compare's answer).
static int compare_operands(Node *tree) {
    int d;
    if (is_arithmetic(tree->left) && is_arithmetic(tree->right)) {
        // Two numbers: no node for either (x * 2 < y + 1).
        double a = tree_eval_num(tree->left);
        double b = tree_eval_num(tree->right);
        d = a == b ? 0 : a < b ? -1 : 1;
    } else {
        Node *l = tree_eval(tree->left);
        bool pinned = !(l->flags & (TEMP | PERM)) && !changes_nothing(tree->right);
        if (pinned) l = pin_value(l);
        Node *r = tree_eval(tree->right);
        if ((l->flags & r->flags & NUMBER) && l != r) {  // two numbers, as value_compare has it
            double a = l->num_value, b = r->num_value;
            d = a == b ? 0 : a < b ? -1 : 1;
        } else {
            d = value_compare(l, r);
        }
        if (pinned)
            release_node(l);
        else
            free_temp(l);
        free_temp(r);
    }
    return d;
}

// ===========================================================================
// Arithmetic
// ===========================================================================

// x^y: a non-negative integral exponent that fits 32 bits multiplies x by
// itself in sequence (so results match repeated multiplication exactly);
// anything else goes to the library.
static double power(double x, double y) {
    int32_t n = double_to_int32(y);
    if (n != y || n < 0) return std::pow(x, y);
    if (n == 0) return 1;
    if (x == 1 || x == -1) return (x < 0 && (n & 1)) ? -1.0 : 1.0;
    double r = x;
    for (int32_t i = 1; i < n; i++) {
        r *= x;
        if (r == 0 || std::isinf(r) || std::isnan(r)) {
            // Further products can only flip the sign, once per factor.
            if (x < 0 && ((n - 1 - i) & 1)) r = -r;
            break;
        }
    }
    return r;
}

// x mod y (y nonzero) as fmod gives it.  Integral operands within 2^53
// (every one a double holds exactly) take the integer remainder, which is
// then exact as fmod's is, with fmod's sign (the dividend's, -0 included);
// fmod itself costs about 110 instructions, the remainder a handful.
static double mod_value(double x, double y) {
    constexpr double limit = 9007199254740992.0;  // 2^53
    if (x >= -limit && x <= limit && y >= -limit && y <= limit) {
        auto a = static_cast<int64_t>(x);  // in range: the casts are defined
        auto b = static_cast<int64_t>(y);
        if (static_cast<double>(a) == x && static_cast<double>(b) == y) {
            int64_t r = a % b;
            return r == 0 ? std::copysign(0.0, x) : static_cast<double>(r);
        }
    }
    return std::fmod(x, y);
}

// The value of a two-operand arithmetic node, left operand first.
static Node *arith(Node *tree) { return temp_number(tree_eval_num_node(tree)); }

// The two-operand operators are computed here, left operand first, each
// nested level one call of this routine.
double tree_eval_num_node(Node *tree) {
    switch (tree->type) {
    case Node_times: {
        double x = tree_eval_num(tree->left);
        return x * tree_eval_num(tree->right);
    }
    case Node_quotient: {
        double x = tree_eval_num(tree->left);
        double y = tree_eval_num(tree->right);
        if (y == 0) fatal_message("division by zero attempted");
        return x / y;
    }
    case Node_mod: {
        double x = tree_eval_num(tree->left);
        double y = tree_eval_num(tree->right);
        if (y == 0) fatal_message("division by zero attempted in mod");
        return mod_value(x, y);
    }
    case Node_plus: {
        double x = tree_eval_num(tree->left);
        return x + tree_eval_num(tree->right);
    }
    case Node_minus: {
        double x = tree_eval_num(tree->left);
        return x - tree_eval_num(tree->right);
    }
    case Node_exp: {
        double x = tree_eval_num(tree->left);
        return power(x, tree_eval_num(tree->right));
    }
    case Node_unary_minus:
        return -tree_eval_num(tree->left);
    case Node_param_list:
        if (Node *local = param_local(tree); local->type == Node_var) return to_number(local->value);
        break;
    case Node_func_call:
        return func_call_number(tree);
    case Node_builtin:
        if (tree->builtin_number != nullptr) return tree->builtin_number(tree->left);
        break;
    case Node_NR:
    case Node_FNR:
    case Node_NF:
        return record_counter(tree);
    default:
        break;
    }
    Node *v = tree_eval(tree);
    double x = to_number(v);
    free_temp(v);
    return x;
}

// ===========================================================================
// Concatenation
// ===========================================================================

// Operands of one chain, in source order, with whether each value is
// ours to release (TEMP, or pinned by pin_value).  An integral number
// without a text (s = s i) is written into `digits` instead of getting a
// text of its own: its value is then none.
struct ConcatItem {
    Node *value;
    bool owned;
    uint8_t digits_at;
    char digits[INTEGER_TEXT_MAX];
};

// Room for the common chains without the heap.
constexpr int CONCAT_LOCAL_ITEMS = 8;

// Kept out of `tree_eval_node`, which recurses for every level of an
// expression: inlined, its work list doubles that frame (128 -> 256 bytes).
[[gnu::noinline]] static Node *concatenate(Node *tree) {
    int count = 1;
    for (Node *t = tree; t->type == Node_concat; t = t->left) count++;

    ConcatItem local[CONCAT_LOCAL_ITEMS];
    std::unique_ptr<ConcatItem[]> heap;
    ConcatItem *items = local;
    if (count > CONCAT_LOCAL_ITEMS) {
        heap.reset(new (std::nothrow) ConcatItem[count]);
        if (!heap) memory_fatal("tree_eval", "strlist");
        items = heap.get();
    }
    // The operand trees go into `value` first: right operands from the
    // top of the chain down, then the leftmost operand.
    {
        Node *t = tree;
        for (int i = count - 1; i > 0; i--, t = t->left) items[i].value = t->right;
        items[0].value = t;
    }

    size_t total = 0;
    for (int i = 0; i < count; i++) {
        Node *operand = items[i].value;
        if (!changes_nothing(operand)) {
            // This operand may assign: earlier operands keep their text.
            for (int j = 0; j < i; j++) {
                if (items[j].value != nullptr && !items[j].owned && !(items[j].value->flags & PERM)) {
                    items[j].value = pin_value(items[j].value);
                    items[j].owned = true;
                }
            }
        }
        Node *v = tree_eval(operand);
        if ((v->flags & (NUM | STR)) == NUM && has_integer_text(v->num_value)) {
            char *end = items[i].digits + INTEGER_TEXT_MAX;
            char *p = integer_text(static_cast<long>(v->num_value), end);
            items[i].digits_at = static_cast<uint8_t>(p - items[i].digits);
            items[i].value = nullptr;
            total += static_cast<size_t>(end - p);
            free_temp(v);
            continue;
        }
        items[i].owned = (v->flags & TEMP) != 0;
        items[i].value = to_string(v);
        total += v->str_len;
    }

    char *buf = static_cast<char *>(checked_malloc(total + 2, "tree_eval", "str"));
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        Node *v = items[i].value;
        if (v == nullptr) {
            size_t len = INTEGER_TEXT_MAX - items[i].digits_at;
            std::memcpy(buf + at, items[i].digits + items[i].digits_at, len);
            at += len;
            continue;
        }
        std::memcpy(buf + at, v->stptr, v->str_len);
        at += v->str_len;
        if (items[i].owned) release_node(v);
    }
    Node *r = make_str_node(buf, total, ADOPT_BUFFER);
    r->flags |= TEMP;
    return r;
}

// ===========================================================================
// Assignment
// ===========================================================================

// Whether finding the slot of `target` could change other values: a field
// number or a subscript with an assignment or a call, or a field number
// that may be 0 ($0's slot is found by rebuilding a stale record, which
// releases the values assigned to fields: $0 = $2 += 1).
static bool slot_runs_code(const Node *target) {
    if (target->type == Node_field_spec) return !changes_nothing(target);
    if (target->type != Node_subscript) return false;
    const Node *e = target->right;  // one subscript, or a list of several
    if (e->type != Node_expression_list) return !changes_nothing(e);
    for (; e != nullptr; e = e->right)
        if (!changes_nothing(e->left)) return true;
    return false;
}

// The value is pinned while the slot is found when that could assign the
// variable or field it belongs to (a[x = "q"] = x stores x's old value).
// Kept out of `tree_eval_node` as `concatenate` is: inlined, it alone makes
// that frame 128 bytes instead of 64.
[[gnu::noinline]] static Node *assign(Node *tree) {
    if (is_arithmetic(tree->right)) {
        // A number needs no node of its own until it is stored, and the
        // slot's number is changed in place when it is the slot's alone.
        double r = tree_eval_num(tree->right);
        AssignHook hook;
        Node **slot = lhs_slot(tree->left, &hook);
        store_number(slot, r);
        tree->left->flags |= SCALAR;
        if (hook != nullptr) hook();
        return *slot;
    }
    Node *v = tree_eval(tree->right);
    bool pinned = !(v->flags & (TEMP | PERM)) && slot_runs_code(tree->left);
    if (pinned) v = pin_value(v);
    AssignHook hook;
    Node **slot = lhs_slot(tree->left, &hook);
    if (*slot != v) {
        Node *old = *slot;
        *slot = dupnode(v);
        release_node(old);
    }
    if (pinned)
        release_node(v);
    else
        free_temp(v);
    tree->left->flags |= SCALAR;
    if (hook != nullptr) hook();
    return *slot;
}

// Replaces the value in `slot` by the plain number `r`.  A number without
// text is its slot's alone (dupnode copies it), so changing it in place is
// replacing it, without the pool (`n += length($0)`: 360 -> 307
// instructions per record).
static void store_number(Node **slot, double r) {
    Node *v = *slot;
    if (v->type == Node_val && v->flags == (MALLOC | NUM | NUMBER | SCALAR)) {
        v->num_value = r;
        v->str_fmt = -1;
        return;
    }
    release_node(v);
    *slot = plain_number(r);
}

// `++` or `--` on the target of `tree`: the target's slot, and its old
// number in `*old`.
static Node **step(Node *tree, double *old) {
    AssignHook hook;
    Node **slot = lhs_slot(tree->left, &hook);
    double x = to_number(*slot);
    bool up = tree->type == Node_preincrement || tree->type == Node_postincrement;
    store_number(slot, up ? x + 1 : x - 1);
    tree->left->flags |= SCALAR;
    if (hook != nullptr) hook();
    *old = x;
    return slot;
}

void update_statement(Node *tree) {
    uint32_t type = tree->type;
    if (Node *target = tree->left;
        target->type == Node_var && (type == Node_postincrement || type == Node_preincrement ||
                                     type == Node_postdecrement || type == Node_predecrement ||
                                     type == Node_assign_plus || type == Node_assign_minus)) {
        // n++ and c += x on a plain variable: no slot search, no hook
        double y = type == Node_assign_plus || type == Node_assign_minus ? tree_eval_num(tree->right) : 1;
        double x = to_number(target->value);  // read after the right side ran
        bool up = type == Node_postincrement || type == Node_preincrement || type == Node_assign_plus;
        store_number(&target->value, up ? x + y : x - y);
        target->flags |= SCALAR;
        return;
    }
    double old;
    if (tree->type == Node_postincrement || tree->type == Node_postdecrement)
        (void)step(tree, &old);  // the old value is not wanted: no node for it
    else
        free_temp(update_assign(tree));
}

Node *update_assign(Node *tree) {
    AssignHook hook;
    Node **slot;
    double x;
    switch (tree->type) {
    case Node_preincrement:
    case Node_predecrement:
        return *step(tree, &x);
    case Node_postincrement:
    case Node_postdecrement:
        (void)step(tree, &x);
        return temp_number(x);
    default:
        break;
    }

    double y = tree_eval_num(tree->right);
    slot = lhs_slot(tree->left, &hook);
    x = to_number(*slot);
    double r;
    switch (tree->type) {
    case Node_assign_times:
        r = x * y;
        break;
    case Node_assign_quotient:
        if (y == 0) fatal_message("division by zero attempted in /=");
        r = x / y;
        break;
    case Node_assign_mod:
        if (y == 0) fatal_message("division by zero attempted in %%=");
        r = mod_value(x, y);
        break;
    case Node_assign_plus:
        r = x + y;
        break;
    case Node_assign_minus:
        r = x - y;
        break;
    case Node_assign_exp:
        r = power(x, y);
        break;
    default:
        internal_error();
    }
    store_number(slot, r);
    tree->left->flags |= SCALAR;
    if (hook != nullptr) hook();
    return *slot;
}

// ===========================================================================
// Storage slots
// ===========================================================================

// Brings a counter variable's value up to `count` when it differs.
static void refresh_counter(Node *var, double count) {
    if (to_number(var->value) != count) store_number(&var->value, count);
}

// The array a subscript names: parameters and references resolved.
static Node *subscript_array(Node *array) {
    if (array->type == Node_param_list) {
        int index = array->param_index;
        array = param_local(array);
        if (array->flags & SCALAR) fatal_message("attempt to use scalar parameter %d as an array", index + 1);
    }
    if (array->type == Node_array_ref) array = array->ref_array;
    if (array->type == Node_func) fatal_message("attempt to use function `%s' as array", array->left->param_name);
    return array;
}

Node **lhs_slot_general(Node *target, AssignHook *hook) {
    if (hook != nullptr) *hook = nullptr;
    if (target->type == Node_param_list) target = param_local(target);
    switch (target->type) {
    case Node_var:
        return &target->value;
    case Node_var_array:
    case Node_array_ref:
        fatal_message("attempt to use array `%s' in a scalar context", target->var_name);
    case Node_builtin:
        fatal_message("assignment is not allowed to result of builtin function");
    case Node_func:
        fatal_message("`%s' is a function, assignment is not allowed", target->left->param_name);
    case Node_field_spec: {
        Node *left = target->left;
        if (constant_field_number(left)) return field_slot(static_cast<int32_t>(left->num_value), hook);
        Node *v = tree_eval(left);
        int32_t n = double_to_int32(to_number(v));
        free_temp(v);
        if (n < 0) fatal_message("attempt to access field %d", n);
        return field_slot(n, hook);
    }
    case Node_subscript: {
        Node *array = subscript_array(target->left);
        return array_lookup(array, concat_exp(target->right));
    }
    case Node_NF:
        refresh_counter(target, static_cast<double>(field_count()));
        break;
    case Node_NR:
        refresh_counter(target, static_cast<double>(NR));
        break;
    case Node_FNR:
        refresh_counter(target, static_cast<double>(FNR));
        break;
    default:
        if (is_special_var_type(target->type)) break;  // FS, RS, ... CONVFMT: the value itself
        std::fflush(stdout);
        std::fprintf(stderr, "type = %s\n", node_type_name(target->type));
        internal_error();
    }
    if (hook != nullptr) *hook = assignment_hook(target->type);
    return &target->value;
}

// ===========================================================================
// Regexp matching
// ===========================================================================

// The value of the node's expression with a current text; the caller
// releases it when TEMP.
static Node *regexp_expression_value(Node *node) {
    Node *v = node->regex_expr != nullptr ? tree_eval(node->regex_expr) : null_value;
    return to_string(v);
}

CompiledRegexp *regexp_refresh_general(Node *node) {
    CHECK_VIEW(node->type == Node_regex);
    int now = ignore_case ? 1 : 0;
    // A constant regexp compiled for the case mode in force never gets here.
    if ((node->regex_flags & REGEX_CASE) == now) {
        Node *v = regexp_expression_value(node);
        if (node->regex_text != nullptr && value_compare(node->regex_text, v) == 0) {
            free_temp(v);
            return node->regex_compiled;
        }
        release_node(node->regex_text);
        node->regex_text = dupnode(v);
        free_temp(v);
    }
    if (node->regex_compiled != nullptr) regexp_free(node->regex_compiled);
    if (node->regex_count > 0 && ++node->regex_count > 10) node->regex_count = 0;
    if (node->regex_text == nullptr || (node->regex_flags & REGEX_CASE) != now) {
        Node *v = regexp_expression_value(node);
        release_node(node->regex_text);
        node->regex_text = dupnode(v);
        free_temp(v);
    }
    node->regex_compiled = make_regexp(node->regex_text->stptr, node->regex_text->str_len, now, node->regex_count);
    node->regex_flags = static_cast<uint8_t>((node->regex_flags & ~REGEX_CASE) | now);
    return node->regex_compiled;
}

// The truth of `~`, `!~` or a bare regexp matched against $0.
static bool matches(Node *tree) {
    Node *re;
    Node *subject;
    bool owned;
    if (tree->type == Node_regex) {
        re = tree;
        subject = *field_slot(0, nullptr);
        owned = false;
    } else {
        re = tree->right;
        subject = tree_eval(tree->left);
        owned = (subject->flags & TEMP) != 0;
        subject = to_string(subject);
        // A dynamic regexp that may assign could release the subject.
        if (!owned && !(subject->flags & PERM) && !(re->regex_flags & REGEX_CONST) &&
            !changes_nothing(re->regex_expr)) {
            subject = pin_value(subject);
            owned = true;
        }
    }
    CompiledRegexp *rp = regexp_refresh(re);
    int found =
        regexp_test(rp, subject->stptr, subject->str_len, anchors_meet_newline(rp, subject->stptr, subject->str_len));
    if (owned) release_node(subject);
    bool match = found != -1;  // a search that gave up counts as a match
    return (tree->type == Node_nomatch) != match;
}

Node *match_operator(Node *tree) { return truth_value(matches(tree)); }

// ===========================================================================
// User-function calls
// ===========================================================================

namespace {

// A call's frame lives in func_call's own stack frame, linked to its
// caller's.
struct Frame {
    Frame *caller;
    Node *args;          // the call's argument expressions
    Node *caller_stack;  // restored when the call ends
    Node *stack;         // slot_count locals; absent for none
    uint32_t slot_count;
    uint32_t filled;  // the locals given their values so far
};

// The frames' locals are nodes taken from chunks in call order and given
// back in the reverse order: no allocation per call (malloc, free and the
// pool took a quarter of a call's instructions), and a local never moves
// while frames, `current_stack` and references to a caller's array point
// at it.
struct SlotChunk {
    SlotChunk *prev;
    SlotChunk *next;  // kept for the next time the calls nest this deep
    size_t capacity;
    size_t used;
    Node slots[1];  // `capacity` of them
};

}  // namespace

constexpr size_t SLOT_CHUNK_MIN = 1024;
static SlotChunk *slot_chunk;

// Makes the current chunk one with room for `count` more locals.
[[gnu::noinline]] static void make_slot_room(size_t count) {
    // The chunks after the current one are empty: the next is reused
    // when it is big enough, else they all go.
    SlotChunk *next = slot_chunk != nullptr ? slot_chunk->next : nullptr;
    if (next != nullptr && next->capacity < count) {
        for (SlotChunk *c = next; c != nullptr;) {
            SlotChunk *after = c->next;
            std::free(c);
            c = after;
        }
        next = nullptr;
    }
    if (next == nullptr) {
        size_t capacity = count > SLOT_CHUNK_MIN ? count : SLOT_CHUNK_MIN;
        next = static_cast<SlotChunk *>(
            checked_malloc(sizeof(SlotChunk) + (capacity - 1) * sizeof(Node), "func_call", "f->stack"));
        next->prev = slot_chunk;
        next->next = nullptr;
        next->capacity = capacity;
        next->used = 0;
        if (slot_chunk != nullptr) slot_chunk->next = next;
    }
    slot_chunk = next;
}

// `count` locals, for a frame to fill.
static inline Node *take_slots(size_t count) {
    if (slot_chunk == nullptr || slot_chunk->capacity - slot_chunk->used < count) [[unlikely]]
        make_slot_room(count);
    Node *slots = slot_chunk->slots + slot_chunk->used;
    slot_chunk->used += count;
    return slots;
}

// Gives back the newest locals, `count` of them.
static void give_back_slots(size_t count) {
    slot_chunk->used -= count;
    if (slot_chunk->used == 0 && slot_chunk->prev != nullptr) slot_chunk = slot_chunk->prev;
}

// The frame of the innermost active call, or none.
static Frame *current_frame;

Node *(*getline_expression)(Node *tree);

// A call that would begin below this address ends the run.
static const char *call_stack_floor;

// Room kept below the floor: the fatal message, and the evaluation of an
// expression inside the deepest call (a thousand-term sum uses 128 KiB).
constexpr size_t CALL_STACK_RESERVE = 4u << 20;

void set_call_stack_room(size_t room) {
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    call_stack_floor = room > 2 * CALL_STACK_RESERVE ? here - (room - CALL_STACK_RESERVE) : here - room / 2;
}

[[noreturn]] static void calls_too_deep() { fatal_message("function calls nested too deeply"); }

// The value a `return` left for the innermost call.
Node *pending_return;

bool in_function_call() { return current_frame != nullptr; }

// The value a local receives: `v` itself when it is a temporary (adopted,
// as dupnode does), else a holding of it.
static inline Node *take_value(Node *v) {
    if (v->flags & TEMP) {
        v->flags = static_cast<uint16_t>((v->flags & ~TEMP) | MALLOC);
        return v;
    }
    return dupnode(v);
}

// The value of a leaf that reading cannot change: a constant, a variable, a
// scalar local; none for anything else.
[[gnu::always_inline]] static inline Node *leaf_value(Node *t) {
    if (t->type == Node_val || t->type == Node_var) return t->type == Node_val ? t : t->value;
    if (t->type == Node_param_list && !(t->flags & FUNC)) {
        Node *local = &current_stack[t->param_index];
        if (local->type == Node_var) return local->value;
    }
    return nullptr;
}

// A call's own tests and arguments are mostly `n < 2` and `n - 1`: a leaf
// against or with a constant number.  These answer such a test or sum in
// place (no call of test_condition or tree_eval_num_node, a fifth of a
// call's instructions); anything else goes the general way.
[[gnu::always_inline]] static inline bool call_condition(Node *tree) {
    if (is_comparison(tree)) {
        Node *c = tree->right;
        Node *l = leaf_value(tree->left);
        if (l != nullptr && c->type == Node_val && (l->flags & c->flags & NUMBER) && l != c) {
            double a = l->num_value, b = c->num_value;
            int order = a < b ? 0 : a == b ? 1 : 2;
            return (comparison_outcomes[tree->type - Node_equal] >> order) & 1;
        }
    }
    return test_condition(tree);
}

[[gnu::always_inline]] static inline double call_argument_number(Node *arg) {
    if (arg->type == Node_minus || arg->type == Node_plus) {
        Node *c = arg->right;
        Node *l = leaf_value(arg->left);
        if (l != nullptr && c->type == Node_val && (l->flags & c->flags & NUM))
            return arg->type == Node_minus ? l->num_value - c->num_value : l->num_value + c->num_value;
    }
    return tree_eval_num_node(arg);
}

// The branch of `return c ? x : y` that tree_eval would evaluate, chosen.
[[gnu::always_inline]] static inline Node *chosen_branch(Node *expr) {
    while (expr != nullptr && expr->type == Node_cond_exp)
        expr = call_condition(expr->left) ? expr->right->left : expr->right->right;
    return expr;
}

// Inlined into func_call for a body that is one return.
[[gnu::always_inline]] static inline Node *returned_value(Node *expr) {
    expr = chosen_branch(expr);
    if (expr != nullptr && expr->type == Node_param_list && !(expr->flags & FUNC)) {
        Node *local = &current_stack[expr->param_index];
        Node *v = local->value;
        if (local->type == Node_var && (v->flags & (MALLOC | PERM | TEMP | FIELD)) == MALLOC &&
            (!(v->flags & STR) || v->str_refs == 1)) {
            local->value = null_value;
            return v;
        }
    }
    if (expr != nullptr && is_arithmetic(expr)) return plain_number(tree_eval_num_node(expr));
    return take_value(tree_eval(expr));
}

Node *return_value(Node *expr) { return returned_value(expr); }

// Builds the frame of a call in `frame`: `count` locals filled from `args`
// (evaluated in the caller's frame), arrays passed by reference.  Inlined
// into the call: a level of recursion then holds one frame less (about
// 1.5 million levels of 1 + f(n - 1) fit the stack).
[[gnu::always_inline]] static inline void push_args(Frame *frame, int count, Node *args, const char *name) {
    Node *caller_stack = current_stack;
    Node *stack = count > 0 ? take_slots(static_cast<size_t>(count)) : nullptr;
    *frame = Frame{current_frame, args, caller_stack, stack, static_cast<uint32_t>(count), 0};
    current_frame = frame;

    // Arguments are evaluated in the caller's frame.  A nested call that
    // ends by next, nextfile or exit leaves this frame half built: leave_frame
    // releases the locals filled so far.
    int i = 0;
    Node *cell = args;
    for (; i < count && cell != nullptr; i++, cell = cell->right) {
        Node *r = &stack[i];
        Node *arg = cell->left;
        if (arg->type == Node_param_list) {
            if (arg->flags & FUNC)
                fatal_message("can't use function name `%s' as variable or array", arg->var_name);
            arg = &caller_stack[arg->param_index];
        }
        if (arg->type == Node_var_array) {  // arrays by reference
            *r = Node{};
            r->ref_array = arg;
            r->type = Node_array_ref;
        } else if (arg->type == Node_array_ref) {
            *r = *arg;
        } else if (is_arithmetic(arg)) {  // f(n - 1): the number straight into the local's value
            r->value = plain_number(call_argument_number(arg));
            r->right = nullptr;
            r->third = nullptr;
            r->flags = SCALAR;
            r->type = Node_var;
        } else {
            Node *v = tree_eval(arg);
            r->value = take_value(v);
            r->right = nullptr;
            r->third = nullptr;
            r->flags = v->flags & SCALAR;
            r->type = Node_var;
        }
        r->var_name = parameter_name(i);
        frame->filled = static_cast<uint32_t>(i) + 1;
    }
    if (cell != nullptr) warning_message("function `%s' called with more arguments than declared", name);
    for (; i < count; i++) {
        Node *r = &stack[i];
        *r = Node{};
        r->type = Node_var;
        r->value = null_value;
        r->var_name = parameter_name(i);
    }
    frame->filled = static_cast<uint32_t>(count);
    current_stack = stack;
}

// A local's value given up: a number without text, held by the local alone,
// goes straight back to the pool.
static inline void release_value(Node *v) {
    if ((v->flags & (MALLOC | STR | PERM | TEMP | FIELD)) == MALLOC)
        freenode(v);
    else if (!(v->flags & PERM))
        release_node(v);
}

// The argument expression the `index`th local was passed, or none.
static Node *argument(Node *args, uint32_t index) {
    for (; args != nullptr && index > 0; index--) args = args->right;
    return args != nullptr ? args->left : nullptr;
}

// Leaves the innermost frame: an unset variable passed as an argument that
// the callee used as an array becomes that array in the caller.  Inlined
// into func_call (fib(20): 11.9M -> 11.6M instructions).
[[gnu::always_inline]] static inline void leave_frame() {
    const Frame &f = *current_frame;
    current_stack = f.caller_stack;
    for (uint32_t i = 0; i < f.filled; i++) {
        Node *r = &f.stack[i];
        switch (r->type) {
        case Node_var:
            release_value(r->value);
            break;
        case Node_array_ref:
            break;
        case Node_var_array: {
            Node *arg = argument(f.args, i);
            if (arg != nullptr && arg->type == Node_param_list && !(arg->flags & FUNC))
                arg = &current_stack[arg->param_index];
            if (arg != nullptr && arg->type == Node_var) {
                // The caller's unset variable becomes the array the callee
                // built.  It takes the whole array view (buckets, sizes,
                // flags and the table's private words) and keeps its name.
                release_node(arg->value);
                const char *name = arg->var_name;
                *arg = *r;
                arg->var_name = name;
            } else {
                array_clear(r);  // a local array, or one built from a value that was no variable
            }
            break;
        }
        default:
            break;
        }
    }
    if (f.slot_count > 0) give_back_slots(f.slot_count);
    current_frame = f.caller;
}


void pop_all_frames() {
    while (current_frame != nullptr) leave_frame();
}

// A call, inlined into the two entries below.  A numeric caller (`number`
// given) receives the value of a body `return expr` whose expression is
// arithmetic or a local as a double, in *number, and no node.
template <bool NUMERIC>
[[gnu::always_inline]] static inline Node *run_call(Node *call, double *number) {
    if (static_cast<const char *>(__builtin_frame_address(0)) < call_stack_floor) calls_too_deep();
    Node *f = call->call_func;
    if (f == nullptr) fatal_message("function `%s' not defined", call->right->stptr);
    Node *head = f->left;
    Frame frame;
    push_args(&frame, head->param_count, call->left, head->param_name);

    Node *result;
    if (Node *body = f->right; body != nullptr && body->type == Node_K_return) {
        // { return expr }: no statement walk (and no break or continue)
        cur_source_name = body->source_file;
        cur_source_line = body->source_line;
        if constexpr (NUMERIC) {
            Node *expr = chosen_branch(body->left);
            if (expr != nullptr && (is_arithmetic(expr) || (expr->type == Node_param_list && !(expr->flags & FUNC) &&
                                                            current_stack[expr->param_index].type == Node_var))) {
                *number = tree_eval_num(expr);
                leave_frame();
                return nullptr;
            }
            result = returned_value(expr);
        } else {
            result = returned_value(body->left);
        }
        leave_frame();
    } else {
        // The body sees no loop of the caller: break and continue cannot
        // reach it.
        int saved_loops = active_loops;
        active_loops = 0;
        Node *saved_return = pending_return;
        pending_return = null_value;
        Transfer code = exec_statement(body);
        result = pending_return;
        pending_return = saved_return;
        if (code != TRANSFER_NONE && code != TRANSFER_RETURN) {
            // next, nextfile or exit: every call is abandoned with the rule.
            pop_all_frames();
            active_loops = 0;
            throw RuleTransfer{code};
        }
        leave_frame();
        active_loops = saved_loops;
    }
    if (result->flags & PERM) return result;
    // The caller releases the result, so it must be the caller's alone.  A
    // text shared with a variable or an element (`return v`) is copied; a
    // local's was given up by pop_frame, so `return s` of a local costs no
    // copy.
    if ((result->flags & STR) && result->str_refs != 1) {
        Node *own = private_copy(result);
        release_node(result);
        result = own;
    }
    result->flags |= TEMP;
    return result;
}

Node *func_call(Node *call) { return run_call<false>(call, nullptr); }

double func_call_number(Node *call) {
    double x;
    if (Node *v = run_call<true>(call, &x)) {
        x = to_number(v);
        free_temp(v);
    }
    return x;
}

// ===========================================================================
// Hooks of IGNORECASE, OFS and ORS
// ===========================================================================

const char *current_OFS = " ";
size_t current_OFS_len = 1;
const char *current_ORS = "\n";
size_t current_ORS_len = 1;

void update_IGNORECASE() {
    static bool warned;
    if ((opt_lint || opt_traditional) && !warned) {
        warned = true;
        warning_message("IGNORECASE not supported in compatibility mode");
    }
    bool on = false;
    if (!opt_traditional) {
        Node *v = IGNORECASE_node->value;
        if (v->flags & (STRING | STR)) {
            if (v->flags & MAYBE_NUM)
                on = to_number(v) != 0;
            else
                on = to_string(v)->str_len != 0;
        } else if (v->flags & (NUM | NUMBER)) {
            on = to_number(v) != 0;
        }
    }
    ignore_case = on;
    refresh_field_splitting();
}

// The separators are copies: the variable's value may be a number whose
// text is made again under a later CONVFMT, freeing the one it had.
static void copy_separator(Node *value, Node **copy, const char **text, size_t *len) {
    Node *v = to_string(value);
    Node *old = *copy;
    *copy = make_str_node(v->stptr, v->str_len, 0);
    release_node(old);
    *text = (*copy)->stptr;
    *len = (*copy)->str_len;
}

static Node *OFS_copy;
static Node *ORS_copy;

void update_OFS() { copy_separator(OFS_node->value, &OFS_copy, &current_OFS, &current_OFS_len); }

void update_ORS() { copy_separator(ORS_node->value, &ORS_copy, &current_ORS, &current_ORS_len); }

}  // namespace doro
