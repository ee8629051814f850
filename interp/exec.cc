// Statement execution.
//
// `exec_statement` walks one statement tree and returns the Transfer that
// ended it (TRANSFER_NONE when it simply finished).  Each construct consumes
// the codes it owns and hands the rest up unchanged: loops take continue and
// break, a call (interp/eval.cc) takes return, the rule list takes next and
// exit and turns nextfile into its result for the record loop.  That costs
// one compare per statement; `next` in a rule's action, which a record loop
// meets on every record, is an ordinary return.
//
// A function body that ends by next, nextfile or exit makes its call leave
// every frame and throw one RuleTransfer; `run_rules` catches it around the
// rule, so the next rule (or record) starts with no active loop or call.
#include "interp/exec.h"

#include "interp/arrays.h"
#include "interp/eval.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/array.h"

namespace doro {

extern Node *pending_return;

int active_loops;

void (*print_statement)(Node *tree);
void (*printf_statement)(Node *tree);

// ===========================================================================
// Statements
// ===========================================================================

// Runs `s` when it is an assignment or an increment, the statements most
// bodies are made of, without a call of exec_statement for it: true when
// it did.  Nothing it runs transfers control except by the RuleTransfer a
// function call throws.
static inline bool exec_simple(Node *s) {
    switch (s->type) {
    case Node_assign:
        cur_source_name = s->source_file;
        cur_source_line = s->source_line;
        free_temp(tree_eval_node(s));
        return true;
    case Node_postincrement:
    case Node_postdecrement:
    case Node_preincrement:
    case Node_predecrement:
    case Node_assign_plus:
    case Node_assign_minus:
        cur_source_name = s->source_file;
        cur_source_line = s->source_line;
        update_statement(s);
        return true;
    default:
        return false;
    }
}

// Runs a statement list: its simple statements in this loop, others
// through exec_statement.
static inline Transfer exec_list(Node *list) {
    for (Node *cell = list; cell != nullptr; cell = cell->right) {
        Node *s = cell->left;
        if (s != nullptr && exec_simple(s)) continue;
        if (Transfer t = exec_statement(s)) return t;
    }
    return TRANSFER_NONE;
}

// Runs a loop body once; true when the loop must stop, with the code to
// hand up (TRANSFER_NONE for break) in `*out`.
static inline bool body_ends_loop(Node *body, Transfer *out) {
    if (body != nullptr && exec_simple(body)) return false;
    Transfer t = body != nullptr && body->type == Node_statement_list ? exec_list(body) : exec_statement(body);
    if (t == TRANSFER_NONE || t == TRANSFER_CONTINUE) return false;
    *out = t == TRANSFER_BREAK ? TRANSFER_NONE : t;
    return true;
}

// `break` or `continue` (code) outside any loop.
static Transfer outside_loop(Transfer code) {
    bool is_break = code == TRANSFER_BREAK;
    static bool linted[2];
    if (opt_lint && !linted[is_break]) {
        linted[is_break] = true;
        warning_message(is_break ? "use of `break' outside a loop is not portable"
                                 : "use of `continue' outside a loop is not portable");
    }
    if (!opt_traditional || opt_posix)
        fatal_message(is_break ? "use of `break' outside a loop is not allowed"
                               : "use of `continue' outside a loop is not allowed");
    return TRANSFER_NEXT;  // compatibility mode: as `next`, without its checks
}

// Kept out of `exec_statement`, which recurses for every statement level:
// inlined, its scan record makes that frame 128 bytes instead of 32.
[[gnu::noinline]] static Transfer exec_arrayfor(Node *tree) {
    ForLoop *header = tree->right->for_loop;
    Node *var = header->init;
    Node *array = header->incr;

    // The loop variable's slot.  A plain variable (or a local) is checked
    // again on every element: the body may turn it into an array.
    Node *plain = var;
    if (plain->type == Node_param_list) plain = param_local(plain);
    AssignHook hook = nullptr;
    Node **slot = plain->type == Node_var ? &plain->value : lhs_slot(var, &hook);
    bool recheck = plain->type == Node_var;

    array = resolve_array_param(array);
    if (array->flags & SCALAR) fatal_message("attempt to use scalar as array");

    int saved_loops = active_loops++;
    Transfer out = TRANSFER_NONE;
    ArrayScan scan;
    for (array_scan_start(array, &scan); scan.current_index != nullptr; assoc_next(&scan)) {
        if (recheck && plain->type != Node_var) (void)lhs_slot(var, nullptr);  // fatal: now an array
        store_value(slot, dupnode(scan.current_index), hook);
        if (body_ends_loop(tree->left, &out)) break;
    }
    active_loops = saved_loops;
    return out;
}

static Transfer exec_delete(Node *tree) {
    if (tree->type == Node_K_delete_loop)
        array_delete_loop(tree->left, tree->right);
    else
        array_delete(tree->left, tree->right);
    return TRANSFER_NONE;
}

Transfer exec_statement(Node *tree) {
    if (tree == nullptr) return TRANSFER_NONE;
    cur_source_name = tree->source_file;
    cur_source_line = tree->source_line;

    switch (tree->type) {
    case Node_statement_list:
        return exec_list(tree);

    case Node_K_if:
        return exec_statement(test_condition(tree->left) ? tree->right->left : tree->right->right);

    case Node_K_while: {
        int saved_loops = active_loops++;
        Transfer out = TRANSFER_NONE;
        while (test_condition(tree->left)) {
            if (body_ends_loop(tree->right, &out)) break;
        }
        active_loops = saved_loops;
        return out;
    }

    case Node_K_do: {
        int saved_loops = active_loops++;
        Transfer out = TRANSFER_NONE;
        do {
            if (body_ends_loop(tree->right, &out)) break;
        } while (test_condition(tree->left));
        active_loops = saved_loops;
        return out;
    }

    case Node_K_for: {
        ForLoop *header = tree->right->for_loop;
        int saved_loops = active_loops++;
        Transfer out = exec_statement(header->init);
        if (out == TRANSFER_NONE) {
            while (test_condition(header->cond)) {
                if (body_ends_loop(tree->left, &out)) break;
                if ((out = exec_statement(header->incr)) != TRANSFER_NONE) break;
            }
        }
        active_loops = saved_loops;
        return out;
    }

    case Node_K_arrayfor:
        return exec_arrayfor(tree);

    case Node_K_break:
        return active_loops > 0 ? TRANSFER_BREAK : outside_loop(TRANSFER_BREAK);
    case Node_K_continue:
        return active_loops > 0 ? TRANSFER_CONTINUE : outside_loop(TRANSFER_CONTINUE);

    case Node_K_next:
        if (in_BEGIN) fatal_message("`next' cannot be called from a BEGIN rule");
        if (in_END) fatal_message("`next' cannot be called from an END rule");
        return TRANSFER_NEXT;

    case Node_K_nextfile:
        if (in_BEGIN) fatal_message("`nextfile' cannot be called from a BEGIN rule");
        if (in_END) fatal_message("`nextfile' cannot be called from an END rule");
        return TRANSFER_NEXTFILE;

    case Node_K_exit:
        exit_requested = 1;
        if (tree->left != nullptr) {
            Node *v = tree_eval(tree->left);
            exit_status = double_to_int32(to_number(v));
            free_temp(v);
        }
        return TRANSFER_EXIT;

    case Node_K_return:
        pending_return = return_value(tree->left);
        return TRANSFER_RETURN;

    case Node_K_print:
        print_statement(tree);
        return TRANSFER_NONE;
    case Node_K_printf:
        printf_statement(tree);
        return TRANSFER_NONE;

    case Node_K_delete:
    case Node_K_delete_loop:
        return exec_delete(tree);

    case Node_postincrement:
    case Node_postdecrement:
    case Node_assign_plus:
    case Node_assign_minus:
        update_statement(tree);
        return TRANSFER_NONE;

    default: {
        if (opt_lint && tree->type == Node_var) warning_message("statement has no effect");
        Node *v = tree_eval(tree);
        free_temp(v);
        return TRANSFER_NONE;
    }
    }
}

// ===========================================================================
// Rule lists
// ===========================================================================

// What a rule list answers for the code that ended one of its rules.
static inline int rule_list_result(Transfer code) {
    switch (code) {
    case TRANSFER_NEXT:
        return EXECUTE_NORMAL;
    case TRANSFER_EXIT:
        return EXECUTE_EXIT;
    case TRANSFER_NEXTFILE:
        return EXECUTE_NEXTFILE;
    default:
        internal_error();  // break, continue or return cannot reach a rule
    }
}

// Tests each rule's pattern and runs its action; a transfer from either
// (a function in a pattern may run `next`) ends the list for this record.
static int run_rules(Node *list) {
    for (Node *cell = list; cell != nullptr; cell = cell->type == Node_rule_list ? cell->right : nullptr) {
        Node *rule = cell->type == Node_rule_list ? cell->left : cell;
        cur_source_name = rule->source_file;
        cur_source_line = rule->source_line;
        Transfer code;
        try {
            if (!test_condition(rule->left)) continue;
            code = exec_statement(rule->right);
        } catch (const RuleTransfer &transfer) {
            // The calls are gone already; their loops and return value too.
            code = transfer.code;
            active_loops = 0;
            pending_return = null_value;
        }
        if (code != TRANSFER_NONE) return rule_list_result(code);
    }
    return EXECUTE_NORMAL;
}

int execute(Node *tree) {
    cur_source_name = nullptr;
    cur_source_line = 0;
    if (tree == nullptr) return EXECUTE_NORMAL;
    cur_source_name = tree->source_file;
    cur_source_line = tree->source_line;
    if (tree->type == Node_rule_list || tree->type == Node_rule_node) return run_rules(tree);
    Transfer code = exec_statement(tree);
    return code == TRANSFER_NONE ? EXECUTE_NORMAL : rule_list_result(code);
}

}  // namespace doro
