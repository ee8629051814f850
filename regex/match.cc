// Backtracking matcher and search.
//
// The matcher runs a program at one start position, following the first
// alternative of every branch and pushing a failure point for the other.
// Reaching the program end before the subject end does not stop it: the
// position is kept as the best so far and the matcher fails back into the
// remaining alternatives, so the longest match at the start position wins
// (ties keep the first one found).  The search tries start positions left
// to right and returns the first where the matcher succeeds.
//
// A failure point is a run of 32-bit words: start, end and info of each
// group from the lowest to the highest active one, then the lowest and
// highest active group numbers, the program offset to resume at (-1: a
// dummy point, skipped when popped) and the subject offset (-1: keep the
// current one).  Saving only the active groups keeps points small: a loop
// outside every group pushes 4 words per pass (7 when it records its pass
// starts, below).  Interval counters live in
// the program; before one changes while a failure point exists, its code
// offset and old value are pushed under the tag COUNTER_SAVED (3 words,
// once per counter between two failure points), and failing restores them
// on the way down, so a pass failed back into counts as it did then.
//
// A loop whose body is no group and may consume nothing (stacked operators
// such as `a*{2}` or `a{0,2}*`, the skipped item of `a{0}*`, a back
// reference) records where its current pass began, in a side table indexed
// by the code offset of its entry; the old value is saved like a counter
// (tag PASS_SAVED).  Its closing jump then knows an empty pass: such a pass
// ends the loop, as an empty pass of a group does, while a pass that
// consumed goes on looping even when it ended by failing back onto the
// closing jump (the inner loop's exit).
//
// Invariants: positions are offsets in the subject and fit 32 bits (the
// entries refuse longer subjects); a group whose number is above 255 has no
// instructions and is never set; the lowest/highest pair is 257/256 when no
// group is active.
//
// Performance decisions:
// First, nothing is allocated per match once the scratch area (failure
// stack, group state) has grown to fit: the stack keeps its size between
// matches, while the visible size that decides giving up starts at 5 words
// for every match and doubles, as if freshly allocated.
// Second, the failure stack is limited to failure_limit x 19 words (2.6 MB
// of 32-bit words); `(a|b)*c` on 100000 `a` gives up after about 47000 of
// them in a few milliseconds instead of growing without bound.
// Third, op_maybe_pop_goto settles on first use into op_pop_branch_goto when
// nothing after the loop can start the loop body, so such loops hold one
// failure point however long they run.
// Fourth, the search skips start positions through the fastmap in a plain
// byte loop, one without and one with the fold table.
// Fifth, nested loops whose body can match in many ways (`(a*)*b`) take time
// exponential in the subject; a backtracking budget (match.h) bounds them.
#include "regex/match.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace doro {

MatchCounters match_counters;

constexpr int32_t UNSET = -1;
// Top word of a saved counter (a failure point's top word, its subject
// offset, is never below UNSET).
constexpr int32_t COUNTER_SAVED = -2;
constexpr int32_t PASS_SAVED = -3;   // a saved pass start, likewise
constexpr uint32_t NO_HIGHEST = 256;
constexpr uint32_t NO_LOWEST = 257;

// Group info word: a two-bit can-match-empty value, then flags.
constexpr uint32_t EMPTY_BITS = 3;
constexpr uint32_t EMPTY_NO = 0;
constexpr uint32_t EMPTY_YES = 1;
constexpr uint32_t EMPTY_UNKNOWN = 3;
constexpr uint32_t ACTIVE = 4;          // inside the group now
constexpr uint32_t MATCHED = 8;         // consumed a byte in this iteration
constexpr uint32_t EVER_MATCHED = 16;   // consumed a byte in some iteration

namespace {

struct GroupState {
    int32_t start, end;              // current positions
    int32_t prev_start, prev_end;    // to restore when an empty last iteration is dropped
    int32_t best_start, best_end;    // positions of the best match so far
    uint32_t info;
};

}  // namespace

// The failure stack starts with room for 5 words for every match.
constexpr size_t FAILURE_STACK_INITIAL = 5;

namespace {

struct Scratch {
    int32_t *stack;          // failure stack words allocated so far
    size_t stack_alloc;
    GroupState *groups;      // index 1..group count
    size_t group_alloc;
    int32_t *pass_starts;    // by code offset of a loop entry: where its pass began
    size_t pass_alloc;
};

}  // namespace

static Scratch scratch;   // zero until the first match; kept across matches

