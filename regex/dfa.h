// DFA pre-matcher: compiles engine regexp text (the text the pattern compiler
// takes) into a lazily built deterministic automaton and answers, in one
// pass without backtracking, whether a match exists anywhere in a subject.
// It cannot say where a match starts; when the accepting state involves a
// back reference the answer is only "a match is possible".
//
// Invariants: states (position sets with their previous-byte flags) are
// never dropped once made; at most `dfa_table_cap` transition tables exist
// at a time, and when the cap is reached every table is freed and rebuilt on
// demand.  A table's newline entry always leaves the inner loop (its target
// lives in `newline_transitions`) so that newlines, and the newline
// sentinel the scan stores at the end of the subject, need no bounds
// check.  Errors go through the error routine given to `dfa_build` and
// never return.
//
// Called by the regexp front end only.  The front end, for a record `rp`
// whose `use_dfa` is set, searching `string[start .. start + length)`:
//
//     char *end = string + start + length;
//     char saved = *end;                       // the scan stores '\n' there
//     int backref = 0;
//     int previous = start > 0 ? (unsigned char) string[start - 1] : DFA_TEXT_START;
//     char *hit = dfa_scan_after(&rp->automaton, string + start, end, previous, &backref);
//     *end = saved;
//     if (hit == nullptr) return -1;           // no match: the search ends here
//     if (need_positions || backref) ...       // run the backtracking search
//     else return 1;                           // the DFA decided alone
//
// and calls dfa_select_syntax beside pattern_set_syntax, dfa_build beside
// pattern_compile (never for a case-folded regexp), dfa_release in
// regexp_free.
//
// Tested by tests/unit/dfa_test.cc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/syntax.h"

