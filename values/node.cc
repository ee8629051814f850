// Value nodes: the pool, making and sharing values, conversions between
// numbers and texts, and comparison.
//
// Texts are shared by reference count: `dupnode` of a counted string value
// returns the same node with `str_refs` raised, so assigning a value to a
// variable costs no copy.  A node caches its numeric and textual forms
// (NUM, STR) together with the index of the format that produced the text,
// so a value is converted at most once per CONVFMT in force.
#include "values/node.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "regex/syntax.h"
#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/format.h"

#if defined(DORO_SANITIZE) && defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace doro {

Node *null_value;
Node *false_value;
Node *true_value;

// ===========================================================================
// Pool
// ===========================================================================

// Nodes are handed out from blocks of this many; blocks are never freed.
constexpr int NODE_BLOCK = 100;

Node *nextfree;
uint64_t nodes_handed_out;
// Every block stays listed here, so a leak checker that cannot follow the
// poisoned free list still sees the blocks as reachable.
static Node **node_blocks;
static size_t node_block_count;
static size_t node_block_capacity;

// Free nodes are linked through `left` and poisoned for the address
// sanitizer, so a use after `release_node` is caught; the pool unpoisons a
// node before it reads its link.
Node *newnode_general(uint32_t type) {
    if (nextfree == nullptr) {
        Node *block = static_cast<Node *>(std::malloc(NODE_BLOCK * sizeof(Node)));
        if (block == nullptr) memory_fatal("newnode", "nextfree");
        node_blocks = grow_array(node_blocks, &node_block_capacity, node_block_count + 1, 8, "newnode", "nextfree");
        node_blocks[node_block_count++] = block;
        for (int i = 0; i < NODE_BLOCK; i++) {
            block[i].flags = 0;
            block[i].left = i + 1 < NODE_BLOCK ? &block[i + 1] : nullptr;
        }
        ASAN_POISON_MEMORY_REGION(block + 1, (NODE_BLOCK - 1) * sizeof(Node));
        nextfree = block;
    }
    Node *n = nextfree;
    ASAN_UNPOISON_MEMORY_REGION(n, sizeof(Node));
    nextfree = n->left;
    std::memset(static_cast<void *>(n), 0, sizeof(Node));
    n->type = type;
    nodes_handed_out++;
    return n;
}

void freenode_general(Node *n) {
    n->flags &= static_cast<uint16_t>(~SCALAR);
    n->left = nextfree;
    nextfree = n;
    ASAN_POISON_MEMORY_REGION(n, sizeof(Node));
}


// ===========================================================================
// Making and sharing values
// ===========================================================================

// Rewrites backslash escapes of s[0..len) in place; returns the new length.
static size_t rewrite_escapes(char *s, size_t len) {
    const char *src = s;
    const char *end = s + len;
    char *dst = s;
    while (src < end) {
        char c = *src++;
        if (c != '\\') {
            *dst++ = c;
            continue;
        }
        int code = scan_escape(&src, end);
        if (code < 0) {
            if (opt_lint) warning_message("backslash at end of string");
            *dst++ = '\\';
            // backslash-newline: the newline was consumed and stays out
            continue;
        }
        *dst++ = static_cast<char>(code);
    }
    return static_cast<size_t>(dst - s);
}

Node *make_str_node(const char *text, size_t len, int options) {
    Node *r = newnode(Node_val);
    r->flags = MALLOC | STRING | STR | SCALAR;
    r->str_refs = 1;
    r->str_fmt = -1;
    if (options & ADOPT_BUFFER) {
        r->stptr = const_cast<char *>(text);
    } else {
        r->stptr = static_cast<char *>(checked_malloc(len + 2, "make_str_node", "r->stptr"));
        if (len > 0) std::memcpy(r->stptr, text, len);
    }
    r->stptr[len] = '\0';
    if (options & SCAN_ESCAPES) {
        len = rewrite_escapes(r->stptr, len);
        r->stptr = static_cast<char *>(checked_realloc(r->stptr, len + 2, "make_str_node", "r->stptr"));
        r->stptr[len] = '\0';
        r->flags |= PERM;
    }
    r->str_len = static_cast<uint32_t>(len);
    return r;
}

Node *temp_string(const char *text, size_t len) {
    Node *r = make_str_node(text, len, 0);
    r->flags |= TEMP;
    return r;
}

Node *dupnode(Node *n) {
    if (n->flags & TEMP) {
        n->flags = static_cast<uint16_t>((n->flags & ~TEMP) | MALLOC);
        return n;
    }
    if ((n->flags & (MALLOC | STR)) == (MALLOC | STR)) {
        if (n->str_refs != STR_REFS_SATURATED) n->str_refs++;
        return n;
    }
    return private_copy(n);
}