// Raises the visible stack size `logical` by doubling until `needed` words
// fit, and the allocation with it.  False at the limit or without memory.
static bool grow_stack(size_t needed, size_t &logical) {
    while (logical < needed) {
        if (logical > FAILURE_LIMIT_WORDS) {
            match_counters.stack_overflows++;
            return false;
        }
        logical *= 2;
    }
    if (scratch.stack_alloc < logical) {
        void *grown = std::realloc(scratch.stack, logical * sizeof(int32_t));
        if (grown == nullptr)
            return false;
        scratch.stack = static_cast<int32_t *>(grown);
        scratch.stack_alloc = logical;
    }
    return true;
}

static bool ensure_groups(uint32_t n) {
    if (scratch.group_alloc > n)
        return true;
    void *grown = std::realloc(scratch.groups, (n + 1) * sizeof(GroupState));
    if (grown == nullptr)
        return false;
    scratch.groups = static_cast<GroupState *>(grown);
    scratch.group_alloc = n + 1;
    return true;
}

// Room for a pass start at every code offset below `n`.  New entries are
// zeroed; each is written at its loop's entry before its closing jump reads it.
static bool ensure_pass_starts(size_t n) {
    if (scratch.pass_alloc >= n)
        return true;
    void *grown = std::realloc(scratch.pass_starts, n * sizeof(int32_t));
    if (grown == nullptr)
        return false;
    scratch.pass_starts = static_cast<int32_t *>(grown);
    std::memset(scratch.pass_starts + scratch.pass_alloc, 0, (n - scratch.pass_alloc) * sizeof(int32_t));
    scratch.pass_alloc = n;
    return true;
}

// ===========================================================================
// Can a group match the empty string?
// ===========================================================================

static bool group_can_match_empty(const unsigned char *&p, const unsigned char *pend, GroupState *groups);

// One instruction judged alone; advances `p` past it (and past what a jump
// skips) when the answer is yes.
static bool op_can_match_empty(const unsigned char *&p, const unsigned char *pend, GroupState *groups) {
    switch (*p) {
    case op_nothing: case op_line_start: case op_line_end: case op_text_start: case op_text_end:
    case op_word_start: case op_word_end: case op_word_boundary: case op_not_word_boundary:
        p++;
        return true;
    case op_group_open: {
        GroupState &g = groups[p[1]];
        const unsigned char *inner = p + 3;
        bool yes = group_can_match_empty(inner, pend, groups);
        g.info = (g.info & ~EMPTY_BITS) | (yes ? EMPTY_YES : EMPTY_NO);
        if (yes)
            p = inner;
        return yes;
    }
    case op_goto: {
        int offset = read_operand(p + 1);
        if (offset < 0)
            return false;
        p += 3 + offset;
        return true;
    }
    case op_count_branch:
        if (read_operand(p + 3) != 0)
            return false;
        p += 3 + read_operand(p + 1);
        return true;
    case op_backref: {
        uint32_t answer = groups[p[1]].info & EMPTY_BITS;
        p += 2;
        return answer == EMPTY_YES || answer == EMPTY_UNKNOWN;
    }
    default:
        return false;
    }
}

// A stretch of code [p, end): every branch is skipped to its target (a loop
// never prevents an empty match) and every other instruction must be able
// to match empty.
static bool alt_can_match_empty(const unsigned char *p, const unsigned char *end, const unsigned char *pend,
                         GroupState *groups) {
    while (p < end) {
        if (*p == op_branch) {
            int offset = read_operand(p + 1);
            if (offset < 0)
                return false;
            p += 3 + offset;
        } else if (!op_can_match_empty(p, pend, groups)) {
            return false;
        }
    }
    return true;
}

// `p` is just after the group's op_group_open; on yes it is left just after
// its op_group_close.  A forward branch starts a chain of alternatives, each
// ending in op_goto_past_alt; the last part of the chain runs to where the
// jump before it lands.  A loop is such a chain of one, so its body must be
// able to match empty.
static bool group_can_match_empty(const unsigned char *&p, const unsigned char *pend, GroupState *groups) {
    const unsigned char *q = p;
    while (q < pend) {
        if (*q == op_group_close) {
            p = q + 3;
            return true;
        }
        if (*q != op_branch) {
            if (!op_can_match_empty(q, pend, groups))
                return false;
            continue;
        }
        int offset = read_operand(q + 1);
        q += 3;
        if (offset < 0)
            continue;
        while (q[offset - 3] == op_goto_past_alt) {
            if (!alt_can_match_empty(q, q + offset - 3, pend, groups))
                return false;
            q += offset;
            if (q >= pend || *q != op_branch)
                break;
            offset = read_operand(q + 1);
            q += 3;
            if (q[offset - 3] != op_goto_past_alt) {
                q -= 3;
                break;
            }
        }
        offset = read_operand(q - 2);
        if (!alt_can_match_empty(q, q + offset, pend, groups))
            return false;
        q += offset;
    }
    return false;
}

