// The regexp front end: the dialect of the run, AWK regexp text converted
// for the engines, compiled regexps, dynamic regexps kept current, and the
// one search operation the interpreter uses (the DFA as a rejecting filter
// in front of the backtracking search).
//
// Callers: regexp literals (the parser), `~` `!~` and bare patterns, match,
// split and regexp FS, regexp RS and paragraph mode, sub/gsub/gensub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "regex/dfa.h"
#include "regex/match.h"
#include "regex/pattern.h"
#include "regex/syntax.h"
#include "values/node.h"

namespace doro {

// One compiled regexp, owned by whoever made it.
struct CompiledRegexp {
    PatternBuffer pat;         // fastmap always present; fold table when folding
    MatchRegisters registers;  // filled by the last successful backtracking search
    Dfa automaton;             // meaningful only when use_dfa is set
    int use_dfa;
    int anchor_bytes;  // the AWK text holds a ^ or $ byte
    char *literal;     // the engine text when it is a plain byte string, not folded; else null
    size_t literal_len;
    size_t literal_key;  // rarest_byte of literal

    // A pattern of one byte or byte set, alone or under + (`[0-9]+`), as
    // the DFA reads it, unfolded: its whole-match search is a scan for the
    // first member and the run after it, with no automaton.
    unsigned char *run_class;  // 256 entries, nonzero for a member; null for other patterns
    int run_member;            // the lowest member
    bool run_single;           // run_member is the only member (memchr finds it)
    bool run_repeats;          // under +: a match is the longest run of members

    // Whole-match spans from the DFA (see regexp_search_whole): the engine
    // text, kept for the anchored automaton, which is built at first need.
    char *text;
    size_t text_len;
    int span_state;  // SPAN_* below
    Dfa span;        // meaningful in state SPAN_BUILT
};

// span_state: the automaton answers whole-match searches of this regexp
// (built or not yet), or never (no DFA, or a pattern on which the engines
// differ: back references, word operators, intervals).
constexpr int SPAN_NEVER = 0;
constexpr int SPAN_UNBUILT = 1;
constexpr int SPAN_BUILT = 2;

#ifdef DORO_TEST_BUILD
// Whole-match searches the DFA answered (read by tests).
extern long regexp_dfa_spans;
#endif

// Chooses the dialect from opt_posix, opt_traditional and opt_intervals and
// hands it to both engines.  Regexps compiled earlier keep their syntax.
void regexp_select_syntax();

// Compiles AWK regexp text (`length` bytes followed by a NUL); `fold`
// compiles with case folding; `build_dfa` nonzero asks for a DFA (never built
// when folding).  Ends the run on a compile error.
CompiledRegexp *make_regexp(const char *text, size_t length, int fold, int build_dfa);

// Searches `string` for a match beginning at start .. start + length and
// ending no later than start + length; bytes before `start` are context.
// Returns -1 (no match), the offset of the leftmost match (registers
// filled), 1 when the DFA alone decided that a match exists (registers
// untouched; only when `need_positions` is 0), or -2 when the backtracking
// search gave up (registers must not be read).  string[start + length]
// must be writable; it is restored before returning.
[[nodiscard]] int regexp_search(CompiledRegexp *rp, char *string, size_t start, size_t length, int need_positions);

// regexp_search from offset 0 asking only whether a match exists (`~`,
// regexp patterns): the DFA answers without the general search's steps
// when it can.  The same results as regexp_search(rp, string, 0, length,
// need_positions).
[[nodiscard]] int regexp_test(CompiledRegexp *rp, char *string, size_t length, int need_positions);

// The whole-match search of a regexp with a run class (rp->run_class set;
// start + length <= INT32_MAX): the first member from `start`, and under
// + every member after it; -1 or the start offset with the end in *end.
// The byte at string[start + length] holds a member while the first one is
// looked for, so that loop tests nothing else.
inline int regexp_search_run(const CompiledRegexp *rp, char *string, size_t start, size_t length, size_t *end) {
    const unsigned char *cls = rp->run_class;
    unsigned char *p = reinterpret_cast<unsigned char *>(string + start);
    unsigned char *stop = p + length;
    if (rp->run_single) {
        p = static_cast<unsigned char *>(std::memchr(p, rp->run_member, length));
        if (p == nullptr) return -1;
    } else {
        unsigned char saved = *stop;
        *stop = static_cast<unsigned char>(rp->run_member);
        while (!cls[*p]) p++;
        *stop = saved;
        if (p == stop) return -1;
    }
    unsigned char *q = p + 1;
    if (rp->run_repeats)
        while (q < stop && cls[*q]) q++;
    *end = static_cast<size_t>(reinterpret_cast<char *>(q) - string);
    return static_cast<int>(reinterpret_cast<char *>(p) - string);
}

// regexp_search with positions for callers that need only the whole match
// (sub, gsub, match, split and the separators): -1, -2, or the match's
// start offset with its end offset in *end.  The registers are not always
// filled.  The DFA gives the span when the pattern and subject reach none
// of the places where it differs from the backtracking matcher; then the
// search never gives up.
[[nodiscard]] int regexp_search_whole_general(CompiledRegexp *rp, char *string, size_t start, size_t length,
                                              size_t *end);
[[nodiscard]] inline int regexp_search_whole(CompiledRegexp *rp, char *string, size_t start, size_t length,
                                             size_t *end) {
    if (rp->literal_len == 1 && start + length <= INT32_MAX) {  // gsub(/a/, ...): one memchr per match
        const void *hit = std::memchr(string + start, static_cast<unsigned char>(rp->literal[0]), length);
        if (hit == nullptr) return -1;
        *end = static_cast<size_t>(static_cast<const char *>(hit) - string) + 1;
        return static_cast<int>(static_cast<const char *>(hit) - string);
    }
    return regexp_search_whole_general(rp, string, start, length, end);
}

// 1 when the regexp text holds a ^ or $ byte and `string` holds a
// newline: the DFA's anchors would then meet embedded newlines.
inline int anchors_meet_newline(const CompiledRegexp *rp, const char *string, size_t length) {
    return rp->anchor_bytes && std::memchr(string, '\n', length) != nullptr;
}

void regexp_free(CompiledRegexp *rp);

}  // namespace doro
