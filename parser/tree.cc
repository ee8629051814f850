// Tree building for the grammar's actions: node makers, list appending,
// the statements whose making involves checks (function heads, `next`,
// `delete`, `for (k in a)`), and built-in calls with their argument
// rewriting.
#include "parser/tree.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "builtins/builtin.h"
#include "parser/lexer.h"
#include "parser/symbol.h"
#include "regex/re.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

Node *begin_rules;
Node *main_rules;
Node *end_rules;
int error_count;

bool outside_begin_end = true;
bool in_function_body;

// Once-per-run mark of the `next file' obsolescence warning.
static bool warned_next_file;

// ===========================================================================
// Node makers
// ===========================================================================

Node *make_node(Node *left, uint32_t type, Node *right) {
    Node *n = newnode(type);
    n->flags = MALLOC;
    n->left = left;
    n->right = right;
    n->source_file = cur_source_name;
    // When the token that ended the construct was the line end, the
    // construct belongs to the line before.
    int line = cur_source_line;
    if (token_begin != nullptr && *token_begin == '\n') line--;
    n->source_line = static_cast<uint16_t>(line);
    return n;
}

Node *make_for_loop(Node *init, Node *cond, Node *incr) {
    auto *r = static_cast<ForLoop *>(checked_malloc(sizeof(ForLoop), "make_for_loop", "r"));
    r->init = init;
    r->cond = cond;
    r->incr = incr;
    Node *holder = make_node(nullptr, Node_illegal, nullptr);
    holder->for_loop = r;
    return holder;
}

Node *make_range_node(Node *pair) {
    Node *n = newnode(Node_line_range);
    n->left = pair;
    n->range_active = 0;
    return n;
}

Node *make_regexp_literal(const char *text, size_t length) {
    Node *n = make_node(nullptr, Node_regex, nullptr);
    n->regex_text = nullptr;
    n->regex_expr = make_str_node(text, length, 0);
    n->regex_compiled = make_regexp(text, length, 0, 1);
    n->regex_flags = REGEX_CONST;
    n->regex_count = 1;
    return n;
}

Node *make_dynamic_regexp(Node *e) {
    if (e->type == Node_regex) return e;
    Node *n = make_node(nullptr, Node_regex, nullptr);
    n->regex_text = nullptr;
    n->regex_compiled = nullptr;
    n->regex_expr = e;
    n->regex_flags = 0;
    n->regex_count = 1;
    return n;
}

Node *make_zero_constant() {
    Node *zero = plain_number(0);
    zero->flags |= PERM;
    return zero;
}

Node *make_field0() { return make_node(make_zero_constant(), Node_field_spec, nullptr); }

Node *make_field0_list() { return make_node(make_field0(), Node_expression_list, nullptr); }

char *copy_name(const char *name) {
    size_t len = std::strlen(name);
    auto *copy = static_cast<char *>(checked_malloc(len + 1, "copy_name", "name"));
    std::memcpy(copy, name, len + 1);
    return copy;
}

// ===========================================================================
// Lists
// ===========================================================================

// A list's head remembers its last cell (`list_tail`), so appending item
// after item to any number of lists being built at once (rules, the
// statements of each action) never walks a list again: parsing stays linear
// in the program's size.  The remembered cell is only a place to start the
// walk for the end, so a list extended some other way is still appended to
// correctly.
Node *append_to_list(Node *list, Node *item) {
    if (list == nullptr || item == nullptr) return list;
    Node *cell = list->list_tail != nullptr ? list->list_tail : list;
    while (cell->right != nullptr) cell = cell->right;
    cell->right = item;
    cell = item->list_tail != nullptr ? item->list_tail : item;
    while (cell->right != nullptr) cell = cell->right;
    list->list_tail = cell;
    return list;
}

void release_list_cell(Node *cell) { freenode(cell); }

