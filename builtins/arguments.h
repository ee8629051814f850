// Argument values of the built-ins that evaluate more than one argument.
//
// A value from `tree_eval` may belong to a variable, an array element or a
// field; evaluating a later argument can assign that variable, or replace
// the record, and release the value the routine still needs
// (`index(x, x = "y")`).  So an earlier value is held (`pin_value`) when a
// later argument could change anything.  The test is cheap and holds
// nothing in the common calls (`substr($0, i + 1, 1)`, `index(s, ",")`).
//
// Callers: builtins/string.cc, builtins/numeric.cc.
#pragma once

#include "interp/eval.h"
#include "values/node.h"

namespace doro {

// An evaluated argument and whether the routine must release it.
struct HeldValue {
    Node *value;
    bool owned;
};

// True when every argument tree of the list `cells` changes nothing.
inline bool cells_change_nothing(const Node *cells) {
    for (; cells != nullptr; cells = cells->right)
        if (!changes_nothing(cells->left)) return false;
    return true;
}

// The value of `tree`, made safe from the evaluation of the argument
// cells `later`: a TEMP result is the caller's to release; a stored value
// is held by a new holding only when a later argument could change it.
inline HeldValue eval_held(Node *tree, const Node *later) {
    Node *v = tree_eval(tree);
    if (v->flags & TEMP) return {v, true};
    if ((v->flags & PERM) || cells_change_nothing(later)) return {v, false};
    return {pin_value(v), true};
}

inline void release_held(HeldValue h) {
    if (h.owned) release_node(h.value);
}

}  // namespace doro