namespace doro {

// At most this many transition tables exist per automaton.  A table is 256
// state numbers (1 KiB), so the tables of one regexp never take more than
// 1 MiB however many states a subject visits.
constexpr int DFA_MAX_TABLES = 1024;

// The token array never grows beyond this many entries (about two per byte
// of pattern text, so an alternation of 100,000 words still fits): every
// token gets its own follow set, and intervals expand into copies of their
// operand, so a count such as a{99999999} would otherwise eat all memory
// before failing.  Going past it is reported as "Memory exhausted".
constexpr int DFA_MAX_TOKENS = 1 << 22;

// Groups nest at most this deep.  The parser recurses once per level (a few
// hundred bytes of C stack each), and a deeper nest would overflow the stack
// instead of failing; going past it is reported as "Memory exhausted".
constexpr int DFA_MAX_NESTING = 2000;

// `previous` argument of dfa_scan_after: the scan starts at the start of the
// text (a line start, after a non-word byte).
constexpr int DFA_TEXT_START = -1;

#ifdef DORO_TEST_BUILD
// Test builds may shrink the table cap (to a handful) so that every scan
// exercises the flush path.  Read when a table is about to be built.
extern int dfa_table_cap;
// Test builds may turn off the required-string check in front of the scan
// (answers must not change).  Read by every scan.
extern bool dfa_must_disabled;
#else
constexpr int dfa_table_cap = DFA_MAX_TABLES;
constexpr bool dfa_must_disabled = false;
#endif

// Required strings longer than this are cut to a part of themselves: any
// part of a required string is required, and the analysis keeps several
// strings per subexpression, so an alternation of long words would
// otherwise cost time in the square of the pattern size.
constexpr int DFA_MUST_MAX = 64;

// What a pattern holds, as the lexer read it (bits of `Dfa::uses`).  The
// front end lets the span automaton answer only for patterns on which the
// two engines agree byte for byte.
constexpr unsigned DFA_USES_BACKREF = 1;       // \1 - \9
constexpr unsigned DFA_USES_WORD_CONTEXT = 2;  // \< \> \b \B
constexpr unsigned DFA_USES_LINE_ANCHOR = 4;   // ^ $ backquote \'
constexpr unsigned DFA_USES_INTERVAL = 8;      // {m,n} in either form

// At most this many strings form a list one of which every match contains
// (timeout|refused|denied|reset|limited): each costs two compares per
// position in the search for them.
constexpr int DFA_MUST_SET_MAX = 8;

// Strings one of which every match contains; each is looked for by two of
// its bytes first (at offsets[k][0] < offsets[k][1]).
struct DfaMustSet {
    int count;  // 0: none
    bool exact;  // the strings are every match, and an occurrence is a match
    char *texts[DFA_MUST_SET_MAX];
    int lengths[DFA_MUST_SET_MAX];
    unsigned char offsets[DFA_MUST_SET_MAX][2];
    int reach;     // the largest second offset
    int shortest;  // the shortest length
};

// A set of bytes: bit b % 32 of word b / 32 for byte b.
struct DfaCharSet {
    uint32_t bits[8];
};

inline bool dfa_set_has(const DfaCharSet &cs, int b) { return (cs.bits[b >> 5] >> (b & 31)) & 1; }

// A token index of the postfix pattern and the contexts in which it may be
// used (an 8-bit constraint, 0xFF for none).
struct DfaPosition {
    unsigned index;
    unsigned char constraint;
};

// Positions in decreasing order of index (then increasing constraint).  An
// index appears once, except with constraints whose union is no single
// constraint (a line constraint beside a word constraint).
struct DfaPositionSet {
    DfaPosition *elems;
    int count;
    int capacity;
};

struct DfaState {
    int hash;                         // XOR over positions of (index + constraint)
    DfaPositionSet positions;
    unsigned char after_newline;      // entered through a newline
    unsigned char after_letter;       // entered through a word byte
    unsigned char has_backref;        // one of its positions is a back reference
    unsigned char accept_constraint;  // 0: never accepting; 0xFF with a back reference
};

// The automaton of one regexp.  Cleared by dfa_build; owns everything it
// points to until dfa_release.
// Reports a DFA error with exactly `message` ("Unbalanced [", "Memory
// exhausted", ...) and ends the run; must not return.
using DfaError = void (*)(const char *message);

struct Dfa {
    DfaError error;  // the routine given to dfa_build
    DfaCharSet *char_sets;
    int char_set_count;
    int char_set_capacity;
    int *tokens;  // the pattern in postfix form
    int token_count;
    int token_capacity;
    int depth;  // largest evaluation-stack depth of `tokens`
    int leaf_count;
    DfaState *states;
    int state_count;
    int state_capacity;
    DfaPositionSet *follows;  // one per token
    int table_slots;          // state slots in the per-state arrays below; 0 until the first scan
    int table_count;          // transition tables currently built: rows 0 .. table_count - 1
    int *rows;                // row_capacity tables of 256 entries each, one block
    int row_capacity;
    int *row_state;           // per row: the state it is the table of
    int *state_row;           // per state: its row, -1 while it has none
    bool *state_fast;         // per state: the scan runs through it without a test
    int *success;              // context bits (4 newline, 2 word, 1 other) of a next byte that accepts
    int *newline_transitions;  // the state reached on a newline

    // Beyond the classic record: the state index and the start states used
    // when a scan begins after a byte of the subject.
    int *state_hash_heads;  // bucket heads (state numbers, -1 empty); size state_capacity
    int *state_hash_next;   // chain links, one per state
    int start_after_other;  // -1 until first needed
    int start_after_word;
    long flush_count;  // times the tables were dropped at the cap (read by tests)

    // A byte string that every match contains (the longest one the postfix
    // form shows), or none (must_len 0).  A subject without it is rejected
    // with memchr or memmem before the automaton runs.
    char *must;
    int must_len;
    int must_key;      // rarest_byte of must
    bool must_prefix;  // every match starts with must (no anchors, word operators, back references)
    // Or, when no one string is as good, a list (must_len is then 0).
    DfaMustSet must_set;

    unsigned uses;  // DFA_USES_* bits