// Is the code [p, end) straight-line (no jump, no failure point of its
// own) with at least one instruction that consumes a byte?
static bool always_consumes_alone(const unsigned char *p, const unsigned char *end) {
    bool consumes = false;
    for (; p < end; p += pattern_op_length(p))
        switch (*p) {
        case op_literal: case op_any: case op_set: case op_not_set: case op_word_char: case op_not_word_char:
            consumes = true;
            break;
        case op_goto: case op_goto_past_alt: case op_branch: case op_branch_keep_position:
        case op_pop_branch_goto: case op_maybe_pop_goto: case op_dummy_branch_goto: case op_push_dummy_branch:
        case op_count_branch: case op_count_goto: case op_set_counter: case op_accept:
            return false;
        default:
            break;
        }
    return consumes;
}

// First use of op_maybe_pop_goto at `p`: settle it for good into
// op_pop_branch_goto when nothing that can follow the loop can start its
// body (so the loop never needs to give back a byte), else into op_goto.
// The pop drops the newest failure point, which must be the loop's own, and
// the loop then keeps no trace of its passes; so for a loop that ends the
// program the body must be straight-line code that consumes a byte: a body
// that leaves points of its own (`(c(..)?)+`) would lose its alternatives
// and with them longer matches, and one that can consume nothing (`a{0}*`)
// would loop at one position for ever.  (A body that starts with a literal
// or set is that one instruction.)
static void settle_loop_jump(unsigned char *p, const unsigned char *pend, bool newline_anchor) {
    const unsigned char *body = p + 3 + read_operand(p + 1) + 3;   // past the loop's op_branch
    const unsigned char *next = p + 3;
    for (;;) {   // skip group bounds; a following `+` loop starts at its body
        if (next < pend && (*next == op_group_open || *next == op_group_close))
            next += 3;
        else if (next < pend && *next == op_dummy_branch_goto)
            next += 3 + read_operand(next + 1);
        else
            break;
    }
    bool pop = next >= pend && always_consumes_alone(body, p);
    if (next < pend && (*next == op_literal || (newline_anchor && *next == op_line_end))) {
        unsigned c = *next == op_literal ? next[2] : '\n';
        pop = (*body == op_literal && body[2] != c) || (*body == op_set && !set_has(body, c)) ||
              (*body == op_not_set && set_has(body, c));
    } else if (next < pend && *next == op_set) {
        if (*body == op_literal) {
            pop = !set_has(next, body[2]);
        } else if (*body == op_not_set) {   // body's map covers every member of next
            pop = true;
            for (unsigned i = 0; i < next[1]; i++) {
                unsigned covered = i < body[1] ? body[2 + i] : 0;
                if (next[2 + i] & ~covered)
                    pop = false;
            }
        } else if (*body == op_set) {   // no member in common
            pop = true;
            for (unsigned i = 0; i < next[1] && i < body[1]; i++)
                if (next[2 + i] & body[2 + i])
                    pop = false;
        }
    }
    *p = pop ? op_pop_branch_goto : op_goto;
}

static bool is_backward_jump(const unsigned char *p) {
    switch (*p) {
    case op_goto: case op_maybe_pop_goto: case op_pop_branch_goto: case op_dummy_branch_goto:
    case op_count_goto:
        return read_operand(p + 1) < 0;
    default:
        return false;
    }
}

// How many passes the lower bound of an interval still asks for once the
// pass that `loop_close` (its op_count_goto) is about to close is done;
// negative when that pass was beyond the bound.  The loop counter counts
// down from upper - 1, one per pass closed; the op_set_counter
// instructions in front of the op_count_branch `entry` hold upper - 1 and
// the lower bound.
static int passes_owed(const unsigned char *entry, const unsigned char *loop_close) {
    int passes = read_operand(entry - 7) - read_operand(loop_close + 3) + 1;
    return read_operand(entry - 2) - passes;
}

// Does a loop whose body starts at `body` need its pass starts recorded?
// Its body is then no group and may consume nothing: another loop or
// interval (`a*{2}`, `a{0,2}*`, `a{0,1}+`), the jump over the item of
// `X{0}`, a back reference, or nothing at all (an interval applied to
// nothing, whose body is its own closing op_count_goto).  Groups end their
// empty passes themselves, and any other item consumes a byte.
static bool body_may_be_empty(const unsigned char *body) {
    switch (*body) {
    case op_branch: case op_dummy_branch_goto: case op_set_counter: case op_goto: case op_backref:
    case op_count_goto:
        return true;
    default:
        return false;
    }
}