// Appends `item` to a list of cells of type `cell_type`; the first item
// stays alone until a second one comes.
static Node *append_cell(Node *list, Node *item, uint32_t cell_type) {
    if (list->type != cell_type) list = make_node(list, cell_type, nullptr);
    return append_to_list(list, make_node(item, cell_type, nullptr));
}

Node *append_rule(Node *list, Node *rule) {
    if (rule == nullptr) return list;
    if (list == nullptr) return rule;
    return append_cell(list, rule, Node_rule_list);
}

Node *append_statement(Node *list, Node *stmt) {
    if (list == nullptr) list = make_node(nullptr, Node_statement_list, nullptr);
    return append_cell(list, stmt, Node_statement_list);
}

// ===========================================================================
// Statements and expressions with checks
// ===========================================================================

Node *make_function_head(char *name, Node *params) {
    // Numbered after the parameters, so its slot holds the parameter count.
    Node *head = make_param_node(name);
    head->flags |= FUNC;
    head = append_to_list(head, params);
    if (dup_parms(head)) error_count++;
    return head;
}

Node *make_arrayfor(char *var, char *array, Node *body) {
    Node *loop_var = variable_node(var, true, Node_var);
    Node *arr = variable_node(array, true, Node_var_array);
    // for (k in a) delete a[k]  empties the array in one step.
    if (body != nullptr && body->type == Node_K_delete && body->left == arr) {
        Node *subs = body->right;
        if (subs != nullptr && subs->type == Node_expression_list && subs->right == nullptr &&
            subs->left == loop_var) {
            body->type = Node_K_delete_loop;
            return body;
        }
    }
    return make_node(body, Node_K_arrayfor, make_for_loop(loop_var, nullptr, arr));
}

Node *make_next_statement(Node *expr) {
    uint32_t type = Node_K_next;
    if (expr != nullptr && expr == symbol_lookup("file")) {
        if (!warned_next_file) {
            warned_next_file = true;
            warning_message("`next file' is obsolete; use `nextfile'");
        }
        if (opt_lint) warning_message("`next file' is a doro extension");
        if (opt_traditional) {
            error_message("`next file' is a doro extension");
            error_count++;
        }
        if (!outside_begin_end) {
            error_message("`next file' used in BEGIN or END action");
            error_count++;
        }
        type = Node_K_nextfile;
    } else if (expr != nullptr) {
        error_message("illegal expression after `next'");
        error_count++;
    } else if (!outside_begin_end) {
        report_syntax_error("`next' used in BEGIN or END action");
    }
    return make_node(nullptr, type, nullptr);
}

Node *make_nextfile_statement() {
    if (opt_lint) warning_message("`nextfile' is a doro extension");
    if (!outside_begin_end) {
        error_message("`nextfile' used in BEGIN or END action");
        error_count++;
    }
    return make_node(nullptr, Node_K_nextfile, nullptr);
}

Node *make_delete(char *name, Node *subscripts, bool whole_array) {
    if (whole_array) {
        if (opt_lint) warning_message("`delete array' is a doro extension");
        if (opt_traditional) {
            error_message("`delete array' is a doro extension");
            error_count++;
        }
    }
    return make_node(variable_node(name, true, Node_var_array), Node_K_delete, subscripts);
}

Node *make_subscript(char *name, Node *subscripts) {
    if (subscripts == nullptr) fatal_message("invalid subscript expression");
    Node *arr = variable_node(name, true, Node_var_array);
    if (subscripts->right != nullptr) return make_node(arr, Node_subscript, subscripts);
    // One subscript: the expression itself, without its list cell.
    Node *only = subscripts->left;
    release_list_cell(subscripts);
    return make_node(arr, Node_subscript, only);
}

// The calls made since the program began, resolved once it is all read
// (a function may be defined after its first call).
static std::vector<Node *> calls;

