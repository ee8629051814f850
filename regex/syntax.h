// Regexp dialects: the syntax-bit word shared by the pattern compiler and
// the DFA, the three words the interpreter chooses from, and the
// case-folding table.
//
// The engines (pattern compiler, backtracking matcher, DFA) know nothing of
// Node; the front end owns them.
#pragma once

#include <array>
#include <cstdint>

namespace doro {

using SyntaxBits = uint32_t;

// The bits of a syntax word (values are fixed: they are what the dialect
// tables below are written in).
constexpr SyntaxBits SYN_ESCAPE_IN_BRACKETS = 0x1;
constexpr SyntaxBits SYN_ESCAPED_PLUS_QUESTION = 0x2;
constexpr SyntaxBits SYN_CLASS_NAMES = 0x4;
constexpr SyntaxBits SYN_ANCHORS_ANYWHERE = 0x8;
constexpr SyntaxBits SYN_OPERATORS_ANYWHERE = 0x10;
constexpr SyntaxBits SYN_OPERATOR_NEEDS_OPERAND = 0x20;
constexpr SyntaxBits SYN_DOT_MATCHES_NEWLINE = 0x40;
constexpr SyntaxBits SYN_DOT_NOT_NUL = 0x80;
constexpr SyntaxBits SYN_NEGATED_LIST_EXCLUDES_NEWLINE = 0x100;
constexpr SyntaxBits SYN_INTERVALS = 0x200;
constexpr SyntaxBits SYN_LIMITED_OPERATORS = 0x400;
constexpr SyntaxBits SYN_NEWLINE_ALTERNATES = 0x800;
constexpr SyntaxBits SYN_PLAIN_BRACES = 0x1000;
constexpr SyntaxBits SYN_PLAIN_PARENS = 0x2000;
constexpr SyntaxBits SYN_NO_BACKREFS = 0x4000;
constexpr SyntaxBits SYN_PLAIN_BAR = 0x8000;
constexpr SyntaxBits SYN_REJECT_EMPTY_RANGES = 0x10000;
constexpr SyntaxBits SYN_UNMATCHED_CLOSE_LITERAL = 0x20000;
constexpr SyntaxBits SYN_FIRST_MATCH_WINS = 0x40000;
constexpr SyntaxBits SYN_NO_WORD_OPERATORS = 0x80000;

// Bits every AWK dialect has.
constexpr SyntaxBits SYNTAX_COMMON =
    SYN_ESCAPE_IN_BRACKETS | SYN_ANCHORS_ANYWHERE | SYN_DOT_MATCHES_NEWLINE | SYN_PLAIN_PARENS |
    SYN_PLAIN_BAR | SYN_REJECT_EMPTY_RANGES | SYN_UNMATCHED_CLOSE_LITERAL;

// The three dialects; --re-interval adds SYN_INTERVALS to the first two.
constexpr SyntaxBits SYNTAX_DEFAULT = SYNTAX_COMMON | SYN_CLASS_NAMES | SYN_PLAIN_BRACES;
constexpr SyntaxBits SYNTAX_TRADITIONAL =
    SYNTAX_COMMON | SYN_DOT_NOT_NUL | SYN_NO_BACKREFS | SYN_NO_WORD_OPERATORS;
constexpr SyntaxBits SYNTAX_POSIX = SYNTAX_COMMON | SYN_CLASS_NAMES | SYN_OPERATORS_ANYWHERE |
                                    SYN_DOT_NOT_NUL | SYN_INTERVALS | SYN_PLAIN_BRACES |
                                    SYN_NO_WORD_OPERATORS;

// An ASCII letter, A-Z or a-z (bytes 0-255).
constexpr bool is_ascii_letter(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
static_assert(is_ascii_letter('A') && is_ascii_letter('z') && !is_ascii_letter('@') && !is_ascii_letter('[') &&
              !is_ascii_letter('`') && !is_ascii_letter('{') && !is_ascii_letter(0xC1));

constexpr std::array<unsigned char, 256> make_case_fold_table() {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; b++) {
        bool upper = (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7);
        t[b] = static_cast<unsigned char>(upper ? b + 0x20 : b);
    }
    return t;
}

// 256-byte translation: A-Z and the Latin-1 capitals 0xC0-0xD6, 0xD8-0xDE
// map 0x20 higher; every other byte maps to itself.  Shared by IGNORECASE
// comparisons and case-folded matching (`case_fold_table.data()` where a
// table pointer is wanted).
inline constexpr std::array<unsigned char, 256> case_fold_table = make_case_fold_table();

}  // namespace doro