static bool resize_registers(MatchRegisters *regs, uint32_t n) {
    void *starts = std::realloc(regs->starts, n * sizeof(int32_t));
    if (starts == nullptr)
        return false;
    regs->starts = static_cast<int32_t *>(starts);
    void *ends = std::realloc(regs->ends, n * sizeof(int32_t));
    if (ends == nullptr)
        return false;
    regs->ends = static_cast<int32_t *>(ends);
    regs->count = n;
    return true;
}

// Stores a successful match; false when the arrays could not be allocated.
static bool fill_registers(PatternBuffer *buf, MatchRegisters *regs, const GroupState *groups, uint32_t ngroups,
                    int32_t position, int32_t d) {
    uint32_t need = buf->group_count + 2;
    if (!buf->register_mode) {
        if (!resize_registers(regs, need > 30 ? need : 30))
            return false;
        buf->register_mode = 1;
    } else if (regs->count < need && !resize_registers(regs, need)) {
        return false;
    }
    regs->starts[0] = position;
    regs->ends[0] = d;
    for (uint32_t g = 1; g < regs->count; g++) {
        bool set = g <= ngroups && groups[g].start != UNSET && groups[g].end != UNSET;
        regs->starts[g] = set ? groups[g].start : -1;
        regs->ends[g] = set ? groups[g].end : -1;
    }
    return true;
}

// ===========================================================================
// The matcher
// ===========================================================================

