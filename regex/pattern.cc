// Pattern compiler: engine regexp text to byte-code, and the fastmap.
//
// The compiler reads the pattern once, left to right, and emits code as it
// goes.  Postfix operators (`*`, `+`, `?`, intervals) apply to the last item
// already emitted, so they insert their loop entry in front of it; an
// alternation inserts its branch in front of the current alternative.
// Every remembered place is an offset into the code, so growing (moving)
// the code space needs no fix-ups, and inserting only shifts code at or
// after the insertion point, which is never before a remembered place that
// is still needed (the pending alternation jump always lies before the
// current alternative; literal runs are closed by every insertion).
//
// Performance decisions:
// First, ordinary bytes are packed into runs of up to 255 bytes in one
// op_literal, so the matcher compares them in a tight loop; a run is cut
// before a byte that an operator follows, so the operator applies to that
// byte alone.
// Second, greedy loops close with op_maybe_pop_goto, which the matcher
// settles on first use into a jump that keeps a single failure point when
// nothing after the loop could start another pass of it (`a*b` on a long
// run of `a` then needs constant stack).
// Third, the fastmap is computed once per compiled pattern (on the first
// search) and lets the search skip start positions in a plain byte loop.
#include "regex/pattern.h"

#include <cstdlib>
#include <cstring>

