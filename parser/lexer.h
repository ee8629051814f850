// Program text to tokens: the supply of program text (command-line texts
// and program files, in command-line order, files found along AWKPATH), the
// character reader with one character of push-back, the keyword table, the
// lexer `yylex` that the grammar calls for each token, and the display of
// syntax errors with the offending source line and a caret.
//
// Invariants:
// - The scanning window [scan_base, scan_end) is the current stretch of
//   program text; scan_pos is the next unread character.  `unread_char`
//   never steps below scan_base, so a read and an unread always pair up.
// - Every command-line text that does not end in a newline is followed by
//   exactly one appended newline; program files run into each other as
//   they are.
// - A token's text lives in the token buffer (tokstart .. tok_next) until
//   the next token is scanned.
//
// The driver fills `srcfiles` and calls `tokexpand` once and then
// `parse_program` (parser/awk.y), which pulls tokens with `yylex`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "values/node.h"

namespace doro {

// ===========================================================================
// Program sources, in command-line order
// ===========================================================================
constexpr int SOURCE_TEXT = 1;  // `val` is program text
constexpr int SOURCE_PATH = 2;  // `val` names a program file
struct SourceEntry {
    int stype;
    char *val;
};
extern SourceEntry *srcfiles;
extern int srcfiles_last;  // index of the last entry; -1 when none

// Where the current token began in the program text.
extern char *token_begin;

// The carry area in front of a program file's buffer: error display can
// show the last this many characters of the line that spans a refill.
constexpr size_t CARRY_SIZE = 128;
// Candidate paths of the AWKPATH search are built in an area of this size;
// longer candidates are skipped.
constexpr size_t SEARCH_PATH_AREA = 16384;

// Lexer state the grammar sets.
extern bool regexp_wanted;     // the parser accepted a `/` opening a regexp
extern bool divide_assign_ok;  // `/=` is divide-assign rather than `/`

// ===========================================================================
// Keyword table: 45 rows sorted by name (byte order), searched by binary
// search.  ORDER BUILTIN (builtins/builtin.h).
// ===========================================================================
constexpr uint16_t ARG_COUNTS = 0x00ff;    // bit n: a call with n arguments is allowed; 0: any
constexpr uint16_t KW_NOT_OLD = 0x0100;    // not in old awk
constexpr uint16_t KW_NOT_POSIX = 0x0200;  // not in POSIX
constexpr uint16_t KW_EXTENSION = 0x0400;  // an extension of doro
constexpr uint16_t KW_BELL_LABS = 0x0800;  // a Bell Labs extension

struct KeywordRow {
    const char *name;
    uint32_t node_type;       // token value of keywords
    int token;                // token code
    uint16_t flags;           // ARG_COUNTS and KW_ bits
    BuiltinRoutine routine;   // built-ins only
};
constexpr int KEYWORD_COUNT = 45;
extern const std::array<KeywordRow, KEYWORD_COUNT> keyword_table;

// Row of `name` in keyword_table, or -1.
int keyword_lookup(const char *name);

// ===========================================================================
// Reader and lexer
// ===========================================================================
// Puts the reader before the first source with an empty window and the
// lexer in its starting state; `parse_program` calls it first.
void start_program_text();
// Start of the next stretch of program text, or none when every source is
// used up.  Fatal when a program file cannot be opened or read.
char *get_src_buf();
// The next character as an unsigned byte value, or -1 at end of input.
int read_prog_char();
// Undoes exactly one `read_prog_char` (nothing after end of input).
void unread_char();
// Skips white space, newlines and comments; unreads the first other character.
void skip_newlines();
// Doubles the token buffer; returns the new write position.
char *tokexpand();
// An open descriptor for program file `name` (searched along AWKPATH), or
// a negative value.
int find_program_file(const char *name);

// Shows the current source line with a caret under the current token and
// the message; counts one error.
void report_syntax_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Parses every source into the rule lists and function definitions: 0 when
// the program was accepted, 1 when error recovery gave up, 2 on parser
// stack overflow.  Counted errors also raise `error_count`.
int parse_program();

}  // namespace doro