// Runs the program at `position` of `s` (`size` bytes, the stop offset too).
// Returns the length of the longest match there, -1, or -2.  `budget` is
// the number of returns to failure points still allowed.
static int match_at(PatternBuffer *buf, const unsigned char *s, int32_t size, int32_t position, MatchRegisters *regs,
             uint64_t &budget) {
    match_counters.attempts++;
    if (position < 0 || position > size)
        return -1;
    unsigned char *const code = buf->code;
    const unsigned char *const pend = code + buf->code_length;
    const unsigned char *const fold = buf->fold_table;
    const bool newline_anchor = buf->newline_anchor;
    const bool dot_newline = (buf->syntax & SYN_DOT_MATCHES_NEWLINE) != 0;
    const bool dot_not_nul = (buf->syntax & SYN_DOT_NOT_NUL) != 0;
    const uint32_t ngroups = buf->group_count < PATTERN_MAX_GROUP ? buf->group_count : PATTERN_MAX_GROUP;

    GroupState *groups = nullptr;
    if (ngroups > 0) {
        if (!ensure_groups(ngroups))
            return -2;
        groups = scratch.groups;
        for (uint32_t g = 1; g <= ngroups; g++)
            groups[g] = {UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, EMPTY_UNKNOWN};
    }
    size_t logical = FAILURE_STACK_INITIAL;
    if (scratch.stack_alloc < logical && !grow_stack(logical, logical))
        return -2;
    int32_t *stack = scratch.stack;   // moves when grow_stack reallocates
    size_t top = 0;
    uint32_t lowest = NO_LOWEST, highest = NO_HIGHEST;
    bool marked = false;   // active groups already marked as having matched something
    bool best_set = false;
    int32_t best_end = 0;
    unsigned char *p = code;   // the matcher rewrites loop jumps and counters
    int32_t d = position;
    uint64_t backtracks = 0;
    int result;

    auto push = [&](int32_t resume_at, int32_t resume_d) -> bool {
        size_t saved = lowest <= highest ? highest - lowest + 1 : 0;
        size_t need = top + 3 * saved + 4;
        if (need > logical) {
            if (!grow_stack(need, logical))
                return false;
            stack = scratch.stack;
        }
        for (uint32_t g = lowest; g <= highest; g++) {
            stack[top++] = groups[g].start;
            stack[top++] = groups[g].end;
            stack[top++] = static_cast<int32_t>(groups[g].info);
        }
        stack[top++] = static_cast<int32_t>(lowest);
        stack[top++] = static_cast<int32_t>(highest);
        stack[top++] = resume_at;
        stack[top++] = resume_d;
        return true;
    };
    // A branch saves, besides the active groups, a group that opens right
    // after it (with its nested groups): the pass it starts may set them.
    auto branch = [&](const unsigned char *target, const unsigned char *after) -> bool {
        while (after < pend && *after == op_nothing)
            after++;
        if (after < pend && *after == op_group_open) {
            highest = after[1] + after[2];
            if (lowest == NO_LOWEST)
                lowest = after[1];
        }
        return push(static_cast<int32_t>(target - code), d);
    };
    // Saves the word `old` found at `at` (a counter's code offset under
    // COUNTER_SAVED, a pass start's entry offset under PASS_SAVED) before it
    // changes, so that failing back into an earlier pass finds it as it was
    // then.  Nothing to save with no failure point, or when it was saved
    // since the newest one.
    auto save_word = [&](int32_t at, int32_t old, int32_t tag) -> bool {
        if (top == 0)
            return true;
        for (size_t t = top; t >= 3 && stack[t - 1] <= COUNTER_SAVED; t -= 3)
            if (stack[t - 1] == tag && stack[t - 3] == at)
                return true;
        if (top + 3 > logical) {
            if (!grow_stack(top + 3, logical))
                return false;
            stack = scratch.stack;
        }
        stack[top++] = at;
        stack[top++] = old;
        stack[top++] = tag;
        return true;
    };
    auto save_counter = [&](const unsigned char *counter) -> bool {
        return save_word(static_cast<int32_t>(counter - code), read_operand(counter), COUNTER_SAVED);
    };
    // A pass of the loop entered at `entry` begins: `value` is the subject
    // offset, complemented for the first pass of `X+` (entered past the
    // loop's op_branch, so no exit was pushed for it).
    auto begin_pass = [&](const unsigned char *entry, int32_t value) -> bool {
        const auto at = static_cast<size_t>(entry - code);
        if (!ensure_pass_starts(buf->code_length) ||
            !save_word(static_cast<int32_t>(at), scratch.pass_starts[at], PASS_SAVED))
            return false;
        scratch.pass_starts[at] = value;
        return true;
    };
    // Where the current pass of the loop entered at `entry` began; only
    // asked at a closing jump, after the entry recorded it (INT32_MIN, which
    // neither an offset nor a complemented one below 2^31 - 1 equals, if not).
    auto pass_start = [&](const unsigned char *entry) -> int32_t {
        const auto at = static_cast<size_t>(entry - code);
        return at < scratch.pass_alloc ? scratch.pass_starts[at] : INT32_MIN;
    };
    auto mark_matched = [&] {
        if (marked)
            return;
        for (uint32_t g = lowest; g <= highest; g++)
            if (groups[g].info & ACTIVE)
                groups[g].info |= MATCHED | EVER_MATCHED;
        marked = true;
    };

    for (;;) {
        if (p == pend) {
            if (d == size)
                goto accept;
            if (top > 0) {   // look for a longer match
                if (!best_set || d > best_end) {
                    best_set = true;
                    best_end = d;
                    for (uint32_t g = 1; g <= ngroups; g++) {
                        groups[g].best_start = groups[g].start;
                        groups[g].best_end = groups[g].end;
                    }
                }
                goto fail;
            }
            if (best_set && best_end > d)
                goto restore_best;
            goto accept;
        }

        switch (*p) {
        case op_nothing:
            p++;
            continue;
        case op_accept:
            goto accept;
        case op_literal: {
            uint32_t n = p[1];
            if (static_cast<uint32_t>(size - d) < n)
                goto fail;
            const unsigned char *subject = s + d;
            const unsigned char *bytes = p + 2;
            if (fold) {
                for (uint32_t i = 0; i < n; i++)
                    if (fold[subject[i]] != bytes[i])
                        goto fail;
            } else if (std::memcmp(subject, bytes, n) != 0) {
                goto fail;
            }
            d += static_cast<int32_t>(n);
            p += 2 + n;
            mark_matched();
            continue;
        }
        case op_any: {
            if (d == size)
                goto fail;
            unsigned char c = fold ? fold[s[d]] : s[d];
            if ((c == '\n' && !dot_newline) || (c == 0 && dot_not_nul))
                goto fail;
            d++;
            p++;
            mark_matched();
            continue;
        }
        case op_set:
        case op_not_set: {
            if (d == size)
                goto fail;
            unsigned c = fold ? fold[s[d]] : s[d];
            if (set_has(p, c) != (*p == op_set))
                goto fail;
            d++;
            p += 2 + p[1];
            mark_matched();
            continue;
        }
        case op_group_open: {
            uint32_t n = p[1];
            GroupState &g = groups[n];
            if ((g.info & EMPTY_BITS) == EMPTY_UNKNOWN) {
                const unsigned char *inner = p + 3;
                bool yes = group_can_match_empty(inner, pend, groups);
                g.info = (g.info & ~EMPTY_BITS) | (yes ? EMPTY_YES : EMPTY_NO);
            }
            g.prev_start = (g.info & EMPTY_BITS) == EMPTY_YES && g.start == UNSET ? d : g.start;
            g.start = d;
            g.info = (g.info | ACTIVE) & ~MATCHED;
            marked = false;
            highest = n;
            if (lowest == NO_LOWEST)
                lowest = n;
            p += 3;
            continue;
        }
        case op_group_close: {
            uint32_t n = p[1];
            uint32_t nested = p[2];
            GroupState &g = groups[n];
            g.prev_end = (g.info & EMPTY_BITS) == EMPTY_YES && g.end == UNSET ? d : g.end;
            g.end = d;
            g.info &= ~ACTIVE;
            marked = false;
            if (lowest == highest) {
                lowest = NO_LOWEST;
                highest = NO_HIGHEST;
            } else {
                uint32_t r = n - 1;
                while (r > 0 && !(groups[r].info & ACTIVE))
                    r--;
                if (r == 0) {
                    lowest = NO_LOWEST;
                    highest = NO_HIGHEST;
                } else {
                    highest = r;
                }
            }
            // A pass of a loop around this group that consumed nothing ends
            // the loop: go on after it instead of looping at this position.
            // So does an interval's pass beyond its lower bound.  After an
            // empty pass the bound still asks for, the passes still owed
            // are made but no more: a run of passes longer than the bound
            // reaches its ends without this one too.
            unsigned char *next = p + 3;
            if (next < pend && is_backward_jump(next)) {
                const unsigned char *entry = next + 3 + read_operand(next + 1);
                const unsigned char *open = entry + (*entry == op_count_branch ? 5 : 3);
                bool empty_pass = (*entry == op_branch || *entry == op_count_branch) && open[0] == op_group_open &&
                                  open[1] == n && (!(g.info & MATCHED) || p == open + 3);
                int owed = empty_pass && *entry == op_count_branch ? passes_owed(entry, next) : -1;
                if (owed >= 0) {
                    if (!save_counter(next + 3))
                        goto give_up;
                    write_operand(next + 3, owed);
                } else if (empty_pass) {
                    if (g.info & EVER_MATCHED) {
                        g.info &= ~EVER_MATCHED;
                        for (uint32_t r = n; r < n + nested; r++) {
                            groups[r].start = groups[r].prev_start;
                            if (groups[r].prev_end >= groups[r].start)
                                groups[r].end = groups[r].prev_end;
                        }
                    }
                    if (!push(static_cast<int32_t>(entry + 3 + read_operand(entry + 1) - code), d))
                        goto give_up;
                    goto fail;
                }
            }
            p = next;
            continue;
        }
        case op_backref: {
            const GroupState &g = groups[p[1]];
            if (g.start == UNSET || g.end == UNSET || g.end < g.start)
                goto fail;
            int32_t len = g.end - g.start;
            if (size - d < len)
                goto fail;
            const unsigned char *text = s + g.start;
            const unsigned char *subject = s + d;
            if (fold) {
                for (int32_t i = 0; i < len; i++)
                    if (fold[subject[i]] != fold[text[i]])
                        goto fail;
            } else if (std::memcmp(subject, text, static_cast<size_t>(len)) != 0) {
                goto fail;
            }
            d += len;
            p += 2;
            if (len > 0)
                mark_matched();
            continue;
        }
        case op_line_start:
            if (d == 0 || (newline_anchor && s[d - 1] == '\n')) {
                p++;
                continue;
            }
            goto fail;
        case op_line_end:
            if (d == size || (newline_anchor && s[d] == '\n')) {
                p++;
                continue;
            }
            goto fail;
        case op_text_start:
            if (d == 0) {
                p++;
                continue;
            }
            goto fail;
        case op_text_end:
            if (d == size) {
                p++;
                continue;
            }
            goto fail;
        case op_word_char:
        case op_not_word_char:
            if (d == size || word_char_table[s[d]] != (*p == op_word_char))
                goto fail;
            d++;
            p++;
            mark_matched();
            continue;
        case op_word_start:
            if (d < size && word_char_table[s[d]] && (d == 0 || !word_char_table[s[d - 1]])) {
                p++;
                continue;
            }
            goto fail;
        case op_word_end:
            if (d > 0 && word_char_table[s[d - 1]] && (d == size || !word_char_table[s[d]])) {
                p++;
                continue;
            }
            goto fail;
        case op_word_boundary:
        case op_not_word_boundary: {
            bool boundary = d == 0 || d == size || word_char_table[s[d - 1]] != word_char_table[s[d]];
            if (boundary != (*p == op_word_boundary))
                goto fail;
            p++;
            continue;
        }
        case op_goto: {
            int offset = read_operand(p + 1);
            const unsigned char *target = p + 3 + offset;
            if (offset < 0 && *target == op_branch && body_may_be_empty(target + 3)) {
                int32_t start = pass_start(target);
                if (start == d)   // an empty pass: go on by the exit its entry pushed
                    goto fail;
                if (start == ~d) {   // an empty first pass of `X+`: leave the loop
                    p += 3;
                    continue;
                }
            }
            p += 3 + offset;
            continue;
        }
        case op_goto_past_alt:
            p += 3 + read_operand(p + 1);
            continue;
        case op_branch:
            if (body_may_be_empty(p + 3) && !begin_pass(p, d))
                goto give_up;
            if (!branch(p + 3 + read_operand(p + 1), p + 3))
                goto give_up;
            p += 3;
            continue;
        case op_branch_keep_position:
            if (!push(static_cast<int32_t>(p + 3 + read_operand(p + 1) - code), UNSET))
                goto give_up;
            p += 3;
            continue;
        case op_pop_branch_goto:
            // The loop's body never changes a counter (it is one
            // consuming instruction, or straight-line code), so the newest
            // entry is the loop's own failure point, not a saved counter.
            if (top >= 4) {   // drop the newest failure point
                uint32_t hi = static_cast<uint32_t>(stack[top - 3]);
                uint32_t lo = static_cast<uint32_t>(stack[top - 4]);
                top -= 4 + (lo <= hi ? 3 * (hi - lo + 1) : 0);
            }
            p += 3 + read_operand(p + 1);
            continue;
        case op_maybe_pop_goto:
            settle_loop_jump(p, pend, newline_anchor);
            continue;   // run it as what it became
        case op_dummy_branch_goto:   // enters `X+`, whose op_branch follows
            if (body_may_be_empty(p + 3 + read_operand(p + 1)) && !begin_pass(p + 3, ~d))
                goto give_up;
            if (!push(UNSET, UNSET))
                goto give_up;
            p += 3 + read_operand(p + 1);
            continue;
        case op_push_dummy_branch:
            if (!push(UNSET, UNSET))
                goto give_up;
            p++;
            continue;
        case op_count_branch: {
            if (body_may_be_empty(p + 5) && !begin_pass(p, d))
                goto give_up;
            int count = read_operand(p + 3);
            if (count > 0) {
                if (!save_counter(p + 3))
                    goto give_up;
                write_operand(p + 3, count - 1);
            } else if (!branch(p + 3 + read_operand(p + 1), p + 5)) {
                goto give_up;
            }
            p += 5;
            continue;
        }
        case op_count_goto: {
            int count = read_operand(p + 3);
            const unsigned char *entry = p + 3 + read_operand(p + 1);
            if (body_may_be_empty(entry + 5) && pass_start(entry) == d && count != read_operand(entry + 3)) {
                // An empty pass beyond the lower bound ends the loop, by the
                // exit its entry pushed; after one the bound asks for, only
                // the passes still owed follow, as for a group.  Once cut,
                // this counter equals the entry's (both count the passes
                // owed), so a later empty pass leaves it alone.
                int owed = passes_owed(entry, p);
                if (owed < 0)
                    goto fail;
                if (!save_counter(p + 3))
                    goto give_up;
                write_operand(p + 3, owed);
                count = owed;
            }
            if (count != 0) {
                if (!save_counter(p + 3))
                    goto give_up;
                write_operand(p + 3, count - 1);
                p += 3 + read_operand(p + 1);
            } else {
                p += 5;
            }
            continue;
        }
        case op_set_counter:
            if (!save_counter(p + 3 + read_operand(p + 1)))
                goto give_up;
            std::memcpy(p + 3 + read_operand(p + 1), p + 3, 2);
            p += 5;
            continue;
        default:   // not produced by the compiler
            goto fail;
        }

    fail:
        for (;;) {
            while (top > 0 && stack[top - 1] <= COUNTER_SAVED) {
                if (stack[top - 1] == COUNTER_SAVED)
                    write_operand(code + stack[top - 3], stack[top - 2]);
                else
                    scratch.pass_starts[stack[top - 3]] = stack[top - 2];
                top -= 3;
            }
            if (top == 0) {
                if (best_set)
                    goto restore_best;
                result = -1;
                goto done;
            }
            if (backtracks == budget) {
                match_counters.budget_overflows++;
                goto give_up;
            }
            backtracks++;
            int32_t resume_d = stack[--top];
            int32_t resume_at = stack[--top];
            highest = static_cast<uint32_t>(stack[--top]);
            lowest = static_cast<uint32_t>(stack[--top]);
            for (uint32_t g = highest + 1; g-- > lowest;) {   // none when lowest > highest
                groups[g].info = static_cast<uint32_t>(stack[--top]);
                groups[g].end = stack[--top];
                groups[g].start = stack[--top];
            }
            marked = false;
            if (resume_d != UNSET)
                d = resume_d;
            if (resume_at == UNSET)
                continue;   // a dummy point
            p = code + resume_at;
            break;
        }
    }

restore_best:
    d = best_end;
    for (uint32_t g = 1; g <= ngroups; g++) {
        groups[g].start = groups[g].best_start;
        groups[g].end = groups[g].best_end;
    }
accept:
    result = d - position;
    if (regs && !fill_registers(buf, regs, groups, ngroups, position, d))
        result = -2;
    goto done;
give_up:
    result = -2;
done:
    budget -= backtracks;
    match_counters.backtracks += backtracks;
    if (logical > match_counters.stack_peak_words)
        match_counters.stack_peak_words = logical;
    return result;
}