    // A span automaton (dfa_build_anchored) looks for matches that begin
    // where its scan begins: state 0 is not added to every target, and a
    // byte no position takes leads to the dead state, which never leaves
    // itself and never gets a table.
    bool anchored;
    int dead_state;           // -1 in a searching automaton
    bool first_table[256];    // the bytes a non-empty match can begin with
    int first_only;           // the only one of them, or -1
    bool may_be_empty;        // state 0 accepts in some context
    int max_length;           // the most bytes a match can take; -1: no bound
    bool leading_run;         // every match begins with a run of first_table bytes (X+Y)
};

// Sets the syntax word used by later dfa_build calls (the same word as the
// pattern compiler's).
void dfa_select_syntax(SyntaxBits word);

// Clears `dfa` and compiles `length` bytes of engine text into it, making
// state 0; tables come with the first scan.  Syntax errors and lack of
// memory, then and in later scans, are reported through `error`.  The
// record must not own anything (fresh, zeroed or released).  False, with
// the record released, when the pattern is too big for an automaton (its
// analysis would take too long); the matcher alone must then answer.
bool dfa_build(const char *text, int length, Dfa *dfa, DfaError error);

// As dfa_build, for an anchored automaton to be scanned by dfa_longest (no
// required string).
bool dfa_build_anchored(const char *text, int length, Dfa *dfa, DfaError error);

// Scans [begin, end) from the start of the text (returning nullptr at once
// when [begin, end) lacks the required string): stores a newline sentinel at
// *end (the caller restores that byte) and returns the position just past
// the end of the earliest-ending match, or nullptr when there is none.  A
// newline inside the subject also gives line context to the anchors.
// *backref is set to 1 when the answer depends on a back reference (only a
// "maybe"), else 0.  Builds states and tables as needed; can end the run
// through the error routine only for lack of memory.
[[nodiscard]] char *dfa_scan(Dfa *dfa, char *begin, char *end, int *backref);

// As dfa_scan, for a search that begins inside a string: `previous` is the
// byte before `begin` (0-255), or DFA_TEXT_START.  A previous byte gives word
// context to \< \> \b \B (letters and digits are word bytes) but never a
// line start, even when it is a newline: the backtracking search anchors ^
// only at offset 0 of the string, and so this agrees with it.
[[nodiscard]] char *dfa_scan_after(Dfa *dfa, char *begin, char *end, int previous, int *backref);

// Is there a match in [begin, end)?  As dfa_scan_after != nullptr (the
// same arguments, the same sentinel), but a pattern that is a list of
// fixed texts is answered by looking for them.
[[nodiscard]] bool dfa_exists(Dfa *dfa, char *begin, char *end, int previous, int *backref);

// For an anchored automaton: the end of the longest match that begins at
// `begin` and ends no later than `end`, or nullptr.  `previous` is as for
// dfa_scan_after (the byte before `begin`, or DFA_TEXT_START).  Stores the
// newline sentinel at *end (the caller restores that byte); a newline
// inside gives line context as in dfa_scan.
[[nodiscard]] char *dfa_longest(Dfa *dfa, char *begin, char *end, int previous);

// Is the pattern one byte or byte set, alone or under + (`[0-9]+`, `,`,
// `[ .;]+`)?  Then its members go into *members and *repeats tells
// whether + applies: every match is one member, or a run of them.
bool dfa_single_set(const Dfa *dfa, DfaCharSet *members, bool *repeats);

// The offset of the byte of `text` (`length` >= 1 bytes) that a search
// should look for with memchr: one of the bytes rarest in ordinary text.
int rarest_byte(const char *text, size_t length);

// The first occurrence of `needle` (`length` >= 1 bytes, `key` its
// rarest_byte) in the `size` bytes at `hay`, or nullptr.
const char *find_text(const char *hay, size_t size, const char *needle, size_t length, size_t key);

// The first position in the `size` bytes at `hay` where one of the strings
// of `set` begins, or nullptr.
const char *find_any(const DfaMustSet &set, const char *hay, size_t size);

// Frees everything `dfa` owns and leaves it cleared.  Safe on a cleared
// record and on one whose dfa_build ended in an error.
void dfa_release(Dfa *dfa);

}  // namespace doro
