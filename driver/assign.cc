// Command-line assignments, ARGV and ENVIRON.
#include <cstring>

#include "driver/main.h"
#include "interp/eval.h"
#include "parser/symbol.h"
#include "platform/platform.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/array.h"

// The process environment as POSIX defines it: "NAME=value" strings ended by a null pointer.
extern char **environ;

namespace doro {

// ===========================================================================
// Assignments from the command line
// ===========================================================================

static bool is_name_start(unsigned char c) { return c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
// is_name_start folds case by setting bit 0x20, so 'A' (0x41) tests as 'a' (0x61); later bytes may
// also be digits.
static bool is_name_byte(unsigned char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The name is checked in place by writing a NUL over the first '=', which is restored on both
// paths so the caller's text is unchanged; "a=b=c" assigns "b=c" to a.
bool command_line_assign(char *text) {
    char *eq = std::strchr(text, '=');
    if (eq == nullptr) return false;
    *eq = '\0';
    // An empty name ("=5") or a leading digit ("1x=2") fails here.
    bool valid = is_name_start(static_cast<unsigned char>(text[0]));
    for (const char *p = text; valid && *p != '\0'; p++) valid = is_name_byte(static_cast<unsigned char>(*p));
    if (!valid) {
        if (opt_lint) warning_message("illegal name `%s' in variable assignment", text);
        *eq = '=';
        return false;
    }
    Node *value = make_str_node(eq + 1, std::strlen(eq + 1), SCAN_ESCAPES);
    value->flags |= MAYBE_NUM | SCALAR;
    // The name is copied because the text is put back to its original form before returning.
    Node *var = variable_node(strdup(text), true, Node_var);
    AssignHook hook;
    Node **slot = lhs_slot(var, &hook);
    // The hook filled by lhs_slot must reach store_value, so both calls run in this order with the
    // same hook.
    store_value(slot, value, hook);
    *eq = '=';
    return true;
}

// ===========================================================================
// ARGV and ENVIRON
// ===========================================================================

void build_ARGV(int first, int argc, const char *name, char **argv) {
    Node *array = newnode(Node_var_array);
    ARGV_node = symbol_install(strdup("ARGV"), array);
    auto store = [array](long i, const char *text) {
        Node *index = temp_number(static_cast<double>(i));
        Node **slot = array_lookup(array, index);
        Node *value = make_str_node(text, std::strlen(text), 0);
        value->flags |= MAYBE_NUM;
        *slot = value;
    };
    store(0, name);
    long n = 1;
    // Operands start at index 1 whatever first is, and n ends as the count including ARGV[0]:
    // first 3 and argc 5 give ARGV[1] and ARGV[2], and ARGC 3.
    for (int i = first; i < argc; i++) store(n++, argv[i]);
    Node *count = newnode(Node_var);
    count->value = plain_number(static_cast<double>(n));
    ARGC_node = symbol_install(strdup("ARGC"), count);
}

void load_ENVIRON() {
    Node *array = newnode(Node_var);
    array->value = null_value;
    symbol_install(strdup("ENVIRON"), array);
    bool has_awkpath = false;
    for (char **e = environ; *e != nullptr; e++) {
        const char *entry = *e;
        const char *eq = std::strchr(entry, '=');
        size_t name_len = eq != nullptr ? static_cast<size_t>(eq - entry) : std::strlen(entry);
        const char *value_text = eq != nullptr ? eq + 1 : "";
        // The length test keeps names such as AWKPATHX from matching.
        if (name_len == 7 && std::strncmp(entry, "AWKPATH", 7) == 0) has_awkpath = true;
        Node **slot = array_lookup(array, temp_string(entry, name_len));
        Node *value = make_str_node(value_text, std::strlen(value_text), 0);
        value->flags |= MAYBE_NUM | SCALAR;
        // A name listed twice keeps its last value; the earlier one is released.
        release_node(*slot);
        *slot = value;
    }
    if (!has_awkpath) {
        Node **slot = array_lookup(array, temp_string("AWKPATH", 7));
        *slot = make_str_node(default_search_path, std::strlen(default_search_path), 0);
    }
}

}  // namespace doro
