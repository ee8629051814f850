// Pattern compiler: turns engine regexp text into the byte-code program of a
// PatternBuffer, and computes the fastmap of bytes that can begin a match.
//
// Exports: the instruction set (the opcode list below), PatternBuffer,
// pattern_set_syntax, pattern_compile / compile_pattern and their error codes,
// pattern_fastmap, pattern_free, the word-character table.  The backtracking
// matcher (regex/match.h) executes the programs; the front end owns the
// buffers.  Knows nothing of Node.
//
// Invariants: a program is a sequence of instructions, one opcode byte and
// its operands; jump offsets are signed 16-bit little-endian numbers counted
// from the address just after the offset field; a program is at most
// PATTERN_MAX_CODE bytes.  The matcher rewrites programs in place (loop
// jumps settle into their final form, counters count), so one buffer must
// not serve two matches at once.
//
// Tested by tests/unit/match_test.cc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "regex/syntax.h"

namespace doro {

// Code space starts small (most AWK regexps are a few literal bytes) and
// doubles; jumps are 16-bit, so a program may not pass 64 KiB.
constexpr uint32_t PATTERN_INITIAL_CODE = 32;
constexpr uint32_t PATTERN_MAX_CODE = 65536;

// Largest bound of an interval, and what a missing upper bound means.
constexpr int PATTERN_MAX_REPEAT = 32767;

// Groups above this number are counted but get no instructions (group
// numbers are one-byte operands).
constexpr uint32_t PATTERN_MAX_GROUP = 255;

// The failure stack of the matcher gives up (result -2) once it would grow
// past failure_limit * FAILURE_WORDS_FACTOR words; the fastmap's branch stack
// uses the same limit.
constexpr uint32_t failure_limit = 20000;
constexpr uint32_t FAILURE_WORDS_FACTOR = 19;
constexpr uint32_t FAILURE_LIMIT_WORDS = failure_limit * FAILURE_WORDS_FACTOR;

// The instruction set, in opcode order (the value is the opcode byte):
// name, total size in bytes (0: variable), meaning.  ORDER OP: the numbers
// are part of the program format.
#define DORO_PATTERN_OPS(X)                                                                    \
    X(op_nothing, 1)                /* no action */                                            \
    X(op_accept, 1)                 /* the match succeeds here */                              \
    X(op_literal, 0)                /* count (1..255), bytes: the next bytes (folded) equal */ \
    X(op_any, 1)                    /* any byte but newline/NUL as the dot bits say */         \
    X(op_set, 0)                    /* map length L (0..32), L bitmap bytes: a member */       \
    X(op_not_set, 0)                /* as op_set: not a member */                              \
    X(op_group_open, 3)             /* group number, nested-group count: record start */      \
    X(op_group_close, 3)            /* group number, nested-group count: record end */        \
    X(op_backref, 2)                /* group number: the text the group last matched */       \
    X(op_line_start, 1)             /* start of subject (or after newline, newline_anchor) */ \
    X(op_line_end, 1)               /* end of subject (or before newline, newline_anchor) */  \
    X(op_text_start, 1)             /* start of subject */                                     \
    X(op_text_end, 1)               /* end of subject */                                       \
    X(op_goto, 3)                   /* offset: jump */                                         \
    X(op_goto_past_alt, 3)          /* offset: from the end of an alternative past the rest */ \
    X(op_branch, 3)                 /* offset: push a failure point at the target */           \
    X(op_branch_keep_position, 3)   /* offset: as op_branch, resuming where the match is */    \
    X(op_pop_branch_goto, 3)        /* offset: drop the newest failure point and jump */      \
    X(op_maybe_pop_goto, 3)         /* offset: greedy loop close; settles into one of two */  \
    X(op_dummy_branch_goto, 3)      /* offset: push a never-resumed failure point, jump */    \
    X(op_push_dummy_branch, 1)      /* push a never-resumed failure point */                   \
    X(op_count_branch, 5)           /* offset, count: count down, then act as op_branch */    \
    X(op_count_goto, 5)             /* offset, count: jump while counting down */             \
    X(op_set_counter, 5)            /* offset, value: store value in the counter at target */ \
    X(op_word_char, 1)              /* a word character */                                     \
    X(op_not_word_char, 1)          /* a byte that is not a word character */                  \
    X(op_word_start, 1)             /* at the start of a word */                               \
    X(op_word_end, 1)               /* at the end of a word */                                 \
    X(op_word_boundary, 1)          /* at a word boundary */                                   \
    X(op_not_word_boundary, 1)      /* not at a word boundary */

#define DORO_PATTERN_OP_ENUM(name, size) name,
enum PatternOp : uint8_t { DORO_PATTERN_OPS(DORO_PATTERN_OP_ENUM) op_final };
#undef DORO_PATTERN_OP_ENUM
static_assert(op_literal == 2 && op_group_open == 6 && op_goto == 13 && op_count_branch == 21 &&
              op_not_word_boundary == 29);

#define DORO_PATTERN_OP_SIZE(name, size) size,
inline constexpr unsigned char pattern_op_sizes[] = {DORO_PATTERN_OPS(DORO_PATTERN_OP_SIZE)};
#undef DORO_PATTERN_OP_SIZE

// Length of the instruction at `p` (literals and sets carry their length).
inline uint32_t pattern_op_length(const unsigned char *p) {
    unsigned size = pattern_op_sizes[*p];
    return size ? size : 2u + p[1];
}

// Name of an opcode ("op_branch"), or "?" for a byte that is none.
const char *pattern_op_name(unsigned op);

// The compiled form of one regexp.  The owner zeroes it before the first
// compile and supplies `fastmap` (256 bytes) and `fold_table` if wanted.
struct PatternBuffer {
    unsigned char *code;                // the program (malloc'ed; pattern_free releases it)
    uint32_t code_capacity;             // bytes allocated for code
    uint32_t code_length;               // bytes of code in use
    SyntaxBits syntax;                  // the word the program was compiled with
    unsigned char *fastmap;             // 256 bytes or none: fastmap[b] when a match can begin with b
    const unsigned char *fold_table;    // 256 bytes or none: applied to pattern and subject bytes
    uint32_t group_count;               // parenthesised groups
    unsigned may_match_empty : 1;       // the fastmap cannot reject a start position
    unsigned register_mode : 1;         // 1: the matcher allocated the register arrays
    unsigned fastmap_valid : 1;
    unsigned newline_anchor : 1;        // ^ and $ also match after/before an embedded newline
};

// Compiler results (ORDER ERR: indexes of the message table in pattern.cc).
enum PatternError : int {
    PATTERN_SUCCESS = 0,
    PATTERN_NO_MATCH = 1,               // never produced
    PATTERN_BAD_PATTERN = 2,            // never produced
    PATTERN_BAD_COLLATION = 3,          // never produced
    PATTERN_BAD_CLASS = 4,
    PATTERN_TRAILING_BACKSLASH = 5,
    PATTERN_BAD_BACKREF = 6,
    PATTERN_UNMATCHED_BRACKET = 7,
    PATTERN_UNMATCHED_OPEN = 8,
    PATTERN_UNMATCHED_BRACE = 9,
    PATTERN_BAD_BRACE_CONTENT = 10,
    PATTERN_BAD_RANGE_END = 11,
    PATTERN_NO_MEMORY = 12,
    PATTERN_BAD_PRECEDING = 13,
    PATTERN_PREMATURE_END = 14,
    PATTERN_TOO_BIG = 15,
    PATTERN_UNMATCHED_CLOSE = 16,
};

// The message of a compiler result ("Unmatched [ or [^").
const char *pattern_error_text(PatternError code);

// A byte is a word character when it is an ASCII letter or digit or `_`.
constexpr std::array<bool, 256> make_word_char_table() {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; b++)
        t[b] = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
    return t;
}
inline constexpr std::array<bool, 256> word_char_table = make_word_char_table();