Node *private_copy(Node *n) {
    Node *r = newnode(n->type);
    *r = *n;
    r->flags = static_cast<uint16_t>((r->flags & ~(PERM | TEMP | FIELD)) | MALLOC);
    if (n->type == Node_val && (n->flags & STR)) {
        r->stptr = static_cast<char *>(checked_malloc(n->str_len + 2, "dupnode", "r->stptr"));
        std::memcpy(r->stptr, n->stptr, n->str_len);
        r->stptr[n->str_len] = '\0';
        r->str_refs = 1;
    }
    return r;
}

void release_node(Node *n) {
    if (n == nullptr || (n->flags & PERM)) return;
    if (n->flags & (MALLOC | TEMP)) {
        n->flags &= static_cast<uint16_t>(~TEMP);
        if (n->flags & STR) {
            if (n->str_refs > 1) {
                if (n->str_refs != STR_REFS_SATURATED) n->str_refs--;
                return;
            }
            if (n->str_refs == STR_REFS_SATURATED) return;  // shared for good
            std::free(n->stptr);
        }
        freenode(n);
    } else if (n->flags & FIELD) {
        freenode(n);  // the text belongs to the record
    }
}

// ===========================================================================
// Conversions
// ===========================================================================

int64_t double_to_int64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

int32_t double_to_int32_general(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

static bool is_blank_byte(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of the longest decimal number at s (sign, digits, point, fraction,
// exponent); 0 when there is none.  Hexadecimal, infinity and not-a-number
// forms are not numbers here.
static size_t decimal_prefix(const char *s, const char *end) {
    const char *p = s;
    if (p < end && (*p == '+' || *p == '-')) p++;
    const char *digits = p;
    while (p < end && *p >= '0' && *p <= '9') p++;
    bool any = p > digits;
    if (p < end && *p == '.') {
        const char *frac = ++p;
        while (p < end && *p >= '0' && *p <= '9') p++;
        any = any || p > frac;
    }
    if (!any) return 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char *q = p + 1;
        if (q < end && (*q == '+' || *q == '-')) q++;
        const char *exp_digits = q;
        while (q < end && *q >= '0' && *q <= '9') q++;
        if (q > exp_digits) p = q;
    }
    return static_cast<size_t>(p - s);
}

void str_to_number(Node *n) {
    CHECK_VIEW(n->type == Node_val);
    n->num_value = 0;
    n->flags |= NUM;
    if (!(n->flags & STR) || n->str_len == 0) return;
    const char *cp = n->stptr;
    const char *end = cp + n->str_len;
    if (is_ascii_letter(static_cast<unsigned char>(*cp))) return;
    while (cp < end && is_blank_byte(static_cast<unsigned char>(*cp))) cp++;
    if (cp == end || is_ascii_letter(static_cast<unsigned char>(*cp))) return;

    uint16_t promote = 0;
    if (n->flags & MAYBE_NUM) {
        n->flags &= static_cast<uint16_t>(~MAYBE_NUM);
        promote = NUMBER;
    }
    if (end - cp == 1) {
        if (*cp >= '0' && *cp <= '9') {
            n->num_value = *cp - '0';
            n->flags |= promote;
        }
        return;
    }
    size_t len = decimal_prefix(cp, end);
    if (len == 0) return;
    // strtod needs a terminated text: copy numbers that run into the end of
    // a text that is not followed by a NUL (field texts are).
    char small[64];
    char *copy = len < sizeof small ? small : static_cast<char *>(checked_malloc(len + 1, "str_to_number", "copy"));
    std::memcpy(copy, cp, len);
    copy[len] = '\0';
    errno = 0;
    n->num_value = std::strtod(copy, nullptr);
    bool range_error = errno == ERANGE;
    if (copy != small) std::free(copy);
    cp += len;
    while (cp < end && is_blank_byte(static_cast<unsigned char>(*cp))) cp++;
    if (!range_error && cp == end) n->flags |= promote;
}

// The number format_val is formatting through the engine, if any.
static Node *formatting;

// The one-digit texts that integral values 0-9 share as sources.
static const char digit_texts[10][2] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// The digits from the right: snprintf's "%ld" costs about 600
// instructions, this a few dozen (`s = s i` in a loop spent a quarter of
// its time in snprintf).
char *integer_text(long iv, char *end) {
    char *p = end;
    unsigned long u = iv < 0 ? 0UL - static_cast<unsigned long>(iv) : static_cast<unsigned long>(iv);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (iv < 0) *--p = '-';
    return p;
}

Node *format_val(const char *format, int index, Node *n) {
    CHECK_VIEW(n->type == Node_val);
    double v = n->num_value;
    // A node that had a text keeps its count: its holders share the new
    // text as they shared the old one.  The count is taken now, as a format
    // that converts its argument again ("%s") comes back here for the node.
    int32_t refs = 1;
    if ((n->flags & (STR | FIELD)) == STR && n->stptr != nullptr) {
        if (n->str_refs > 0) refs = n->str_refs;
        // The old text (made under another format) is this node's own.
        std::free(n->stptr);
        n->stptr = nullptr;
    }
    if (has_integer_text(v)) {
        long iv = static_cast<long>(v);
        if (iv >= 0 && iv <= 9) {
            n->stptr = static_cast<char *>(checked_malloc(3, "format_val", "s->stptr"));
            std::memcpy(n->stptr, digit_texts[iv], 2);
            n->str_len = 1;
        } else {
            char buf[INTEGER_TEXT_MAX];
            char *end = buf + sizeof buf;
            char *p = integer_text(iv, end);
            size_t len = static_cast<size_t>(end - p);
            n->stptr = static_cast<char *>(checked_malloc(len + 2, "format_val", "s->stptr"));
            std::memcpy(n->stptr, p, len);
            n->stptr[len] = '\0';
            n->str_len = static_cast<uint32_t>(len);
        }
        n->str_fmt = -1;
    } else if (n == formatting) {
        // The format converts its argument to text again ("%s" as CONVFMT):
        // the inner conversion uses the default format.
        char buf[64];
        int len = std::snprintf(buf, sizeof buf, "%.6g", v);
        n->stptr = static_cast<char *>(checked_malloc(static_cast<size_t>(len) + 2, "format_val", "s->stptr"));
        std::memcpy(n->stptr, buf, static_cast<size_t>(len) + 1);
        n->str_len = static_cast<uint32_t>(len);
        n->str_fmt = index;
    } else {
        Node arg_cell{};
        arg_cell.type = Node_expression_list;
        arg_cell.left = n;
        uint16_t saved = n->flags;
        n->flags |= PERM;
        Node *outer = formatting;
        formatting = n;
        Node *r = format_tree(format, fmt_list_entry(index)->str_len, &arg_cell, value_as_is);
        formatting = outer;
        n->flags = saved;
        if (n->stptr != nullptr) std::free(n->stptr);  // an inner conversion's text
        n->stptr = r->stptr;
        n->str_len = r->str_len;
        r->flags = 0;
        freenode(r);  // the text is adopted, not freed
        n->str_fmt = index;
    }
    n->str_refs = refs;
    n->flags |= STR;
    return n;
}

// The list of distinct formats ever used as CONVFMT or OFMT.
static Node **fmt_list;
static int fmt_count;
static size_t fmt_capacity;  // 4 at first, doubled when full

const char *CONVFMT_text = "%.6g";
int CONVFMT_index;
const char *OFMT_text = "%.6g";
int OFMT_index;

Node *fmt_list_entry(int index) { return fmt_list[index]; }

int fmt_index(Node *n) {
    to_string(n);
    for (int i = 0; i < fmt_count; i++)
        if (value_compare(n, fmt_list[i]) == 0) return i;
    if (opt_lint && !format_is_sane(n->stptr, n->str_len)) {
        const char *which = "";
        if (CONVFMT_node != nullptr && n == CONVFMT_node->value) which = "CONV";
        else if (OFMT_node != nullptr && n == OFMT_node->value) which = "O";
        warning_message("bad %sFMT specification", which);
    }
    fmt_list = grow_array(fmt_list, &fmt_capacity, static_cast<size_t>(fmt_count) + 1, 4, "fmt_index", "fmt_list");
    // A text of its own: `n` may be a number whose text is formatted again
    // later (CONVFMT = 0.5), and the entry's text is the current format.
    fmt_list[fmt_count] = make_str_node(n->stptr, n->str_len, 0);
    return fmt_count++;
}

void update_CONVFMT() {
    CONVFMT_index = fmt_index(CONVFMT_node->value);
    CONVFMT_text = fmt_list[CONVFMT_index]->stptr;
}

void update_OFMT() {
    OFMT_index = fmt_index(OFMT_node->value);
    OFMT_text = fmt_list[OFMT_index]->stptr;
}

bool format_is_sane(const char *text, size_t len) {
    const char *p = text;
    const char *end = text + len;
    if (p == end || *p++ != '%') return false;
    while (p < end && (*p == ' ' || *p == '+' || *p == '-' || *p == '#')) p++;
    while (p < end && *p >= '0' && *p <= '9') p++;
    if (p == end || *p++ != '.') return false;
    while (p < end && *p >= '0' && *p <= '9') p++;
    if (p == end || std::strchr("efgEG", *p) == nullptr) return false;
    return p + 1 == end;
}

// ===========================================================================
// Escapes
// ===========================================================================

static bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

int scan_escape(const char **cursor, const char *end) {
    static bool warned_hex;
    static bool warned_plain[256];
    const char *p = *cursor;
    if (p == end) return -1;
    char c = *p++;
    *cursor = p;
    switch (c) {
    case '\n': return -2;
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        int v = c - '0';
        for (int i = 0; i < 2 && p < end && *p >= '0' && *p <= '7'; i++) v = v * 8 + (*p++ - '0');
        *cursor = p;
        return v & 0xFF;
    }
    case 'x': {
        if (opt_lint && !warned_hex) {
            warned_hex = true;
            warning_message("POSIX does not allow \"\\x\" escapes");
        }
        if (opt_posix) return 'x';
        if (p == end || !is_hex_digit(*p)) {
            warning_message("no hex digits in \\x escape sequence");
            return 'x';
        }
        unsigned v = 0;
        while (p < end && is_hex_digit(*p)) {
            char d = *p++;
            v = v * 16 + static_cast<unsigned>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
        }
        *cursor = p;
        return static_cast<int>(v & 0xFF);
    }
    default: {
        unsigned char b = static_cast<unsigned char>(c);
        if (opt_lint && !warned_plain[b]) {
            warned_plain[b] = true;
            warning_message("escape sequence `\\%c' treated as plain `%c'", c, c);
        }
        return b;
    }
    }
}

// ===========================================================================
// Comparison
// ===========================================================================

int value_compare(Node *a, Node *b) {
    CHECK_VIEW(a->type == Node_val && b->type == Node_val);
    if (a == b) return 0;
    if ((a->flags & (MAYBE_NUM | NUM)) == MAYBE_NUM) str_to_number(a);
    if ((b->flags & (MAYBE_NUM | NUM)) == MAYBE_NUM) str_to_number(b);
    if ((a->flags & NUMBER) && (b->flags & NUMBER)) {
        if (a->num_value == b->num_value) return 0;
        return a->num_value < b->num_value ? -1 : 1;
    }
    to_string(a);
    to_string(b);
    uint32_t la = a->str_len;
    uint32_t lb = b->str_len;
    if (la == 0 || lb == 0) return static_cast<int>(la) - static_cast<int>(lb);
    uint32_t l = la < lb ? la : lb;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a->stptr);
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b->stptr);
    if (ignore_case) {
        for (uint32_t i = 0; i < l; i++) {
            int d = static_cast<int>(static_cast<signed char>(case_fold_table[p[i]])) -
                    static_cast<int>(static_cast<signed char>(case_fold_table[q[i]]));
            if (d != 0) return d;
        }
    } else {
        int d = std::memcmp(p, q, l);
        if (d != 0) return d;
    }
    return static_cast<int>(la) - static_cast<int>(lb);
}