// The registers after -2: every entry unset, so nothing stale is read.
static int give_up(MatchRegisters *regs) {
    if (regs)
        for (uint32_t i = 0; i < regs->count; i++)
            regs->starts[i] = regs->ends[i] = -1;
    return -2;
}

#ifdef DORO_TEST_BUILD
uint64_t backtrack_budget_base = BACKTRACK_BUDGET_BASE;
#endif

static uint64_t search_budget(uint64_t starts) {
    return backtrack_budget_base + BACKTRACK_BUDGET_PER_START * starts;
}

int pattern_search(PatternBuffer *buffer, const char *subject, size_t length, size_t start, ptrdiff_t range,
                   MatchRegisters *registers) {
    if (length > INT32_MAX)   // positions would not fit the registers
        return give_up(registers);
    const int64_t total = static_cast<int64_t>(length);
    if (start > length)
        return -1;
    int64_t pos = static_cast<int64_t>(start);
    int64_t left = range;   // start positions still to try after pos
    if (pos + left > total)
        left = total - pos;
    else if (pos + left < 0)
        left = -pos;
    if (buffer->code_length > 0 && buffer->code[0] == op_text_start && left > 0) {
        if (pos > 0)
            return -1;
        left = 0;   // only position 0 can succeed
    }
    if (buffer->fastmap && !buffer->fastmap_valid && pattern_fastmap(buffer) == -2)
        return give_up(registers);

    const unsigned char *s = reinterpret_cast<const unsigned char *>(subject);
    const unsigned char *fastmap = buffer->may_match_empty ? nullptr : buffer->fastmap;
    const unsigned char *fold = buffer->fold_table;
    uint64_t budget = search_budget(static_cast<uint64_t>(left < 0 ? -left : left) + 1);
    for (;;) {
        if (fastmap && pos < total) {
            if (left > 0) {   // skip bytes that cannot start a match
                const unsigned char *q = s + pos;
                const unsigned char *last = s + pos + left;
                if (fold)
                    while (q < last && !fastmap[fold[*q]])
                        q++;
                else
                    while (q < last && !fastmap[*q])
                        q++;
                left -= q - (s + pos);
                pos = q - s;
            } else if (!fastmap[fold ? fold[s[pos]] : s[pos]]) {
                goto advance;
            }
        }
        if (left >= 0 && pos == total && fastmap)
            return -1;
        {
            int r = match_at(buffer, s, static_cast<int32_t>(total), static_cast<int32_t>(pos), registers, budget);
            if (r >= 0)
                return static_cast<int>(pos);
            if (r == -2)
                return give_up(registers);
        }
    advance:
        if (left == 0)
            return -1;
        if (left > 0) {
            left--;
            pos++;
        } else {
            left++;
            pos--;
        }
    }
}

int pattern_match(PatternBuffer *buffer, const char *subject, size_t length, size_t position,
                  MatchRegisters *registers) {
    if (length > INT32_MAX)
        return give_up(registers);
    if (position > length)
        return -1;
    uint64_t budget = search_budget(1);
    int r = match_at(buffer, reinterpret_cast<const unsigned char *>(subject), static_cast<int32_t>(length),
                     static_cast<int32_t>(position), registers, budget);
    return r == -2 ? give_up(registers) : r;
}

void match_registers_free(MatchRegisters *registers) {
    std::free(registers->starts);
    std::free(registers->ends);
    *registers = {};
}

}  // namespace doro
