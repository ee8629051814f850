// The symbol table, function definitions, and the function-use counts.
#include "parser/symbol.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/array.h"

namespace doro {

// Chains of Node_hashnode entries (hash_next, hash_name, hash_length,
// hash_value).
static Node *symbol_table[SYMBOL_TABLE_SIZE];
// make_function_head numbers the head after its parameters, so for f(a, b) a gets 0, b gets 1 and
// the head 2.
int next_param_index;

// ENVIRON is filled once, when the parser first meets the name.
static bool environ_loaded;

// ===========================================================================
// Entries
// ===========================================================================

Node *symbol_lookup(const char *name) { return symbol_lookup(name, std::strlen(name)); }

Node *symbol_lookup(const char *name, size_t length) {
    if (length == 0) return nullptr;
    for (Node *e = symbol_table[hash_string(name, length, SYMBOL_TABLE_SIZE)]; e != nullptr; e = e->hash_next) {
        // The stored length and first byte are compared before memcmp, so most bucket neighbours
        // fail cheaply. The first match is the newest entry of the name, because symbol_install
        // pushes to the bucket front.
        if (e->hash_length == length && e->hash_name[0] == name[0] && std::memcmp(e->hash_name, name, length) == 0)
            return e->hash_value;
    }
    return nullptr;
}

Node *symbol_install(char *name, Node *node) {
    size_t length = std::strlen(name);
    Node *e = newnode(Node_hashnode);
    e->hash_name = name;
    e->hash_length = static_cast<uint32_t>(length);
    e->hash_value = node;
    Node **head = &symbol_table[hash_string(name, length, SYMBOL_TABLE_SIZE)];
    e->hash_next = *head;
    *head = e;
    // var_name shares the table's text rather than holding a copy, which is why symbol_remove
    // clears it before freeing that text.
    node->var_name = name;
    return node;
}

void symbol_remove(Node *param_node, bool release_name) {
    const char *name = param_node->param_name;
    if (name == nullptr) return;  // a parameter lost to a syntax error
    size_t length = std::strlen(name);
    for (Node **link = &symbol_table[hash_string(name, length, SYMBOL_TABLE_SIZE)]; *link != nullptr;
         link = &(*link)->hash_next) {
        Node *e = *link;
        // Matching is by name alone, so the entry unlinked is the newest of that name. It need not
        // be the one installed for param_node.
        if (e->hash_length != length || std::memcmp(e->hash_name, name, length) != 0) continue;
        *link = e->hash_next;
        char *text = e->hash_name;
        freenode(e);
        if (release_name) {
            // The node's name pointers are nulled when they are the freed text, so the node keeps
            // no dangling pointer.
            if (param_node->param_name == text) param_node->param_name = nullptr;
            if (param_node->var_name == text) param_node->var_name = nullptr;
            std::free(text);
        }
        return;
    }
}

// A new variable or function Node, as the tree builder would make it.
static Node *make_symbol_node(Node *left, uint32_t type, Node *right) {
    Node *n = newnode(type);
    n->left = left;
    n->right = right;
    n->flags = MALLOC;
    n->source_file = cur_source_name;
    // Unlike make_node in tree.cc, the line is taken as is, with no step back for a line-end
    // token.
    n->source_line = static_cast<uint16_t>(cur_source_line);
    return n;
}

void (*environ_loader)();

Node *variable_node(char *name, bool may_free, uint32_t kind) {
    // The flag is tested first, so after ENVIRON is loaded no name pays for the strcmp. A null
    // loader leaves the flag unset, so a loader set later still runs.
    if (!environ_loaded && environ_loader != nullptr && std::strcmp(name, "ENVIRON") == 0) {
        environ_loaded = true;
        environ_loader();
    }
    // A name already present comes back whatever its kind, even if it differs from `kind`.
    if (Node *found = symbol_lookup(name)) {
        if (may_free) std::free(name);
        return found;
    }
    // A new array has no bucket table yet: it is empty.
    Node *r = make_symbol_node(kind == Node_var_array ? nullptr : null_value, kind, nullptr);
    return symbol_install(name, r);
}

// ===========================================================================
// Function definitions
// ===========================================================================

Node *make_param_node(char *name) {
    Node *r = newnode(Node_param_list);
    r->param_name = name;
    r->right = nullptr;
    r->param_index = static_cast<uint16_t>(next_param_index++);
    symbol_install(name, r);
    return r;
}

bool dup_parms(Node *head) {
    // A missing head counts as damaged, and a head with no parameters has nothing to compare.
    if (head == nullptr) return true;
    int count = head->param_count;
    if (count == 0) return false;
    // Left damaged by an earlier error: a chain too short or a lost name.
    int seen = 0;
    // At most `count` cells are walked. A shorter chain or a lost name means an earlier error, and
    // that is reported as true without a message.
    for (Node *p = head->right; p != nullptr && seen < count; p = p->right, seen++) {
        if (p->param_name == nullptr) return true;
    }
    if (seen < count) return true;

    const char **names =
        static_cast<const char **>(checked_malloc(count * sizeof(const char *), "dup_parms", "names"));
    Node *p = head->right;
    for (int i = 0; i < count; i++, p = p->right) names[i] = p->param_name;
    bool dups = false;
    // Each name is compared with every earlier one, so for (a, b, a) the message says parameter #3
    // duplicates #1. Every duplicate pair is reported, not only the first.
    for (int i = 1; i < count; i++) {
        for (int j = 0; j < i; j++) {
            if (std::strcmp(names[i], names[j]) == 0) {
                error_message("function `%s': parameter #%d, `%s', duplicates parameter #%d", head->param_name,
                              i + 1, names[i], j + 1);
                dups = true;
            }
        }
    }
    std::free(names);
    return dups;
}

void install_function(Node *head, Node *body) {
    char *name = head->param_name;
    std::vector<Node *> params;  // parse-time scratch
    // Cells whose name was lost are collected too; symbol_remove returns at once for them.
    for (Node *p = head->right; p != nullptr; p = p->right) {
        if (p->param_name != nullptr && std::strcmp(p->param_name, name) == 0)
            fatal_message("function `%s': can't use function name as parameter name", name);
        params.push_back(p);
    }
    // Last parameter first: with duplicate names each removal then takes
    // the parameter's own entry, the newest of that name.
    for (size_t i = params.size(); i-- > 0;) symbol_remove(params[i], true);
    // The head is unlinked without freeing its text, because that same text becomes the function
    // entry's name just below.
    symbol_remove(head, false);
    // This check has to come after the head's removal, since the head sits under the function's
    // own name and would be found here.
    if (symbol_lookup(name) != nullptr) fatal_message("function name `%s' previously defined", name);
    symbol_install(name, make_symbol_node(head, Node_func, body));
    func_use(name, 0);
}

// ===========================================================================
// Function uses
// ===========================================================================

// Calls and definitions seen for one function name during parsing.  The
// counts are 32-bit so that they cannot wrap back to 0.
struct FuncUse {
    char *name;
    uint32_t used;
    uint32_t defined;
    FuncUse *next;
};

// Entries keep their own copy of each name, because make_func_call frees its name right after
// counting. The counts therefore outlast the parser's strings and the removal of parameters.
static FuncUse *func_use_table[FUNC_USE_TABLE_SIZE];

void func_use(const char *name, int how) {
    size_t length = std::strlen(name);
    FuncUse **head = &func_use_table[hash_string(name, length, FUNC_USE_TABLE_SIZE)];
    FuncUse *fp = *head;
    while (fp != nullptr && std::strcmp(fp->name, name) != 0) fp = fp->next;
    // The first sight of a name, call or definition, makes a zeroed entry at the front of its
    // bucket.
    if (fp == nullptr) {
        fp = static_cast<FuncUse *>(checked_malloc(sizeof(FuncUse), "func_use", "fp"));
        fp->name = static_cast<char *>(checked_malloc(length + 1, "func_use", "fp->name"));
        std::memcpy(fp->name, name, length + 1);
        fp->used = 0;
        fp->defined = 0;
        fp->next = *head;
        *head = fp;
    }
    // Any non-zero `how` counts as a call.
    if (how == 0)
        fp->defined++;
    else
        fp->used++;
}

void check_function_uses() {
    // Buckets are taken by reference so each head can be reset after its chain is freed, leaving
    // the table empty.
    for (FuncUse *&head : func_use_table) {
        FuncUse *next;
        for (FuncUse *fp = head; fp != nullptr; fp = next) {
            // The successor is read before fp is freed.
            next = fp->next;
            if (opt_lint) {
                // A name counted only by calls gets the first warning, and one counted only by
                // definitions gets the second.
                if (fp->defined == 0) warning_message("function `%s' called but never defined", fp->name);
                if (fp->used == 0) warning_message("function `%s' defined but never called", fp->name);
            }
            std::free(fp->name);
            std::free(fp);
        }
        head = nullptr;
    }
}

void check_call_args(Node *arguments) {
    int number = 1;
    // Positions count from 1, so f(/x/, y, /z/) warns for #1 and #3. Cells without an expression
    // are skipped.
    for (Node *cell = arguments; cell != nullptr; cell = cell->right, number++) {
        if (cell->left != nullptr && cell->left->type == Node_regex)
            warning_message("regexp constant for parameter #%d yields boolean value", number);
    }
}

}  // namespace doro