// ===========================================================================
// Names for messages
// ===========================================================================

static constexpr const char *node_names[] = {
#define DORO_NODE_NAME(name) #name,
    DORO_NODE_TYPES(DORO_NODE_NAME)
#undef DORO_NODE_NAME
};
static_assert(sizeof node_names / sizeof node_names[0] == Node_final + 1);

const char *node_type_name(uint32_t type) {
    static char unknown[40];
    if (type > Node_final) {
        std::snprintf(unknown, sizeof unknown, "unknown nodetype %d", static_cast<int>(type));
        return unknown;
    }
    return node_names[type];
}

const char *flags_text(uint16_t flags) {
    static constexpr const char *names[] = {"MALLOC", "TEMP",   "PERM",       "STRING",
                                            "STR",    "NUM",    "NUMBER",     "MAYBE_NUM",
                                            "ARRAYMAXED", "SCALAR", "FUNC", "FIELD"};
    static char buf[128];
    buf[0] = '\0';
    for (int i = 0; i < 12; i++) {
        if (!(flags & (1u << i))) continue;
        if (buf[0] != '\0') std::strcat(buf, "|");
        std::strcat(buf, names[i]);
    }
    return buf;
}

void init_values() {
    null_value = make_str_node("", 0, 0);
    null_value->num_value = 0;
    null_value->flags = PERM | STRING | STR | NUM | NUMBER;
    false_value = make_number_node(0, PERM | NUM | NUMBER);
    true_value = make_number_node(1, PERM | NUM | NUMBER);
}

}  // namespace doro