namespace doro {

// ===========================================================================
// Opcode names and error messages
// ===========================================================================

#define DORO_PATTERN_OP_NAME(name, size) #name,
static constexpr const char *op_names[] = {DORO_PATTERN_OPS(DORO_PATTERN_OP_NAME)};
#undef DORO_PATTERN_OP_NAME
static_assert(sizeof op_names / sizeof op_names[0] == op_final);

const char *pattern_op_name(unsigned op) {
    return op < op_final ? op_names[op] : "?";
}

// ORDER ERR
static constexpr const char *error_texts[] = {
    "Success",
    "No match",
    "Invalid regular expression",
    "Invalid collation character",
    "Invalid character class name",
    "Trailing backslash",
    "Invalid back reference",
    "Unmatched [ or [^",
    "Unmatched ( or \\(",
    "Unmatched \\{",
    "Invalid content of \\{\\}",
    "Invalid range end",
    "Memory exhausted",
    "Invalid preceding regular expression",
    "Premature end of regular expression",
    "Regular expression too big",
    "Unmatched ) or \\)",
};
static_assert(sizeof error_texts / sizeof error_texts[0] == PATTERN_UNMATCHED_CLOSE + 1);

const char *pattern_error_text(PatternError code) {
    return error_texts[code];
}

// ===========================================================================
// Character classes of bracket expressions
// ===========================================================================

namespace {

struct ClassName {
    const char *name;
    bool (*member)(int b);
};

}  // namespace

static bool is_alnum(int b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
static bool is_alpha(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
static bool is_blank(int b) { return b == '\t' || b == ' '; }
static bool is_cntrl(int b) { return b < 32 || b == 127; }
static bool is_digit(int b) { return b >= '0' && b <= '9'; }
static bool is_graph(int b) { return b >= 33 && b <= 126; }
static bool is_lower(int b) { return b >= 'a' && b <= 'z'; }
static bool is_print(int b) { return b >= 32 && b <= 126; }
static bool is_punct(int b) { return is_graph(b) && !is_alnum(b); }
static bool is_space(int b) { return (b >= 9 && b <= 13) || b == ' '; }
static bool is_upper(int b) { return b >= 'A' && b <= 'Z'; }
static bool is_xdigit(int b) { return is_digit(b) || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }

constexpr ClassName class_names[] = {
    {"alnum", is_alnum}, {"alpha", is_alpha}, {"blank", is_blank}, {"cntrl", is_cntrl},
    {"digit", is_digit}, {"graph", is_graph}, {"lower", is_lower}, {"print", is_print},
    {"punct", is_punct}, {"space", is_space}, {"upper", is_upper}, {"xdigit", is_xdigit},
};

// Longest class name; a longer text after `[:` is not a class name.
constexpr int CLASS_NAME_MAX = 6;

// ===========================================================================
// The compiler
// ===========================================================================

// Grows a malloc'ed array of `alloc` entries by doubling, from `initial`
// entries when empty; false when memory ran out (the array is kept).
template <typename T>
static bool grow_items(T *&items, uint32_t &alloc, uint32_t initial) {
    uint32_t n = alloc ? alloc * 2 : initial;
    void *grown = std::realloc(items, size_t{n} * sizeof(T));
    if (grown == nullptr)
        return false;
    items = static_cast<T *>(grown);
    alloc = n;
    return true;
}

namespace {

// One open group (compile time only).
struct GroupEntry {
    uint32_t begalt;          // start of the enclosing alternative
    int32_t fixup_alt_jump;   // enclosing level's pending alternation jump, or -1
    uint32_t group_start;     // where the group's code begins (for a following operator)
    int32_t nested_operand;   // offset of the open's nested-count operand, -1 above group 255
    uint32_t number;
};

}  // namespace

// Group stack: room for 32 groups, doubling.
constexpr uint32_t GROUP_STACK_INITIAL = 32;

namespace {

struct Compiler {
    Compiler(const Compiler &) = delete;
    Compiler &operator=(const Compiler &) = delete;
    Compiler() = default;
    ~Compiler() { std::free(stack); }

    PatternBuffer *buf = nullptr;
    SyntaxBits syntax = 0;
    const unsigned char *fold = nullptr;
    const unsigned char *pattern = nullptr;   // first byte
    const unsigned char *p = nullptr;         // next byte to read
    const unsigned char *pend = nullptr;      // one past the last byte
    uint32_t b = 0;                           // end of the code so far
    int32_t laststart = -1;                   // start of the last item, -1 for none
    int32_t pending_exact = -1;               // the open literal run's op_literal, -1 for none
    int32_t fixup_alt_jump = -1;              // slot of the pending alternation jump
    uint32_t begalt = 0;                      // start of the current alternative
    uint32_t regnum = 0;                      // groups opened so far
    GroupEntry *stack = nullptr;
    uint32_t stack_size = 0;
    uint32_t stack_alloc = 0;
};

}  // namespace

static inline bool has(const Compiler &c, SyntaxBits bit) {
    return (c.syntax & bit) != 0;
}

// Makes room for `n` more bytes of code: doubles the space, up to
// PATTERN_MAX_CODE.
static PatternError reserve(Compiler &c, uint32_t n) {
    if (c.b + n <= c.buf->code_capacity)
        return PATTERN_SUCCESS;
    if (static_cast<uint64_t>(c.b) + n > PATTERN_MAX_CODE)
        return PATTERN_TOO_BIG;
    uint32_t cap = c.buf->code_capacity ? c.buf->code_capacity : PATTERN_INITIAL_CODE;
    while (cap < c.b + n)
        cap *= 2;
    if (cap > PATTERN_MAX_CODE)
        cap = PATTERN_MAX_CODE;
    void *grown = std::realloc(c.buf->code, cap);
    if (grown == nullptr)
        return PATTERN_NO_MEMORY;
    c.buf->code = static_cast<unsigned char *>(grown);
    c.buf->code_capacity = cap;
    return PATTERN_SUCCESS;
}

// Writes a three-byte jump `op` at `at` that lands at `target`.  A distance
// that does not fit the 16-bit operand makes the pattern too big (the code
// limit alone would allow such jumps and silently wrap them).
static PatternError store_jump(Compiler &c, int64_t at, PatternOp op, int64_t target) {
    int64_t offset = target - (at + 3);
    if (offset < INT16_MIN || offset > INT16_MAX)
        return PATTERN_TOO_BIG;
    c.buf->code[at] = op;
    write_operand(c.buf->code + at + 1, static_cast<int>(offset));
    return PATTERN_SUCCESS;
}

// Opens a gap of `n` bytes at `at`, moving the code after it.
static PatternError insert_gap(Compiler &c, uint32_t at, uint32_t n) {
    if (PatternError e = reserve(c, n))
        return e;
    std::memmove(c.buf->code + at + n, c.buf->code + at, c.b - at);
    c.b += n;
    c.pending_exact = -1;   // a literal run never survives an insertion
    return PATTERN_SUCCESS;
}

// Five-byte instruction: opcode, jump offset to `target`, 16-bit value.
static PatternError store_counted(Compiler &c, uint32_t at, PatternOp op, int64_t target, int value) {
    if (PatternError e = store_jump(c, at, op, target))
        return e;
    write_operand(c.buf->code + at + 3, value);
    return PATTERN_SUCCESS;
}

static PatternError emit(Compiler &c, unsigned char byte) {
    if (PatternError e = reserve(c, 1))
        return e;
    c.buf->code[c.b++] = byte;
    return PATTERN_SUCCESS;
}

static PatternError emit3(Compiler &c, unsigned char op, unsigned char a1, unsigned char a2) {
    if (PatternError e = reserve(c, 3))
        return e;
    c.buf->code[c.b++] = op;
    c.buf->code[c.b++] = a1;
    c.buf->code[c.b++] = a2;
    return PATTERN_SUCCESS;
}

static inline unsigned char fold_byte(const Compiler &c, unsigned char byte) {
    return c.fold ? c.fold[byte] : byte;
}

// Is the operator byte `op` written right before `at` in the dialect's form
// (`plain`: the bare byte, else backslash and byte)?
static bool written_before(const Compiler &c, const unsigned char *at, unsigned char op, bool plain) {
    if (plain)
        return at - 1 >= c.pattern && at[-1] == op && !(at - 2 >= c.pattern && at[-2] == '\\');
    return at - 2 >= c.pattern && at[-2] == '\\' && at[-1] == op;
}

// Does the operator `op` start at `at` in the dialect's form?
static bool written_at(const Compiler &c, const unsigned char *at, unsigned char op, bool plain) {
    if (plain)
        return at < c.pend && at[0] == op;
    return at + 1 < c.pend && at[0] == '\\' && at[1] == op;
}

static bool bar_is_operator(const Compiler &c) {
    return !has(c, SYN_LIMITED_OPERATORS);
}

// `^` at `at` is an anchor: first byte, anywhere by syntax, or right after
// an open-group or alternation operator.
static bool caret_is_anchor(const Compiler &c, const unsigned char *at) {
    if (at == c.pattern || has(c, SYN_ANCHORS_ANYWHERE))
        return true;
    if (written_before(c, at, '(', has(c, SYN_PLAIN_PARENS)))
        return true;
    if (bar_is_operator(c) && written_before(c, at, '|', has(c, SYN_PLAIN_BAR)))
        return true;
    return has(c, SYN_NEWLINE_ALTERNATES) && at[-1] == '\n';
}

// `$` ending at `c.p` is an anchor: last byte, anywhere by syntax, or right
// before a close-group or alternation operator.
static bool dollar_is_anchor(const Compiler &c) {
    const unsigned char *next = c.p;
    if (next == c.pend || has(c, SYN_ANCHORS_ANYWHERE))
        return true;
    if (written_at(c, next, ')', has(c, SYN_PLAIN_PARENS)))
        return true;
    if (bar_is_operator(c) && written_at(c, next, '|', has(c, SYN_PLAIN_BAR)))
        return true;
    return has(c, SYN_NEWLINE_ALTERNATES) && *next == '\n';
}

static bool plus_question_plain(const Compiler &c) {
    return !has(c, SYN_ESCAPED_PLUS_QUESTION) && !has(c, SYN_LIMITED_OPERATORS);
}
static bool plus_question_escaped(const Compiler &c) {
    return has(c, SYN_ESCAPED_PLUS_QUESTION) && !has(c, SYN_LIMITED_OPERATORS);
}

// Does a repetition operator or an interval opener start at `at`?
static bool operator_follows(const Compiler &c, const unsigned char *at) {
    if (at >= c.pend)
        return false;
    if (*at == '*')
        return true;
    if (plus_question_plain(c) && (*at == '+' || *at == '?'))
        return true;
    bool escaped_next = at + 1 < c.pend && at[0] == '\\';
    if (plus_question_escaped(c) && escaped_next && (at[1] == '+' || at[1] == '?'))
        return true;
    if (has(c, SYN_INTERVALS)) {
        if (has(c, SYN_PLAIN_BRACES))
            return *at == '{';
        return escaped_next && at[1] == '{';
    }
    return false;
}

// An ordinary byte: extends the open literal run or starts a new one.
static PatternError compile_literal(Compiler &c, unsigned char byte) {
    unsigned char *code = c.buf->code;
    bool extend = c.pending_exact >= 0 &&
                  static_cast<uint32_t>(c.pending_exact) + 2 + code[c.pending_exact + 1] == c.b &&
                  code[c.pending_exact + 1] < 255 && !operator_follows(c, c.p);
    if (!extend) {
        if (PatternError e = emit3(c, op_literal, 0, byte))
            return e;
        c.laststart = static_cast<int32_t>(c.b - 3);
        c.pending_exact = c.laststart;
    } else if (PatternError e = emit(c, byte)) {
        return e;
    }
    c.buf->code[c.pending_exact + 1]++;
    return PATTERN_SUCCESS;
}

// `*`, `+`, `?` (first operator of a run already read, as `op`).
//   X*  branch->after, X, maybe-pop-goto->branch
//   X+  dummy-branch-goto->X, branch->after, X, maybe-pop-goto->branch
//   X?  branch->after, X
static PatternError compile_repeat(Compiler &c, unsigned char op) {
    bool zero_ok = op != '+';
    bool many_ok = op != '?';
    for (;;) {   // fold a run of operators into one
        if (c.p >= c.pend)
            break;
        unsigned char next = *c.p;
        if (next == '*' || (plus_question_plain(c) && (next == '+' || next == '?'))) {
            c.p++;
        } else if (next == '\\') {
            if (c.p + 1 == c.pend)
                return PATTERN_TRAILING_BACKSLASH;
            if (!plus_question_escaped(c) || (c.p[1] != '+' && c.p[1] != '?'))
                break;
            next = c.p[1];
            c.p += 2;
        } else {
            break;
        }
        zero_ok |= next != '+';
        many_ok |= next != '?';
    }
    if (c.laststart < 0)   // applied to nothing (SYN_OPERATORS_ANYWHERE)
        return PATTERN_SUCCESS;

    uint32_t start = static_cast<uint32_t>(c.laststart);
    bool keep_position = false;
    if (many_ok) {
        // `.*` before a newline that `.` cannot match: the loop can only end
        // there, so it never needs to give back bytes.
        keep_position = !has(c, SYN_DOT_MATCHES_NEWLINE) && start + 1 == c.b &&
                        c.buf->code[start] == op_any && c.p < c.pend && *c.p == '\n';
        if (PatternError e = reserve(c, 3))
            return e;
        PatternError e = keep_position ? store_jump(c, c.b, op_goto, start)
                                       : store_jump(c, c.b, op_maybe_pop_goto, int64_t{start} - 3);
        if (e)
            return e;
        c.b += 3;
    }
    if (PatternError e = insert_gap(c, start, 3))
        return e;
    PatternOp entry = keep_position ? op_branch_keep_position : op_branch;
    if (PatternError e = store_jump(c, start, entry, c.b))
        return e;
    if (!zero_ok) {
        if (PatternError e = insert_gap(c, start, 3))
            return e;
        if (PatternError e = store_jump(c, start, op_dummy_branch_goto, start + 6))
            return e;
    }
    return PATTERN_SUCCESS;
}

// Reads decimal digits; -1 when there are none.  Stops counting above the
// largest repeat so long digit strings cannot overflow.
static int read_bound(Compiler &c) {
    int value = -1;
    while (c.p < c.pend && *c.p >= '0' && *c.p <= '9') {
        int digit = *c.p++ - '0';
        value = value < 0 ? digit : value * 10 + digit;
        if (value > PATTERN_MAX_REPEAT + 1)
            value = PATTERN_MAX_REPEAT + 1;
    }
    return value;
}

// Compiles a valid interval {lower,upper} applied to the last item X.
//   upper 0  goto over X
//   upper 1  set-counter->count lower; count-branch->after lower; X
//   upper>1  set-counter->loop count upper-1; set-counter->count lower;
//            count-branch->after lower; X; count-goto->count-branch upper-1
static PatternError compile_interval_code(Compiler &c, int lower, int upper) {
    uint32_t start = static_cast<uint32_t>(c.laststart);
    if (upper == 0) {
        if (PatternError e = insert_gap(c, start, 3))
            return e;
        return store_jump(c, start, op_goto, c.b);
    }
    uint32_t branch = upper == 1 ? start + 5 : start + 10;
    if (PatternError e = insert_gap(c, start, branch + 5 - start))
        return e;
    if (upper > 1) {
        uint32_t loop_close = c.b;
        if (PatternError e = reserve(c, 5))
            return e;
        c.b += 5;
        if (PatternError e = store_counted(c, loop_close, op_count_goto, branch, upper - 1))
            return e;
        if (PatternError e = store_counted(c, start, op_set_counter, loop_close + 3, upper - 1))
            return e;
    }
    if (PatternError e = store_counted(c, branch - 5, op_set_counter, branch + 3, lower))
        return e;
    return store_counted(c, branch, op_count_branch, c.b, lower);
}

// An interval opener was read (`brace` points at the `{`).  Returns
// PATTERN_SUCCESS with `*literal` set when the brace turns out to be an
// ordinary byte.
static PatternError compile_interval(Compiler &c, const unsigned char *brace, bool backslash_form, bool *literal) {
    *literal = false;
    c.p = brace + 1;
    if (c.p == c.pend) {
        if (backslash_form)
            return PATTERN_UNMATCHED_BRACE;
        *literal = true;
        return PATTERN_SUCCESS;
    }
    int lower = read_bound(c);
    int upper = lower;
    if (c.p < c.pend && *c.p == ',') {
        c.p++;
        upper = read_bound(c);
        if (upper < 0)
            upper = PATTERN_MAX_REPEAT;
    }
    bool valid = lower >= 0 && upper <= PATTERN_MAX_REPEAT && lower <= upper;
    if (backslash_form) {
        if (c.p == c.pend || *c.p != '\\')
            return PATTERN_UNMATCHED_BRACE;
        if (++c.p == c.pend)
            return PATTERN_PREMATURE_END;
        if (*c.p++ != '}' || !valid)
            return PATTERN_BAD_BRACE_CONTENT;
    } else {
        if (c.p == c.pend || *c.p != '}' || !valid) {
            c.p = brace + 1;
            *literal = true;
            return PATTERN_SUCCESS;
        }
        c.p++;
    }
    if (c.laststart < 0) {
        if (has(c, SYN_OPERATOR_NEEDS_OPERAND))
            return PATTERN_BAD_PRECEDING;
        if (!has(c, SYN_OPERATORS_ANYWHERE)) {
            c.p = brace + 1;
            *literal = true;
            return PATTERN_SUCCESS;
        }
        c.laststart = static_cast<int32_t>(c.b);   // applied to nothing
    }
    return compile_interval_code(c, lower, upper);
}

static PatternError open_group(Compiler &c) {
    if (c.stack_size == c.stack_alloc && !grow_items(c.stack, c.stack_alloc, GROUP_STACK_INITIAL))
        return PATTERN_NO_MEMORY;
    c.regnum++;
    GroupEntry &g = c.stack[c.stack_size++];
    g = {c.begalt, c.fixup_alt_jump, c.b, -1, c.regnum};
    if (c.regnum <= PATTERN_MAX_GROUP) {
        if (PatternError e = emit3(c, op_group_open, static_cast<unsigned char>(c.regnum), 0))
            return e;
        g.nested_operand = static_cast<int32_t>(c.b - 1);
    }
    c.fixup_alt_jump = -1;
    c.laststart = -1;
    c.begalt = c.b;
    return PATTERN_SUCCESS;
}

// Ends the current alternative of a group: the pending alternation jump
// lands past a dummy failure point.
static PatternError close_alternatives(Compiler &c) {
    if (c.fixup_alt_jump < 0)
        return PATTERN_SUCCESS;
    if (PatternError e = emit(c, op_push_dummy_branch))
        return e;
    PatternError e = store_jump(c, c.fixup_alt_jump, op_goto_past_alt, c.b);
    c.fixup_alt_jump = -1;
    return e;
}

// A close-group operator; `*literal` set when it is an ordinary byte.  An
// unmatched close is settled before the alternation is touched: ending the
// top-level alternation there would leave a filled jump that a later `|`
// (which inserts code in front of the current alternative) moves the
// target of.
static PatternError close_group(Compiler &c, bool *literal) {
    *literal = false;
    if (c.stack_size == 0) {
        if (!has(c, SYN_UNMATCHED_CLOSE_LITERAL))
            return PATTERN_UNMATCHED_CLOSE;
        *literal = true;
        return PATTERN_SUCCESS;
    }
    if (PatternError e = close_alternatives(c))
        return e;
    GroupEntry g = c.stack[--c.stack_size];
    c.begalt = g.begalt;
    c.fixup_alt_jump = g.fixup_alt_jump;
    c.laststart = static_cast<int32_t>(g.group_start);
    c.pending_exact = -1;
    if (g.number <= PATTERN_MAX_GROUP) {
        uint32_t nested = c.regnum - g.number;
        if (nested > PATTERN_MAX_GROUP - g.number)   // inner groups above 255 have no code
            nested = PATTERN_MAX_GROUP - g.number;
        c.buf->code[g.nested_operand] = static_cast<unsigned char>(nested);
        return emit3(c, op_group_close, static_cast<unsigned char>(g.number), static_cast<unsigned char>(nested));
    }
    return PATTERN_SUCCESS;
}

static PatternError alternation(Compiler &c) {
    if (PatternError e = insert_gap(c, c.begalt, 3))
        return e;
    if (PatternError e = store_jump(c, c.begalt, op_branch, int64_t{c.b} + 3))
        return e;
    if (c.fixup_alt_jump >= 0)
        if (PatternError e = store_jump(c, c.fixup_alt_jump, op_goto_past_alt, c.b))
            return e;
    if (PatternError e = reserve(c, 3))
        return e;
    c.fixup_alt_jump = static_cast<int32_t>(c.b);
    c.b += 3;
    c.laststart = -1;
    c.begalt = c.b;
    return PATTERN_SUCCESS;
}

static inline void set_bit(unsigned char *map, unsigned byte) {
    map[byte >> 3] = static_cast<unsigned char>(map[byte >> 3] | (1u << (byte & 7)));
}

// A range of raw pattern bytes, each folded.
static PatternError set_range(const Compiler &c, unsigned char *map, unsigned first, unsigned last) {
    if (last < first)
        return has(c, SYN_REJECT_EMPTY_RANGES) ? PATTERN_BAD_RANGE_END : PATTERN_SUCCESS;
    for (unsigned byte = first; byte <= last; byte++)
        set_bit(map, fold_byte(c, static_cast<unsigned char>(byte)));
    return PATTERN_SUCCESS;
}

// After `[:` (c.p just past the colon): a class name ended by `:]` is added
// and *added set; otherwise the scan backs up to just after `[:`, which
// become members.
static PatternError bracket_class(Compiler &c, unsigned char *map, bool *added) {
    *added = false;
    if (c.p == c.pend)
        return PATTERN_UNMATCHED_BRACKET;
    const unsigned char *name_start = c.p;
    char name[CLASS_NAME_MAX + 1];
    int len = 0;
    unsigned char byte;
    for (;;) {   // c.p < c.pend here: the loop ends at the pattern's last byte
        byte = fold_byte(c, *c.p++);
        if (byte == ':' || byte == ']' || c.p == c.pend || len == CLASS_NAME_MAX)
            break;
        name[len++] = static_cast<char>(byte);
    }
    name[len] = '\0';
    if (byte != ':' || c.p == c.pend || *c.p != ']') {
        c.p = name_start;
        set_bit(map, '[');
        set_bit(map, ':');
        return PATTERN_SUCCESS;
    }
    const ClassName *cls = nullptr;
    for (const ClassName &k : class_names)
        if (std::strcmp(k.name, name) == 0)
            cls = &k;
    if (cls == nullptr)
        return PATTERN_BAD_CLASS;
    if (++c.p == c.pend)   // past the `]`
        return PATTERN_UNMATCHED_BRACKET;
    bool both_cases = c.fold && (cls->member == is_upper || cls->member == is_lower);
    for (int b = 0; b < 256; b++)
        if (cls->member(b) || (both_cases && is_alpha(b)))
            set_bit(map, static_cast<unsigned>(b));
    *added = true;
    return PATTERN_SUCCESS;
}

// The end of a range, after its `-`: the next byte, or with escapes in
// brackets the byte a backslash gives (`[9-\|]` is 9 to |, as the DFA
// reads it).
static unsigned range_end(Compiler &c) {
    unsigned char end = *c.p++;
    if (end == '\\' && has(c, SYN_ESCAPE_IN_BRACKETS) && c.p < c.pend)
        end = *c.p++;
    return end;
}

// `[` was read: a bracket expression becomes op_set / op_not_set with a
// bitmap whose trailing zero bytes are dropped.
static PatternError compile_bracket(Compiler &c) {
    if (c.p == c.pend)
        return PATTERN_UNMATCHED_BRACKET;
    if (PatternError e = reserve(c, 34))
        return e;
    c.laststart = static_cast<int32_t>(c.b);
    unsigned char *code = c.buf->code;
    code[c.b] = op_set;
    if (*c.p == '^') {
        code[c.b] = op_not_set;
        c.p++;
    }
    unsigned char *map = code + c.b + 2;
    std::memset(map, 0, 32);
    if (code[c.b] == op_not_set && has(c, SYN_NEGATED_LIST_EXCLUDES_NEWLINE))
        set_bit(map, '\n');
    const unsigned char *first = c.p;   // a `]` here is a member
    bool after_class = false;
    for (;;) {
        if (c.p == c.pend)
            return PATTERN_UNMATCHED_BRACKET;
        const unsigned char *at = c.p;
        unsigned char byte = fold_byte(c, *c.p++);
        bool closes_next = c.p < c.pend && *c.p == ']';
        if (has(c, SYN_ESCAPE_IN_BRACKETS) && byte == '\\') {
            if (c.p == c.pend)
                return PATTERN_TRAILING_BACKSLASH;
            set_bit(map, fold_byte(c, *c.p++));
            after_class = false;
            continue;
        }
        if (byte == ']' && at != first)
            break;
        if (after_class && byte == '-' && !closes_next)
            return PATTERN_BAD_RANGE_END;
        after_class = false;
        if (byte == '-' && at != first && !closes_next) {   // range with the byte before
            if (c.p == c.pend)
                return PATTERN_BAD_RANGE_END;
            if (PatternError e = set_range(c, map, at[-1], range_end(c)))
                return e;
        } else if (c.p < c.pend && *c.p == '-' && !(c.p + 1 < c.pend && c.p[1] == ']')) {   // x-y
            c.p++;
            if (c.p == c.pend)
                return PATTERN_BAD_RANGE_END;
            if (PatternError e = set_range(c, map, *at, range_end(c)))
                return e;
        } else if (has(c, SYN_CLASS_NAMES) && byte == '[' && c.p < c.pend && *c.p == ':') {
            c.p++;
            if (PatternError e = bracket_class(c, map, &after_class))
                return e;
        } else {
            set_bit(map, byte);
        }
    }
    unsigned len = 32;
    while (len > 0 && map[len - 1] == 0)
        len--;
    code[c.b + 1] = static_cast<unsigned char>(len);
    c.b += 2 + len;
    return PATTERN_SUCCESS;
}

// A repetition operator: with no item before it, an error, an ordinary
// byte (`*literal` stays set) or an operator applied to nothing, by syntax.
static PatternError repeat_operator(Compiler &c, unsigned char op, bool *literal) {
    if (c.laststart < 0 && !has(c, SYN_OPERATORS_ANYWHERE))
        return has(c, SYN_OPERATOR_NEEDS_OPERAND) ? PATTERN_BAD_PRECEDING : PATTERN_SUCCESS;
    if (c.laststart < 0 && has(c, SYN_OPERATOR_NEEDS_OPERAND))
        return PATTERN_BAD_PRECEDING;
    *literal = false;
    return compile_repeat(c, op);
}

// A backref `\N` (N = 1..9): an ordinary digit while group N is still open.
static PatternError compile_backref(Compiler &c, unsigned n, bool *literal) {
    *literal = false;
    if (n > c.regnum)
        return PATTERN_BAD_BACKREF;
    for (uint32_t i = 0; i < c.stack_size; i++)
        if (c.stack[i].number == n) {
            *literal = true;
            return PATTERN_SUCCESS;
        }
    c.laststart = static_cast<int32_t>(c.b);
    if (PatternError e = reserve(c, 2))
        return e;
    c.buf->code[c.b++] = op_backref;
    c.buf->code[c.b++] = static_cast<unsigned char>(n);
    return PATTERN_SUCCESS;
}

static PatternOp word_operator(unsigned char byte) {
    switch (byte) {
    case 'w': return op_word_char;
    case 'W': return op_not_word_char;
    case '<': return op_word_start;
    case '>': return op_word_end;
    case 'b': return op_word_boundary;
    case 'B': return op_not_word_boundary;
    case '`': return op_text_start;
    case '\'': return op_text_end;
    default: return op_final;
    }
}

// A backslash outside brackets; the byte after it is read raw.
static PatternError compile_escape(Compiler &c) {
    if (c.p == c.pend)
        return PATTERN_TRAILING_BACKSLASH;
    unsigned char byte = *c.p++;
    bool literal = true;
    PatternError e = PATTERN_SUCCESS;
    switch (byte) {
    case '(':
        if (!has(c, SYN_PLAIN_PARENS)) {
            literal = false;
            e = open_group(c);
        }
        break;
    case ')':
        if (!has(c, SYN_PLAIN_PARENS))
            e = close_group(c, &literal);
        break;
    case '|':
        if (!has(c, SYN_PLAIN_BAR) && bar_is_operator(c)) {
            literal = false;
            e = alternation(c);
        }
        break;
    case '{':
        if (has(c, SYN_INTERVALS) && !has(c, SYN_PLAIN_BRACES) && c.pend - c.pattern != 2)
            e = compile_interval(c, c.p - 1, true, &literal);
        break;
    case '+':
    case '?':
        if (plus_question_escaped(c))
            e = repeat_operator(c, byte, &literal);
        break;
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        if (!has(c, SYN_NO_BACKREFS))
            e = compile_backref(c, byte - '0', &literal);
        break;
    default:
        if (PatternOp op = word_operator(byte); op != op_final && !has(c, SYN_NO_WORD_OPERATORS)) {
            literal = false;
            if (op == op_word_char || op == op_not_word_char)
                c.laststart = static_cast<int32_t>(c.b);
            e = emit(c, op);
        }
        break;
    }
    if (e || !literal)
        return e;
    return compile_literal(c, fold_byte(c, byte));
}

static PatternError compile_loop(Compiler &c) {
    while (c.p < c.pend) {
        const unsigned char *at = c.p;
        unsigned char byte = fold_byte(c, *c.p++);
        bool literal = true;
        PatternError e = PATTERN_SUCCESS;
        switch (byte) {
        case '^':
            if (caret_is_anchor(c, at)) {
                literal = false;
                e = emit(c, op_line_start);
            }
            break;
        case '$':
            if (dollar_is_anchor(c)) {
                literal = false;
                e = emit(c, op_line_end);
            }
            break;
        case '+':
        case '?':
            if (!plus_question_plain(c))
                break;
            [[fallthrough]];
        case '*':
            e = repeat_operator(c, byte, &literal);
            break;
        case '.':
            literal = false;
            c.laststart = static_cast<int32_t>(c.b);
            e = emit(c, op_any);
            break;
        case '[':
            literal = false;
            e = compile_bracket(c);
            break;
        case '(':
            if (has(c, SYN_PLAIN_PARENS)) {
                literal = false;
                e = open_group(c);
            }
            break;
        case ')':
            if (has(c, SYN_PLAIN_PARENS))
                e = close_group(c, &literal);
            break;
        case '|':
            if (has(c, SYN_PLAIN_BAR) && bar_is_operator(c)) {
                literal = false;
                e = alternation(c);
            }
            break;
        case '\n':
            if (has(c, SYN_NEWLINE_ALTERNATES) && bar_is_operator(c)) {
                literal = false;
                e = alternation(c);
            }
            break;
        case '{':
            if (has(c, SYN_INTERVALS) && has(c, SYN_PLAIN_BRACES))
                e = compile_interval(c, at, false, &literal);
            break;
        case '\\':
            literal = false;
            e = compile_escape(c);
            break;
        default:
            break;
        }
        if (e)
            return e;
        if (literal)
            if (PatternError le = compile_literal(c, byte))
                return le;
    }
    if (c.fixup_alt_jump >= 0)
        if (PatternError e = store_jump(c, c.fixup_alt_jump, op_goto_past_alt, c.b))
            return e;
    if (c.stack_size > 0)
        return PATTERN_UNMATCHED_OPEN;
    if (has(c, SYN_FIRST_MATCH_WINS))
        return emit(c, op_accept);
    return PATTERN_SUCCESS;
}

static SyntaxBits pattern_syntax = 0;

PatternError compile_pattern(const char *text, size_t length, SyntaxBits syntax, PatternBuffer *buffer) {
    Compiler c;
    c.buf = buffer;
    c.syntax = syntax;
    c.fold = buffer->fold_table;
    c.pattern = reinterpret_cast<const unsigned char *>(text);
    c.p = c.pattern;
    c.pend = c.pattern + length;
    buffer->syntax = syntax;
    buffer->fastmap_valid = 0;
    buffer->may_match_empty = 0;
    buffer->group_count = 0;
    buffer->code_length = 0;
    if (buffer->code == nullptr || buffer->code_capacity == 0) {
        std::free(buffer->code);
        buffer->code = static_cast<unsigned char *>(std::malloc(PATTERN_INITIAL_CODE));
        if (buffer->code == nullptr) {
            buffer->code_capacity = 0;
            return PATTERN_NO_MEMORY;
        }
        buffer->code_capacity = PATTERN_INITIAL_CODE;
    }
    PatternError e = compile_loop(c);
    buffer->code_length = c.b;
    buffer->group_count = c.regnum;
    return e;
}

SyntaxBits pattern_set_syntax(SyntaxBits word) {
    SyntaxBits previous = pattern_syntax;
    pattern_syntax = word;
    return previous;
}

const char *pattern_compile(const char *text, size_t length, PatternBuffer *buffer) {
    buffer->register_mode = 0;
    buffer->newline_anchor = 1;
    PatternError e = compile_pattern(text, length, pattern_syntax, buffer);
    return e ? pattern_error_text(e) : nullptr;
}

void pattern_free(PatternBuffer *buffer) {
    std::free(buffer->code);
    buffer->code = nullptr;
    buffer->code_capacity = 0;
    buffer->code_length = 0;
}

// ===========================================================================
// Fastmap
// ===========================================================================

namespace {

// Pending branch targets of the fastmap walk: room for 5, doubling, giving
// up past the failure limit.
struct TargetStack {
    TargetStack(const TargetStack &) = delete;
    TargetStack &operator=(const TargetStack &) = delete;
    TargetStack() = default;
    ~TargetStack() { std::free(items); }

    uint32_t *items = nullptr;
    uint32_t size = 0;
    uint32_t alloc = 0;

    bool push(uint32_t target) {
        if (size == alloc && (alloc > FAILURE_LIMIT_WORDS || !grow_items(items, alloc, 5)))
            return false;
        items[size++] = target;
        return true;
    }
};

}  // namespace

int pattern_fastmap(PatternBuffer *buffer) {
    unsigned char *fastmap = buffer->fastmap;
    const unsigned char *code = buffer->code;
    const uint32_t end = buffer->code_length;
    const bool dot_newline = (buffer->syntax & SYN_DOT_MATCHES_NEWLINE) != 0;
    std::memset(fastmap, 0, 256);
    buffer->may_match_empty = 0;
    buffer->fastmap_valid = 1;

    TargetStack pending;
    uint32_t p = 0;
    for (;;) {
        if (p >= end || code[p] == op_accept) {   // a path reached the end without a byte
            buffer->may_match_empty = 1;
            goto next_path;
        }
        switch (code[p]) {
        case op_literal:
            fastmap[code[p + 2]] = 1;
            goto next_path;
        case op_set:
        case op_not_set: {
            bool want = code[p] == op_set;
            for (unsigned b = 0; b < 256; b++)
                if (set_has(code + p, b) == want)
                    fastmap[b] = 1;
            goto next_path;
        }
        case op_word_char:
        case op_not_word_char: {
            bool want = code[p] == op_word_char;
            for (unsigned b = 0; b < 256; b++)
                if (word_char_table[b] == want)
                    fastmap[b] = 1;
            goto next_path;
        }
        case op_any:
            for (unsigned b = 0; b < 256; b++)
                if (b != '\n' || dot_newline)
                    fastmap[b] = 1;
            if (dot_newline && buffer->may_match_empty)
                return 0;   // the map will not be used
            goto next_path;
        case op_backref:
            buffer->may_match_empty = 1;
            return 0;
        case op_nothing: case op_line_start: case op_line_end: case op_text_start: case op_text_end:
        case op_word_start: case op_word_end: case op_word_boundary: case op_not_word_boundary:
        case op_push_dummy_branch:
            p++;
            continue;
        case op_group_open:
        case op_group_close:
            p += 3;
            continue;
        case op_set_counter:
            p += 5;
            continue;
        case op_goto: case op_goto_past_alt: case op_pop_branch_goto: case op_maybe_pop_goto:
        case op_dummy_branch_goto: case op_count_goto: {
            int offset = read_operand(code + p + 1);
            uint32_t target = static_cast<uint32_t>(int64_t{p} + 3 + offset);
            if (offset <= 0 && target < end && (code[target] == op_branch || code[target] == op_count_branch)) {
                // Back to a loop entry: the body was walked, go past the loop.
                uint32_t past = static_cast<uint32_t>(int64_t{target} + 3 + read_operand(code + target + 1));
                if (pending.size > 0 && pending.items[pending.size - 1] == past)
                    pending.size--;
                target = past;
            }
            p = target;
            continue;
        }
        case op_count_branch:
            if (read_operand(code + p + 3) > 0) {
                p += 5;
                continue;
            }
            [[fallthrough]];
        case op_branch:
        case op_branch_keep_position: {
            uint32_t target = static_cast<uint32_t>(int64_t{p} + 3 + read_operand(code + p + 1));
            if (target < end) {
                if (!pending.push(target))
                    return -2;
            } else {
                buffer->may_match_empty = 1;
            }
            p += code[p] == op_count_branch ? 5 : 3;
            continue;
        }
        default:   // not produced by the compiler
            goto next_path;
        }
    next_path:
        if (pending.size == 0)
            return 0;
        p = pending.items[--pending.size];
    }
}

}  // namespace doro