// A jump or count operand: signed 16-bit little-endian.
inline int read_operand(const unsigned char *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline void write_operand(unsigned char *p, int value) {
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// Is `byte` a member of the op_set / op_not_set instruction at `set`?
inline bool set_has(const unsigned char *set, unsigned byte) {
    return byte < 8u * set[1] && ((set[2 + (byte >> 3)] >> (byte & 7)) & 1) != 0;
}

// Replaces the module-level syntax word used by pattern_compile; returns the
// previous word.
SyntaxBits pattern_set_syntax(SyntaxBits word);

// Compiles `length` bytes of `text` with the module-level syntax word.
// Clears register_mode and sets newline_anchor first.  Returns none on
// success, else the error message (the partly built code stays in buffer).
[[nodiscard]] const char *pattern_compile(const char *text, size_t length, PatternBuffer *buffer);

// The compiler itself, with an explicit syntax word: returns the error code.
// Resets fastmap_valid, may_match_empty and group_count, reuses the code
// space already in `buffer` (else allocates PATTERN_INITIAL_CODE bytes) and
// sets code_length.
[[nodiscard]] PatternError compile_pattern(const char *text, size_t length, SyntaxBits syntax,
                                           PatternBuffer *buffer);

// Fills buffer->fastmap (which must exist) and may_match_empty, sets
// fastmap_valid.  Returns 0, or -2 when its branch stack would pass the
// failure limit or memory ran out.
[[nodiscard]] int pattern_fastmap(PatternBuffer *buffer);

// Releases the code space (not the fastmap, which the owner supplied) and
// leaves the buffer with no code.
void pattern_free(PatternBuffer *buffer);

}  // namespace doro
