// The language's operations on arrays: subscripts evaluated into index
// values, parameters resolved to the arrays they stand for, the `in`
// operator, and `delete` of one element, of all, and of the rewritten loop
// `for (k in a) delete a[k]`.  The tables themselves are values/array's.
#include "interp/arrays.h"

#include <cstring>

#include "interp/eval.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/array.h"

namespace doro {

Node *concat_exp_list(Node *tree) {
    Node *first = tree_eval(tree->left);
    if (tree->right == nullptr) return first;

    // Hold SUBSEP's text: a later subscript may assign SUBSEP and release it.
    Node *subsep = pin_value(to_string(SUBSEP_node->value));
    const char *sep = subsep->stptr;
    size_t sep_len = subsep->str_len;

    char digits[INDEX_DIGITS];
    uint32_t first_len;
    const char *first_text = index_text(first, digits, &first_len);
    size_t len = first_len;
    size_t room = len + sep_len + 2;
    char *buf = static_cast<char *>(checked_malloc(room, "concat_exp", "str"));
    FreeOnUnwind guard{&buf};
    std::memcpy(buf, first_text, len);
    free_temp(first);
    for (Node *cell = tree->right; cell != nullptr; cell = cell->right) {
        if (sep_len == 1)
            buf[len] = sep[0];
        else
            std::memcpy(buf + len, sep, sep_len);
        len += sep_len;
        Node *part = tree_eval(cell->left);
        uint32_t part_len;
        const char *part_text = index_text(part, digits, &part_len);
        room += part_len + sep_len;
        buf = static_cast<char *>(checked_realloc(buf, room, "concat_exp", "str"));
        std::memcpy(buf + len, part_text, part_len);
        len += part_len;
        free_temp(part);
    }
    release_node(subsep);
    Node *r = make_str_node(buf, len, ADOPT_BUFFER);
    buf = nullptr;
    r->flags |= TEMP;
    return r;
}

Node *resolve_array_param(Node *n) {
    if (n->type == Node_param_list) n = param_local(n);
    if (n->type == Node_array_ref) n = n->ref_array;
    return n;
}

int array_contains(Node *array, Node *subscript) {
    array = resolve_array_param(array);
    if (array->flags & SCALAR) fatal_message("attempt to use scalar as array");
    Node *index = concat_exp(subscript);
    char digits[INDEX_DIGITS];
    uint32_t len;
    const char *text = index_text(index, digits, &len);
    int found = array_element(array, text, len) != nullptr;
    free_temp(index);
    return found;
}

// The array a `delete` statement names, or none when there is nothing to do
// (a parameter that was never used as an array).  A global variable still
// untyped (its first appearance may have been a call argument) becomes an
// empty array, as a subscript would make it one.
static Node *delete_target(Node *array) {
    bool parameter = array->type == Node_param_list;
    array = resolve_array_param(array);
    if (parameter && array->type == Node_var) return nullptr;
    if (array->type == Node_var && !(array->flags & SCALAR)) var_to_array(array);
    if (array->type != Node_var_array)
        fatal_message("delete: illegal use of variable `%s' as array", array->var_name);
    return array;
}

void array_delete(Node *array, Node *subscript) {
    if (subscript == nullptr) {
        if ((array = delete_target(array)) != nullptr) array_clear(array);
        return;
    }
    // The subscript runs first: it may empty the array or free its table
    // (delete A[split("", A)]).
    Node *index = concat_exp(subscript);
    array = delete_target(array);
    if (array == nullptr || array->buckets == nullptr) {
        free_temp(index);
        return;
    }
    char digits[INDEX_DIGITS];
    uint32_t len;
    const char *text = index_text(index, digits, &len);
    Element *e = array_element(array, text, len);
    if (e == nullptr) {
        if (opt_lint) warning_message("delete: index `%s' not in array `%s'", text, array->var_name);
        free_temp(index);
        return;
    }
    free_temp(index);
    array_remove(array, e);
}

void array_delete_loop(Node *array, Node *subscript_list) {
    array = delete_target(array);
    if (array == nullptr || array->buckets == nullptr) return;
    Element *first = nullptr;
    for (uint32_t i = 0; first == nullptr && i < array->array_size; i++) first = array->buckets[i];
    if (first != nullptr) {
        // The loop variable gets what the scan would have delivered first.
        Node *index = make_str_node(elem_text(first), elem_len(first), 0);
        AssignHook hook = nullptr;
        Node **slot = lhs_slot(subscript_list->left, &hook);
        store_value(slot, index, hook);
    }
    array_clear(array);
}

}  // namespace doro
