// Value nodes: the one record that is tree node, variable, value, array,
// array element and symbol-table entry at once; its flags and type codes,
// the node pool, shared texts, and the number/string conversions.
//
// Invariants:
// - A text (`stptr`, `str_len`) is always followed by a NUL byte and one more
//   writable byte.
// - Every routine that returns a value gives either a node the caller must
//   not keep (a variable's value, a constant) or a TEMP node the caller must
//   release once done.  Storing a value goes through `dupnode`; overwriting a
//   stored value releases the old one first.
// - Nodes come from a pool refilled in blocks of 100 and are never returned
//   to the system; texts are shared by reference count (`str_refs`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/msg.h"

namespace doro {

// ===========================================================================
// Node-type codes.  ORDER NODE: the numbers are fixed; `node_type_name`
// and the enum are generated from this one list.
// ===========================================================================
#define DORO_NODE_TYPES(X)                                                                        \
    X(Node_illegal) X(Node_times) X(Node_quotient) X(Node_mod) X(Node_plus) X(Node_minus)         \
    X(Node_cond_pair) X(Node_subscript) X(Node_concat) X(Node_exp) X(Node_preincrement)           \
    X(Node_predecrement) X(Node_postincrement) X(Node_postdecrement) X(Node_unary_minus)          \
    X(Node_field_spec) X(Node_assign) X(Node_assign_times) X(Node_assign_quotient)                \
    X(Node_assign_mod) X(Node_assign_plus) X(Node_assign_minus) X(Node_assign_exp) X(Node_and)    \
    X(Node_or) X(Node_equal) X(Node_notequal) X(Node_less) X(Node_greater) X(Node_leq)            \
    X(Node_geq) X(Node_match) X(Node_nomatch) X(Node_not) X(Node_rule_list) X(Node_rule_node)     \
    X(Node_statement_list) X(Node_if_branches) X(Node_expression_list) X(Node_param_list)         \
    X(Node_K_if) X(Node_K_while) X(Node_K_for) X(Node_K_arrayfor) X(Node_K_break)                 \
    X(Node_K_continue) X(Node_K_print) X(Node_K_printf) X(Node_K_next) X(Node_K_exit)             \
    X(Node_K_do) X(Node_K_return) X(Node_K_delete) X(Node_K_delete_loop) X(Node_K_getline)        \
    X(Node_K_function) X(Node_K_nextfile) X(Node_redirect_output) X(Node_redirect_append)         \
    X(Node_redirect_pipe) X(Node_redirect_pipein) X(Node_redirect_input) X(Node_var)              \
    X(Node_var_array) X(Node_val) X(Node_builtin) X(Node_line_range) X(Node_in_array)             \
    X(Node_func) X(Node_func_call) X(Node_cond_exp) X(Node_regex) X(Node_hashnode) X(Node_ahash)  \
    X(Node_array_ref) X(Node_NF) X(Node_NR) X(Node_FNR) X(Node_FS) X(Node_RS)                     \
    X(Node_FIELDWIDTHS) X(Node_IGNORECASE) X(Node_OFS) X(Node_ORS) X(Node_OFMT) X(Node_CONVFMT)   \
    X(Node_final)

enum NodeType : uint32_t {
#define DORO_NODE_ENUM(name) name,
    DORO_NODE_TYPES(DORO_NODE_ENUM)
#undef DORO_NODE_ENUM
};
static_assert(Node_final == 86 && Node_var == 62 && Node_val == 64 && Node_NF == 75 &&
              Node_CONVFMT == 85 && Node_K_getline == 54 && Node_regex == 71);

// The special variables occupy one range of codes.
constexpr bool is_special_var_type(uint32_t t) { return t >= Node_NF && t <= Node_CONVFMT; }

// ===========================================================================
// Flags
// ===========================================================================
constexpr uint16_t MALLOC = 0x001;      // counted value owned by its holders; releasable
constexpr uint16_t TEMP = 0x002;        // temporary result; the receiver releases it
constexpr uint16_t PERM = 0x004;        // never released
constexpr uint16_t STRING = 0x008;      // made as a string
constexpr uint16_t STR = 0x010;         // stptr/str_len hold a current text
constexpr uint16_t NUM = 0x020;         // num_value holds a current number
constexpr uint16_t NUMBER = 0x040;      // counts as a number when compared
constexpr uint16_t MAYBE_NUM = 0x080;   // user input: may become NUMBER at first conversion
constexpr uint16_t ARRAYMAXED = 0x100;  // array table at its largest size
constexpr uint16_t SCALAR = 0x200;      // used as a scalar; may not become an array
constexpr uint16_t FUNC = 0x400;        // this parameter name is really a function name
constexpr uint16_t FIELD = 0x800;       // field value whose text lies inside the record

// `make_str_node` options.
constexpr int SCAN_ESCAPES = 1;
constexpr int ADOPT_BUFFER = 2;

// Regexp node flags (the 8-bit slot).
constexpr uint8_t REGEX_CASE = 1;
constexpr uint8_t REGEX_CONST = 2;
constexpr uint8_t REGEX_FS_DEFAULT = 4;

struct Node;
struct ForLoop;
struct CompiledRegexp;
using BuiltinRoutine = Node *(*)(Node *args);
// A built-in's result as a number, without a node (for numeric context).
using NumberRoutine = double (*)(Node *args);

// ===========================================================================
// The record.  A variant part of four machine words, a 16-bit slot and an
// 8-bit slot, then `type`, `flags` and `var_name`.  The views of the variant
// part are the slot names below; which one is meaningful follows from `type`:
//   tree:      left right third source_file, source_line; list head: list_tail;
//              Node_func_call: call_func (= third)
//   variable:  value (= left); Node_array_ref: ref_array (= third)
//   value:     num_value stptr str_len str_refs str_fmt
//   array:     buckets array_size table_size array_deletions array_index
//              (its elements are values/array's own records, not nodes)
//   symbol:    hash_next hash_name hash_length hash_value
//   parameter: param_name (= left), right = next, param_index / param_count
//   regexp:    regex_text regex_compiled regex_expr regex_count regex_flags
//   builtin call: right = builtin_routine, third = builtin_number;
//              range: right = range_active;
//   `for` header holder: right = for_loop
// ===========================================================================
struct Node {
    union {
        struct {
            union {
                Node *left;
                Node *value;
                char *param_name;
                Node *regex_text;
                Node *hash_next;
                uint32_t *buckets;  // element references (values/array)
            };
            union {
                Node *right;
                char *hash_name;
                CompiledRegexp *regex_compiled;
                ForLoop *for_loop;
                BuiltinRoutine builtin_routine;
                intptr_t range_active;
                struct {
                    uint32_t array_size;  // buckets in the table; 0 while there is none
                    uint32_t table_size;  // elements
                };
            };
            union {
                Node *third;
                Node *list_tail;  // head cell of a list while parsing: its last cell, or none
                Node *call_func;  // a call: the function, found once the program is read, or none
                NumberRoutine builtin_number;  // a built-in call: its numeric form, or none
                Node *ref_array;
                Node *regex_expr;
                uint32_t hash_length;
                uint32_t array_deletions;  // deletions so far, read by running scans
            };
            union {
                const char *source_file;
                Node *hash_value;
                struct ArrayIndex *array_index;  // side index by full hash, or none
            };
        };
        struct {
            double num_value;
            char *stptr;
            uint32_t str_len;
            int32_t str_refs;
            int32_t str_fmt;
        };
    };
    union {
        uint16_t source_line;
        uint16_t param_index;
        uint16_t param_count;
        int16_t regex_count;
    };
    uint8_t regex_flags;
    uint16_t type;  // a NodeType: 16 bits keep the record at six words (every array element holds a node)
    uint16_t flags;
    const char *var_name;
};
static_assert(std::is_trivial_v<Node> && std::is_standard_layout_v<Node>);
static_assert(sizeof(Node) == 48 && Node_final < 65536);

// A routine that reads one of the views checks, in the test build, that the
// node has a type the view belongs to (an internal error otherwise); the
// shipped programs compile the check away.
#ifdef DORO_TEST_BUILD
#define CHECK_VIEW(condition) ((condition) ? (void)0 : internal_error())
#else
#define CHECK_VIEW(condition) ((void)0)
#endif

// `str_refs` saturates here; such a text is never freed.
constexpr int32_t STR_REFS_SATURATED = 2147483647;

// The permanent empty-string-and-zero value.
extern Node *null_value;
// Permanent numbers 0 and 1: the results of comparisons, `!`, `in` and
// matches, which need no node of their own.
extern Node *false_value;
extern Node *true_value;
inline Node *truth_value(bool b) { return b ? true_value : false_value; }

// The header of a `for` loop, held by the loop node's `right` (`for_loop`).
// `for (k in a)` keeps the loop variable in `init` and the array in `incr`.
struct ForLoop {
    Node *init;
    Node *cond;
    Node *incr;
};

// ===========================================================================
// Pool
// ===========================================================================
// The pool's free list, and the number of nodes handed out so far.
extern Node *nextfree;
extern uint64_t nodes_handed_out;
// newnode when the free list is empty (or in the sanitizer build, which
// poisons free nodes): refills it from a new block.
Node *newnode_general(uint32_t type);
// A cleared node of the given type (flags 0, all slots zero).  Never fails
// (allocation failure is fatal).  Inline: every operator result is one.
inline Node *newnode(uint32_t type) {
#ifndef DORO_SANITIZE
    if (Node *n = nextfree) {
        nextfree = n->left;
        *n = Node{};
        n->type = type;
        nodes_handed_out++;
        return n;
    }
#endif
    return newnode_general(type);
}
// Returns a node to the pool without looking at its text.
void freenode_general(Node *n);
inline void freenode(Node *n) {
#ifndef DORO_SANITIZE
    n->flags &= static_cast<uint16_t>(~SCALAR);
    n->left = nextfree;
    nextfree = n;
#else
    freenode_general(n);
#endif
}

// ===========================================================================
// Making and sharing values
// ===========================================================================
inline Node *make_number_node(double x, uint16_t flags) {
    Node *r = newnode(Node_val);
    r->num_value = x;
    r->flags = flags | SCALAR;
    r->str_fmt = -1;
    return r;
}
inline Node *temp_number(double x) { return make_number_node(x, MALLOC | TEMP | NUM | NUMBER); }
inline Node *plain_number(double x) { return make_number_node(x, MALLOC | NUM | NUMBER); }
// New string value (MALLOC|STRING|STR|SCALAR); options SCAN_ESCAPES, ADOPT_BUFFER.
Node *make_str_node(const char *text, size_t len, int options);
Node *temp_string(const char *text, size_t len);
// A value the caller may keep (adopts a TEMP, shares a counted text, else copies).
[[nodiscard]] Node *dupnode(Node *n);
// A copy of `n` that no one else holds: PERM, TEMP and FIELD dropped,
// MALLOC added, and a text of its own.
[[nodiscard]] Node *private_copy(Node *n);
// A holding of `n` that keeps the text `n` has now while other code runs:
// a counted exact text (str_fmt -1) is shared, since it is never made
// again; a number's text is copied, since converting the shared node under
// a new CONVFMT would replace (and free) the text in place.
[[nodiscard]] inline Node *pin_value(Node *n) {
    return (n->flags & STR) && n->str_fmt != -1 ? private_copy(n) : dupnode(n);
}
// Gives up one holding of `n` (nothing for PERM).
void release_node(Node *n);
// Releases `n` when it is TEMP: the receiver's duty for evaluation results.
inline void free_temp(Node *n) {
    if (n->flags & TEMP) {
        if (!(n->flags & (STR | PERM)))
            freenode(n);  // a number without text: straight back to the pool
        else
            release_node(n);
    }
}

// ===========================================================================
// Conversions
// ===========================================================================
// Every double-to-integer conversion goes through these: truncation toward
// zero, saturating at the type's limits, and 0 for not-a-number (a bare cast
// of an out-of-range double is undefined).
int64_t double_to_int64(double x);
int32_t double_to_int32_general(double x);
inline int32_t double_to_int32(double x) {
    if (x > -2147483648.0 && x < 2147483647.0) return static_cast<int32_t>(x);  // not-a-number fails both
    return double_to_int32_general(x);
}

void str_to_number(Node *n);
inline double to_number(Node *n) {
    if (!(n->flags & NUM)) str_to_number(n);
    return n->num_value;
}
// Current CONVFMT text and index, OFMT text and index.
extern const char *CONVFMT_text;
extern int CONVFMT_index;
extern const char *OFMT_text;
extern int OFMT_index;
Node *format_val(const char *format, int index, Node *n);
// An integral number from -2^31 to 2^31 - 1 converts to its decimal digits,
// whatever CONVFMT says.
inline bool has_integer_text(double v) { return v >= -2147483648.0 && v <= 2147483647.0 && v == static_cast<long>(v); }
// Room for such a text, sign included.
constexpr size_t INTEGER_TEXT_MAX = 12;
// Writes the text of `iv` so that it ends just before `end`; its start.
char *integer_text(long iv, char *end);
// `n` with a current text under CONVFMT; returns `n` itself.
inline Node *to_string(Node *n) {
    if ((n->flags & STR) && (n->str_fmt == -1 || n->str_fmt == CONVFMT_index)) return n;
    return format_val(CONVFMT_text, CONVFMT_index, n);
}
// Index of `n`'s text in the list of formats, adding it when new.
int fmt_index(Node *n);
// The entry `index` of the list of formats.
Node *fmt_list_entry(int index);
bool format_is_sane(const char *text, size_t len);
// Assignment hooks of CONVFMT and OFMT.
void update_CONVFMT();
void update_OFMT();

// Decodes the escape after a backslash; `*cursor` points just past the
// backslash, `end` ends the text.  Returns the byte, -1 at the end of the
// text (nothing consumed) or -2 for a backslash-newline (newline consumed).
int scan_escape(const char **cursor, const char *end);

// Negative, 0 or positive, numbers as numbers and otherwise texts.
int value_compare(Node *a, Node *b);

const char *node_type_name(uint32_t type);
// Names of the set flag bits joined by "|"; the text is static storage
// overwritten by the next call.
const char *flags_text(uint16_t flags);

// Creates `null_value`; start-up calls it once.
void init_values();

// Number of nodes handed out by the pool so far (tests count with it).
inline uint64_t nodes_allocated() { return nodes_handed_out; }

}  // namespace doro