Node *make_func_call(char *name, Node *args) {
    Node *call = make_node(args, Node_func_call, make_str_node(name, std::strlen(name), 0));
    func_use(name, 1);
    check_call_args(args);
    std::free(name);
    calls.push_back(call);
    return call;
}

void resolve_calls() {
    for (Node *call : calls) {
        Node *f = symbol_lookup(call->right->stptr, call->right->str_len);
        call->call_func = f != nullptr && f->type == Node_func ? f : nullptr;
    }
    calls.clear();
}

Node *make_unary_minus(Node *operand) {
    // A numeric constant (perhaps negated already) is folded; anything else,
    // a string constant included, is negated at run time.
    if (operand->type == Node_val && (operand->flags & NUMBER)) {
        operand->num_value = -operand->num_value;
        return operand;
    }
    return make_node(operand, Node_unary_minus, nullptr);
}

Node *make_getline(Node *target, Node *redirect) {
    if (opt_lint && !outside_begin_end && redirect == nullptr)
        warning_message("non-redirected getline undefined inside BEGIN or END action");
    return make_node(target, Node_K_getline, redirect);
}

// ===========================================================================
// Built-in calls
// ===========================================================================

// Turns the expression in `cell` into a regexp.
static void make_regexp_argument(Node *cell) { cell->left = make_dynamic_regexp(cell->left); }

Node *make_builtin_call(Node *args, int row) {
    const KeywordRow &kw = keyword_table[row];
    Node *n = make_node(nullptr, Node_builtin, nullptr);

    int count = 0;
    for (Node *cell = args; cell != nullptr; cell = cell->right) count++;
    unsigned allowed = kw.flags & ARG_COUNTS;
    if (allowed != 0 && (count >= 8 || !(allowed & (1u << count))))
        fatal_message("%s() cannot have %d argument%c", kw.name, count, count == 1 ? ' ' : 's');
    n->builtin_routine = kw.routine;

    BuiltinRoutine r = kw.routine;
    Node *second = args != nullptr ? args->right : nullptr;
    if (r == do_length) {
        if (count == 0) args = make_field0_list();
        n->builtin_number = length_number;
    } else if (r == do_match) {
        make_regexp_argument(second);
    } else if (r == do_sub || r == do_gsub) {
        make_regexp_argument(args);
        if (count == 2) {
            append_to_list(args, make_field0_list());
        } else {
            Node *third = second->right->left;
            if (third->type == Node_val) {
                if (opt_lint) warning_message("string literal as last arg of substitute");
            } else if (!is_assignable(third)) {
                report_syntax_error("%s third parameter is not a changeable object",
                                    r == do_sub ? "sub" : "gsub");
            }
        }
    } else if (r == do_gensub) {
        make_regexp_argument(args);
        if (count == 3) append_to_list(args, make_field0_list());
    } else if (r == do_split) {
        if (count == 2) append_to_list(args, make_node(FS_node, Node_expression_list, nullptr));
        Node *third = second->right;
        make_regexp_argument(third);
        if (count == 2) third->left->regex_flags |= REGEX_FS_DEFAULT;
    }
    n->left = args;
    return n;
}

bool has_no_effect(uint32_t type) {
    switch (type) {
    case Node_times: case Node_quotient: case Node_mod: case Node_plus: case Node_minus:
    case Node_subscript: case Node_concat: case Node_exp: case Node_unary_minus:
    case Node_field_spec: case Node_and: case Node_or: case Node_equal: case Node_notequal:
    case Node_less: case Node_greater: case Node_leq: case Node_geq: case Node_match:
    case Node_nomatch: case Node_not: case Node_val: case Node_in_array:
        return true;
    default:
        return is_special_var_type(type);
    }
}

bool is_assignable(const Node *n) {
    switch (n->type) {
    case Node_var: case Node_field_spec: case Node_subscript:
        return true;
    case Node_param_list:
        return !(n->flags & FUNC);
    default:
        return is_special_var_type(n->type);
    }
}

}  // namespace doro
