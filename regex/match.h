// Backtracking matcher and search: runs the programs of regex/pattern.h
// against a subject and reports the leftmost match, longest at its start,
// with the positions of every parenthesised group.
//
// Exports: MatchRegisters, pattern_search (the entry the front end uses),
// pattern_match (anchored at one position), match_registers_free, and
// match_counters for tests.  Knows nothing of Node.
//
// Results: an offset or length >= 0 on success, -1 for no match, -2 when
// the matcher gave up (failure stack at its limit, backtracking budget
// spent, no memory, or a subject too long for 32-bit positions).  After -2
// the registers are unspecified: this implementation sets every entry to -1
// so a caller that reads them anyway sees no match, but a caller must not
// read them.
//
// Not reentrant: the matcher keeps one scratch area (failure stack, group
// state) that every match reuses, and rewrites the program it runs.
//
// Tested by tests/unit/match_test.cc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "regex/pattern.h"

namespace doro {

// Start and end offsets of the whole match (index 0) and of group n (index
// n), -1 when unset.  Zero it before first use; the matcher allocates the
// arrays (max(30, group_count + 2) entries) on the first successful match
// that asks for registers, and every entry past the last group is -1.
struct MatchRegisters {
    uint32_t count;     // entries in each array
    int32_t *starts;
    int32_t *ends;
};

// Backtracking budget: a search gives up (-2) after this many returns to
// a failure point plus BACKTRACK_BUDGET_PER_START for each start position
// it may try.  Ordinary patterns backtrack a few times per position; only
// nested loops such as `(a*)*b` over a long run of `a` (which take time
// exponential in the run) come near it.  Measured on the build machine:
// about 37 ns per return, so spending the base takes about 0.6 s.
constexpr uint64_t BACKTRACK_BUDGET_BASE = uint64_t{1} << 24;
constexpr uint64_t BACKTRACK_BUDGET_PER_START = 1024;
#ifdef DORO_TEST_BUILD
// Test builds may lower the base (the regexp fuzz target does, so that a
// search that gives up takes milliseconds under the sanitizers, not seconds).
extern uint64_t backtrack_budget_base;
#else
constexpr uint64_t backtrack_budget_base = BACKTRACK_BUDGET_BASE;
#endif

// Searches `subject` (`length` bytes) for a match starting at `start` or at
// one of the next `range` positions (negative: earlier positions, searching
// backwards); a match may extend to the end of the subject.  Returns the
// start offset of the first match found, -1, or -2.  Fills `registers`
// (when not null) on success.  Computes the fastmap when the buffer has one
// that is not valid.
[[nodiscard]] int pattern_search(PatternBuffer *buffer, const char *subject, size_t length, size_t start,
                                 ptrdiff_t range, MatchRegisters *registers);

// The length of the longest match starting exactly at `position`, -1, or -2.
// Fills `registers` (when not null) on success.
[[nodiscard]] int pattern_match(PatternBuffer *buffer, const char *subject, size_t length, size_t position,
                                MatchRegisters *registers);

// Releases the register arrays and zeroes the record.
void match_registers_free(MatchRegisters *registers);

// Counters for tests and benchmarks; never reset by the engine.
struct MatchCounters {
    uint64_t attempts;          // matcher runs at one start position
    uint64_t backtracks;        // returns to a failure point
    uint64_t stack_overflows;   // gave up at the failure-stack limit
    uint64_t budget_overflows;  // gave up at the backtracking budget
    uint64_t stack_peak_words;  // largest failure stack reached
};
extern MatchCounters match_counters;

}  // namespace doro
