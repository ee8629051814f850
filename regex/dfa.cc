// DFA pre-matcher: lexer, postfix parser, position analysis, lazily built
// states and tables, and the scan loop.
#include "regex/dfa.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The idea.  The pattern is parsed into postfix tokens whose leaves are
// *positions*: the bytes and byte sets to be matched, the anchors and word
// operators, back references and the accepting end marker.  Each position
// gets its follow set (the positions that may come right after it), and a
// DFA state is a set of positions: the ones that may match the next byte.
// Anchors and word operators match no byte; they are folded into the
// positions after them as *constraints*, an 8-bit set of the contexts
// (previous byte and next byte each a newline or not, a word byte or not) in
// which the position may be used.  Every state also holds the start state's
// positions, so the automaton searches: a match may start anywhere.  The
// scan reports the earliest end of any match and nothing more.
//
// First, states and tables are built only when the scan reaches them.  A
// simple pattern visits a handful of states; a pattern such as
// a[ab][ab]...[ab]c of n sets needs 2^(n+1) of them, so building all
// states up front is not an option.
//
// Second, at most `dfa_table_cap` (1024) tables of 256 entries exist at a
// time, 1 MiB per automaton.  When the cap is reached all tables are
// dropped and rebuilt on demand (the block of rows is kept for them);
// states, being needed to rebuild them, stay.
//
// Third, the inner loop is one load a byte.  The tables are rows of one
// block, and an entry holds the offset of the next state's row when the
// scan may go on there without a test; every other entry is negative and
// leaves the loop: a state that may accept, one without a row yet, the
// start state with a required start (see Seventh), and the newline entry
// of every row, so a newline and the newline sentinel at the end need no
// bounds check.  A slow entry is made fast the first time the scan follows
// it after its state got a row.  Newlines take the slow path because their
// target depends on line context; they are rare in records.  Earlier the
// entries were state numbers and each state's table a block of its own,
// two dependent loads a byte: /[a-z]+ [a-z]+ [0-9]+ms$/ over 100 MB of
// service log took 0.465 s, with the rows 0.324 s.
//
// Fourth, a state carries two previous-byte flags (after a newline, after a
// word byte), set only when one of its positions' constraints depends on
// them; patterns without anchors or word operators never split states by
// context.  The same flags give the start state of a scan that begins after
// a byte of the subject (the default targets of every table are exactly
// these states).
//
// Fifth, states are found again through a hash index over the XOR hash, so
// building a table costs time in the size of its position sets and not in
// the number of states made so far.
//
// Sixth, a constraint is a product (a newline half AND a word half), so the
// union of two constraints is in general none: ORing \> with \' gives 0xFF,
// "anywhere", and x(\>|$) would match "xa".  A set keeps an index once per
// constraint whose union with the others is not itself a constraint; in
// every other case (by far the common one) the index appears once and the
// constraints are ORed.
//
// Seventh, a string that every match must contain (the "must" string: "foo"
// or "bar" for foo[0-9]+bar) is found once from the postfix form, and a
// subject without it is rejected (memchr for its rarest byte, memcmp
// around each hit) before the automaton runs.  Records that cannot match
// are the common case of a filter, and memchr passes over them several
// times faster than the scan loop: /foo[0-9]+bar/ over the 50 MB benchmark
// log went from 0.25 s to 0.09 s.  (glibc's memmem does no better than the
// scan loop on short needles: 7 instructions a byte against 8.)  When the
// string is a start every match has, and nothing in the pattern looks at
// bytes outside the match, the scan begins at its first occurrence: the
// loop follows two dependent loads per byte, so it is latency-bound, and
// records holding "foo" but no match are scanned from there only (the same
// benchmark: 0.088 s -> 0.068 s).  For such patterns state 0 (no match
// under way) also leaves the inner loop, its table being kept with the
// accepting states', and the scan jumps to the next occurrence, as RE2 does
// with memchr in its start state (the scan's share of the time: 16% -> 6%).
//
// Eighth, an anchored automaton of the same pattern (dfa_build_anchored)
// gives whole-match spans: state 0 is not added to every target, so a run
// from a start follows the matches that begin there, and a byte no
// position takes leads to a dead state that ends the run.  The front end
// finds the earliest match end with the searching automaton and tries the
// anchored one at each start before it (regex/re.cc).  gsub(/[0-9]+/, "#")
// on every line of a service log: 574M instructions -> 265M, the
// backtracking matcher (58% before) no longer runs.  A pattern without
// loops bounds the length of a match (`max_length`), so the starts tried
// begin that far before the earliest end: sub(/ms$/, "") and
// sub(/^[0-9-]+ /, "") on every line, 244M -> 182M.
//
// Ninth, where no one string of three bytes is required, a list of up to
// eight strings one of which every match contains (the alternatives of
// timeout|refused|denied|reset|limited) rejects subjects instead: sixteen
// positions at a time, two chosen bytes of each string are compared
// (SSE2), and only a position where both sit is compared in full.  When the
// list is every match (alternatives of fixed texts, no anchor or word
// operator), finding one of its strings answers "is there a match" without
// the automaton.  That filter over 20 MB of service log: 0.125 s -> 0.044 s
// (the scan loop had taken 63% of its instructions).
//
// Quirks relied on and kept: `_` is not a word byte for the word operators
// here (it is one inside \w); ^ $ backquote and \' are line anchors that
// also act at newlines inside the subject; the text start counts as a line
// start after a non-word byte, and the sentinel makes the end a newline (so
// \b and \B at the ends of the text look at one real byte, where the
// backtracking matcher always takes a boundary).

namespace doro {

#ifdef DORO_TEST_BUILD
int dfa_table_cap = DFA_MAX_TABLES;
bool dfa_must_disabled;
#endif

// The error routine of the automaton being built or scanned; each entry
// point takes it from its caller or its record.
static DfaError dfa_error;

// Entries moved by the set operations of the analysis being run: a pattern
// whose analysis passes DFA_ANALYSIS_BUDGET gets no automaton, since
// nested or repeated optional parts can make the follow sets grow with the
// cube of the pattern's length ((a?b?){2000} would take seconds).
static long analysis_work;
constexpr long DFA_ANALYSIS_BUDGET = 60'000'000;

[[noreturn]] static void dfa_fail(const char *message) {
    dfa_error(message);
    std::abort();  // an error routine must not return
}

// ===========================================================================
// Tokens, contexts and constraints
// ===========================================================================

// Tokens 0-255 are literal bytes.  ORDER TOK: the leaves from TOK_BACKREF to
// TOK_NOT_WORD_EDGE, then the operators, then the sets.
enum : int {
    TOK_END = -1,  // end of the pattern; the accepting leaf
    TOK_EMPTY = 256,
    TOK_BACKREF,
    TOK_LINE_START,
    TOK_LINE_END,
    TOK_WORD_START,
    TOK_WORD_END,
    TOK_WORD_EDGE,
    TOK_NOT_WORD_EDGE,
    TOK_OPTIONAL,
    TOK_STAR,
    TOK_PLUS,
    TOK_REPEAT,  // interval; the lexer's only, the parser expands it
    TOK_CONCAT,
    TOK_ALTERNATE,
    TOK_ALTERNATE_TOP,
    TOK_OPEN,
    TOK_CLOSE,
    TOK_SET,  // TOK_SET + n: the n-th character set
};
static_assert(TOK_NOT_WORD_EDGE == 263 && TOK_SET == 273);

constexpr int TOK_NONE = -2;  // lexer: no token read yet

// Context of a byte, and of the next byte in `success`.
constexpr int CONTEXT_NEWLINE = 4;
constexpr int CONTEXT_WORD = 2;
constexpr int CONTEXT_OTHER = 1;

// Constraints: bit 4 + 2p + c (p: previous byte a newline, c: next byte a
// newline) and bit 2p + c (the same for word bytes); both must be set.
constexpr unsigned char CON_NONE = 0xFF;
constexpr unsigned char CON_LINE_START = 0xCF;
constexpr unsigned char CON_LINE_END = 0xAF;
constexpr unsigned char CON_WORD_START = 0xF2;
constexpr unsigned char CON_WORD_END = 0xF4;
constexpr unsigned char CON_WORD_EDGE = 0xF6;
constexpr unsigned char CON_NOT_WORD_EDGE = 0xF9;

// Letters and digits only: `_` is not a word byte for the word operators.
constexpr bool dfa_word_byte(int b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

constexpr std::array<unsigned char, 256> make_contexts() {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; b++)
        t[b] = b == '\n' ? CONTEXT_NEWLINE : dfa_word_byte(b) ? CONTEXT_WORD : CONTEXT_OTHER;
    return t;
}
constexpr std::array<unsigned char, 256> dfa_context = make_contexts();

// The next-byte contexts in which constraint `c` holds after a byte whose
// newline and word flags are `pn` and `pw`.
constexpr int constraint_contexts(unsigned c, int pn, int pw) {
    bool newline_next = (c >> (4 + 2 * pn + 1)) & 1;
    bool other_line_next = (c >> (4 + 2 * pn)) & 1;
    bool word_next = (c >> (2 * pw + 1)) & 1;
    bool nonword_next = (c >> (2 * pw)) & 1;
    return (newline_next && nonword_next ? CONTEXT_NEWLINE : 0) |
           (other_line_next && word_next ? CONTEXT_WORD : 0) |
           (other_line_next && nonword_next ? CONTEXT_OTHER : 0);
}
static_assert(constraint_contexts(CON_LINE_START, 1, 0) == 7 && constraint_contexts(CON_LINE_START, 0, 0) == 0);
static_assert(constraint_contexts(CON_LINE_END, 0, 1) == CONTEXT_NEWLINE);
static_assert(constraint_contexts(CON_WORD_START, 0, 0) == CONTEXT_WORD && constraint_contexts(CON_WORD_START, 0, 1) == 0);
static_assert(constraint_contexts(CON_WORD_END, 0, 1) == (CONTEXT_NEWLINE | CONTEXT_OTHER));
static_assert(constraint_contexts(CON_NOT_WORD_EDGE, 1, 1) == CONTEXT_WORD);

constexpr bool depends_on_newline(unsigned c) { return ((c & 0xC0) >> 2) != (c & 0x30); }
constexpr bool depends_on_letter(unsigned c) { return ((c & 0x0C) >> 2) != (c & 0x03); }
static_assert(depends_on_newline(CON_LINE_START) && !depends_on_newline(CON_LINE_END));
static_assert(depends_on_letter(CON_WORD_END) && !depends_on_letter(CON_LINE_START));

static bool consumes_byte(int tok) { return (tok >= 0 && tok < 256) || tok >= TOK_SET; }

// Anchors and word operators: positions that match no byte and constrain
// what follows them.
static bool is_context_token(int tok) { return tok >= TOK_LINE_START && tok <= TOK_NOT_WORD_EDGE; }

static unsigned char context_constraint(int tok) {
    switch (tok) {
    case TOK_LINE_START: return CON_LINE_START;
    case TOK_LINE_END: return CON_LINE_END;
    case TOK_WORD_START: return CON_WORD_START;
    case TOK_WORD_END: return CON_WORD_END;
    case TOK_WORD_EDGE: return CON_WORD_EDGE;
    case TOK_NOT_WORD_EDGE: return CON_NOT_WORD_EDGE;
    default: return CON_NONE;
    }
}

// ===========================================================================
// Storage: growth, character sets, position sets
// ===========================================================================

// Makes room for `needed` elements, doubling from at least 1.
template <class T>
static void dfa_reserve(T *&array, int &capacity, int needed) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (needed <= capacity) return;
    int cap = capacity > 0 ? capacity : 1;
    while (cap < needed) {
        if (cap > INT_MAX / 2) dfa_fail("Memory exhausted");
        cap *= 2;
    }
    void *p = realloc(array, static_cast<size_t>(cap) * sizeof(T));
    if (p == nullptr) dfa_fail("Memory exhausted");
    array = static_cast<T *>(p);
    capacity = cap;
}

static void *dfa_alloc(size_t bytes) {
    void *p = malloc(bytes);
    if (p == nullptr) dfa_fail("Memory exhausted");
    return p;
}

static void set_add(DfaCharSet &cs, int b) { cs.bits[b >> 5] |= 1u << (b & 31); }
static void set_remove(DfaCharSet &cs, int b) { cs.bits[b >> 5] &= ~(1u << (b & 31)); }

static void set_range(DfaCharSet &cs, int lo, int hi) {
    for (int b = lo; b <= hi; b++) set_add(cs, b);
}

static void set_complement(DfaCharSet &cs) {
    for (uint32_t &w : cs.bits) w = ~w;
}

// context_bytes[mask]: the bytes whose context is in `mask`.
constexpr std::array<DfaCharSet, 8> make_context_bytes() {
    std::array<DfaCharSet, 8> sets{};
    for (int mask = 0; mask < 8; mask++)
        for (int b = 0; b < 256; b++)
            if (dfa_context[b] & mask) sets[mask].bits[b >> 5] |= 1u << (b & 31);
    return sets;
}
constexpr std::array<DfaCharSet, 8> context_bytes = make_context_bytes();

static void positions_reserve(DfaPositionSet &s, int needed) { dfa_reserve(s.elems, s.capacity, needed); }

static void positions_free(DfaPositionSet &s) {
    free(s.elems);
    s = DfaPositionSet{};
}

// A constraint is a product: its newline half AND its word half.  The union
// of two constraints is again one only when one contains the other or they
// share a half; ORing any other pair (\> with \', ^ with \B) would make a
// position usable in contexts that neither allows.  Returns false then.
static bool constraint_union(unsigned char a, unsigned char b, unsigned char &out) {
    if ((a & b) == b) out = a;
    else if ((a & b) == a) out = b;
    else if ((a & 0xF0) == (b & 0xF0) || (a & 0x0F) == (b & 0x0F)) out = a | b;
    else return false;
    return true;
}

// Set order: index decreasing, then constraint increasing.
static bool position_before(DfaPosition a, DfaPosition b) {
    return a.index > b.index || (a.index == b.index && a.constraint < b.constraint);
}

// Folds the entries of each index into as few as possible: pairs whose
// union is one constraint become that constraint.  An index keeps several
// entries only for unions no single constraint can state.
static void positions_normalize(DfaPositionSet &s) {
    int out = 0;
    for (int lo = 0; lo < s.count;) {
        int hi = lo + 1;
        while (hi < s.count && s.elems[hi].index == s.elems[lo].index) hi++;
        DfaPosition *run = s.elems + lo;
        int n = hi - lo;
        for (bool changed = n > 1; changed;) {
            changed = false;
            for (int x = 0; x < n; x++)
                for (int y = x + 1; y < n;) {
                    if (constraint_union(run[x].constraint, run[y].constraint, run[x].constraint)) {
                        run[y] = run[--n];
                        changed = true;
                    } else {
                        y++;
                    }
                }
        }
        std::sort(run, run + n, position_before);
        memmove(s.elems + out, run, n * sizeof(DfaPosition));
        out += n;
        lo = hi;
    }
    s.count = out;
}

// Adds `p` to the set.
static void positions_insert(DfaPositionSet &s, DfaPosition p) {
    analysis_work += s.count;
    int lo = 0, hi = s.count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (position_before(s.elems[mid], p)) lo = mid + 1;
        else hi = mid;
    }
    if (lo < s.count && s.elems[lo].index == p.index && s.elems[lo].constraint == p.constraint) return;
    positions_reserve(s, s.count + 1);
    memmove(s.elems + lo + 1, s.elems + lo, (s.count - lo) * sizeof(DfaPosition));
    s.elems[lo] = p;
    s.count++;
    if ((lo > 0 && s.elems[lo - 1].index == p.index) || (lo + 1 < s.count && s.elems[lo + 1].index == p.index))
        positions_normalize(s);
}

// dst = dst ∪ src.  Merges from the back into room reserved behind dst, so
// nothing unread is overwritten, then closes the gap equal entries left.
static void positions_merge(DfaPositionSet &dst, const DfaPositionSet &src) {
    if (src.count == 0) return;
    int total = dst.count + src.count;
    analysis_work += total;
    positions_reserve(dst, total);
    DfaPosition *e = dst.elems;
    const DfaPosition *s = src.elems;
    int i = dst.count - 1, j = src.count - 1, k = total;
    bool shared_index = false;  // an index in both with other constraints
    while (j >= 0) {
        if (i >= 0 && e[i].index == s[j].index) {
            if (e[i].constraint == s[j].constraint) {
                e[--k] = e[i--];
                j--;
                continue;
            }
            shared_index = true;
        }
        if (i >= 0 && position_before(s[j], e[i])) e[--k] = e[i--];
        else e[--k] = s[j--];
    }
    if (k > i + 1) memmove(e + i + 1, e + k, (total - k) * sizeof(DfaPosition));
    dst.count = i + 1 + (total - k);
    if (shared_index) positions_normalize(dst);
}

static void positions_copy(DfaPositionSet &dst, const DfaPositionSet &src) {
    dst.count = 0;
    positions_reserve(dst, src.count);
    if (src.count > 0) memcpy(dst.elems, src.elems, src.count * sizeof(DfaPosition));
    dst.count = src.count;
}

// ===========================================================================
// Lexer
// ===========================================================================

static SyntaxBits dfa_syntax;
static bool dfa_syntax_set;

void dfa_select_syntax(SyntaxBits word) {
    dfa_syntax = word;
    dfa_syntax_set = true;
}

struct DfaLexer {
    Dfa *dfa;
    const unsigned char *text;
    int length;
    int pos;
    SyntaxBits syntax;
    int last;            // the previous token, TOK_NONE at the start
    bool operand_start;  // an operand should start here
    int parens;          // groups open
    int repeat_min;      // of the last TOK_REPEAT
    int repeat_max;      // 0 for none, unless repeat_zero
    bool repeat_zero;    // the maximum was written, and is 0 ({0}, {0,0})
};

// Stores `cs` once and returns its token.
static int set_token(Dfa *d, const DfaCharSet &cs) {
    for (int i = 0; i < d->char_set_count; i++)
        if (memcmp(&d->char_sets[i], &cs, sizeof cs) == 0) return TOK_SET + i;
    dfa_reserve(d->char_sets, d->char_set_capacity, d->char_set_count + 1);
    d->char_sets[d->char_set_count] = cs;
    return TOK_SET + d->char_set_count++;
}

// ORDER CLASS: tried in this order after "[".
struct DfaClass {
    const char *name;  // as written after "[", through ":]"
    bool (*member)(int b);
};
static bool class_alpha(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
static bool class_digit(int b) { return b >= '0' && b <= '9'; }
static const DfaClass dfa_classes[] = {
    {":alpha:]", class_alpha},
    {":upper:]", [](int b) { return b >= 'A' && b <= 'Z'; }},
    {":lower:]", [](int b) { return b >= 'a' && b <= 'z'; }},
    {":digit:]", class_digit},
    {":xdigit:]", [](int b) { return class_digit(b) || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }},
    {":space:]", [](int b) { return (b >= 9 && b <= 13) || b == ' '; }},
    {":punct:]",
     [](int b) { return (b >= 33 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 96) || (b >= 123 && b <= 126); }},
    {":alnum:]", [](int b) { return class_alpha(b) || class_digit(b); }},
    {":print:]", [](int b) { return b >= 32 && b <= 126; }},
    {":graph:]", [](int b) { return b >= 33 && b <= 126; }},
    {":cntrl:]", [](int b) { return b <= 31 || b == 127; }},
    {":blank:]", [](int b) { return b == 9 || b == ' '; }},
};

// After "[" inside brackets: a class name adds its bytes.  Returns false
// (consuming nothing) when none is written there.
static bool lex_class(DfaLexer &lx, DfaCharSet &cs) {
    for (const DfaClass &c : dfa_classes) {
        int n = static_cast<int>(strlen(c.name));
        if (lx.length - lx.pos >= n && memcmp(lx.text + lx.pos, c.name, n) == 0) {
            for (int b = 0; b < 256; b++)
                if (c.member(b)) set_add(cs, b);
            lx.pos += n;
            return true;
        }
    }
    return false;
}

static int bracket_byte(DfaLexer &lx) {
    if (lx.pos >= lx.length) dfa_fail("Unbalanced [");
    return lx.text[lx.pos++];
}

// bracket := "[" ["^"] item... "]", the "[" already read.
static int lex_bracket(DfaLexer &lx) {
    const SyntaxBits syn = lx.syntax;
    DfaCharSet cs{};
    int c = bracket_byte(lx);
    bool invert = c == '^';
    if (invert) c = bracket_byte(lx);
    for (bool first = true;; first = false, c = bracket_byte(lx)) {
        if (c == ']' && !first) break;
        if (c == '[' && (syn & SYN_CLASS_NAMES) && lex_class(lx, cs)) continue;
        if (c == '\\' && (syn & SYN_ESCAPE_IN_BRACKETS)) c = bracket_byte(lx);
        // x-y, and x-y-z is x-y and y-z, as the matcher reads them; a "-"
        // before the closing "]" is itself.
        bool ranged = false;
        while (lx.length - lx.pos >= 2 && lx.text[lx.pos] == '-' && lx.text[lx.pos + 1] != ']') {
            lx.pos++;
            int hi = bracket_byte(lx);
            if (hi == '\\' && (syn & SYN_ESCAPE_IN_BRACKETS)) hi = bracket_byte(lx);
            set_range(cs, c, hi);
            c = hi;
            ranged = true;
        }
        if (!ranged) set_add(cs, c);
    }
    if (invert) {
        set_complement(cs);
        if (syn & SYN_NEGATED_LIST_EXCLUDES_NEWLINE) set_remove(cs, '\n');
    }
    return set_token(lx.dfa, cs);
}

static int interval_byte(DfaLexer &lx) {
    if (lx.pos >= lx.length) dfa_fail("unfinished repeat count");
    return lx.text[lx.pos];
}

// A decimal count.  It stops growing at DFA_MAX_TOKENS: a larger count
// cannot be expanded anyway, and the value must not overflow.
static int interval_count(DfaLexer &lx) {
    int n = 0;
    while (lx.pos < lx.length && lx.text[lx.pos] >= '0' && lx.text[lx.pos] <= '9') {
        if (n < DFA_MAX_TOKENS) n = n * 10 + (lx.text[lx.pos] - '0');
        lx.pos++;
    }
    return n;
}

// interval := "{" [min] ["," [max]] "}" (or "\{ ... \}"), the opener already
// read.  No maximum means none (0); no check that min <= max.
static void lex_interval(DfaLexer &lx) {
    int c = interval_byte(lx);
    if (c >= '0' && c <= '9') lx.repeat_min = interval_count(lx);
    else if (c == ',') lx.repeat_min = 0;
    else dfa_fail("malformed repeat count");
    if (interval_byte(lx) == ',') {
        lx.pos++;
        int digits = lx.pos;
        lx.repeat_max = interval_count(lx);
        lx.repeat_zero = lx.pos > digits && lx.repeat_max == 0;
    } else {
        lx.repeat_max = lx.repeat_min;
        lx.repeat_zero = lx.repeat_min == 0 && c != ',';
    }
    if (!(lx.syntax & SYN_PLAIN_BRACES)) {
        if (interval_byte(lx) != '\\') dfa_fail("malformed repeat count");
        lx.pos++;
    }
    if (interval_byte(lx) != '}') dfa_fail("malformed repeat count");
    lx.pos++;
}

// Is the "$" just read followed by the end, a close-group, an alternation or
// (with newline alternation) a newline, as the dialect writes them?
static bool dollar_at_end(const DfaLexer &lx) {
    const SyntaxBits syn = lx.syntax;
    if (lx.pos == lx.length) return true;
    int c = lx.text[lx.pos];
    bool escaped = c == '\\' && lx.pos + 1 < lx.length;
    int op = escaped ? lx.text[lx.pos + 1] : c;
    if (op == ')' && escaped == !(syn & SYN_PLAIN_PARENS)) return true;
    if (op == '|' && escaped == !(syn & SYN_PLAIN_BAR) && !(syn & SYN_LIMITED_OPERATORS)) return true;
    return c == '\n' && (syn & SYN_NEWLINE_ALTERNATES);
}

static int lex_token(DfaLexer &lx) {
    const SyntaxBits syn = lx.syntax;
    if (lx.pos >= lx.length) return TOK_END;
    int c = lx.text[lx.pos++];
    bool backslash = c == '\\';
    if (backslash) {
        if (lx.pos >= lx.length) dfa_fail("Unfinished \\ escape");
        c = lx.text[lx.pos++];
    }
    bool words = backslash && !(syn & SYN_NO_WORD_OPERATORS);
    bool operator_here = !lx.operand_start || (syn & SYN_OPERATORS_ANYWHERE);
    switch (c) {
    case '\n':
        if ((syn & SYN_NEWLINE_ALTERNATES) && !(syn & SYN_LIMITED_OPERATORS) && !backslash) return TOK_ALTERNATE;
        break;
    case '|':
        if (!(syn & SYN_LIMITED_OPERATORS) && backslash == !(syn & SYN_PLAIN_BAR)) return TOK_ALTERNATE;
        break;
    case '(':
        if (backslash == !(syn & SYN_PLAIN_PARENS)) {
            lx.parens++;
            return TOK_OPEN;
        }
        break;
    case ')':
        if (backslash == !(syn & SYN_PLAIN_PARENS)) {
            if (lx.parens == 0 && (syn & SYN_UNMATCHED_CLOSE_LITERAL)) break;
            if (lx.parens > 0) lx.parens--;
            return TOK_CLOSE;
        }
        break;
    case '^':
        if (!backslash && ((syn & SYN_ANCHORS_ANYWHERE) || lx.last == TOK_NONE || lx.last == TOK_OPEN ||
                           lx.last == TOK_ALTERNATE))
            return TOK_LINE_START;
        break;
    case '$':
        if (!backslash && ((syn & SYN_ANCHORS_ANYWHERE) || dollar_at_end(lx))) return TOK_LINE_END;
        break;
    case '*':
        if (!backslash && operator_here) return TOK_STAR;
        break;
    case '+':
    case '?':
        if (!(syn & SYN_LIMITED_OPERATORS) && backslash == !!(syn & SYN_ESCAPED_PLUS_QUESTION) && operator_here)
            return c == '+' ? TOK_PLUS : TOK_OPTIONAL;
        break;
    case '{':  // where an operand should start, a brace is itself, as for '*'
        if ((syn & SYN_INTERVALS) && backslash == !(syn & SYN_PLAIN_BRACES) && operator_here) {
            lex_interval(lx);
            return TOK_REPEAT;
        }
        break;
    case '.':
        if (!backslash) {
            DfaCharSet cs{};
            set_range(cs, 0, 255);
            if (!(syn & SYN_DOT_MATCHES_NEWLINE)) set_remove(cs, '\n');
            if (syn & SYN_DOT_NOT_NUL) set_remove(cs, 0);
            return set_token(lx.dfa, cs);
        }
        break;
    case '[':
        if (!backslash) return lex_bracket(lx);
        break;
    case '<':
        if (words) return TOK_WORD_START;
        break;
    case '>':
        if (words) return TOK_WORD_END;
        break;
    case 'b':
        if (words) return TOK_WORD_EDGE;
        break;
    case 'B':
        if (words) return TOK_NOT_WORD_EDGE;
        break;
    case '`':
        if (words) return TOK_LINE_START;
        break;
    case '\'':
        if (words) return TOK_LINE_END;
        break;
    case 'w':
    case 'W':
        if (words) {
            DfaCharSet cs{};
            for (int b = 0; b < 256; b++)
                if (dfa_word_byte(b) || b == '_') set_add(cs, b);
            if (c == 'W') set_complement(cs);
            return set_token(lx.dfa, cs);
        }
        break;
    default:
        if (c >= '1' && c <= '9' && backslash && !(syn & SYN_NO_BACKREFS)) return TOK_BACKREF;
        break;
    }
    return c;
}

// The next token, keeping the operand-start state: on after an open-group
// and an alternation, off after anything that completes an operand, left
// alone by anchors, word operators and repetition operators.
static int lex(DfaLexer &lx) {
    int tok = lex_token(lx);
    if (tok == TOK_BACKREF) lx.dfa->uses |= DFA_USES_BACKREF;
    else if (tok == TOK_LINE_START || tok == TOK_LINE_END) lx.dfa->uses |= DFA_USES_LINE_ANCHOR;
    else if (is_context_token(tok)) lx.dfa->uses |= DFA_USES_WORD_CONTEXT;
    else if (tok == TOK_REPEAT) lx.dfa->uses |= DFA_USES_INTERVAL;
    if (tok == TOK_OPEN || tok == TOK_ALTERNATE) lx.operand_start = true;
    else if (consumes_byte(tok) || tok == TOK_BACKREF || tok == TOK_CLOSE || tok == TOK_REPEAT) lx.operand_start = false;
    lx.last = tok;
    return tok;
}

// ===========================================================================
// Parser: recursive descent emitting postfix tokens
// ===========================================================================

struct DfaParser {
    DfaLexer lx;
    Dfa *dfa;
    int tok;      // the lookahead
    int height;   // evaluation-stack height of the tokens emitted so far
    int nesting;  // groups open
};

static bool is_unary(int tok) { return tok == TOK_OPTIONAL || tok == TOK_STAR || tok == TOK_PLUS; }
static bool is_binary(int tok) { return tok == TOK_CONCAT || tok == TOK_ALTERNATE || tok == TOK_ALTERNATE_TOP; }

static void emit(DfaParser &ps, int tok) {
    Dfa *d = ps.dfa;
    if (d->token_count >= DFA_MAX_TOKENS) dfa_fail("Memory exhausted");
    dfa_reserve(d->tokens, d->token_capacity, d->token_count + 1);
    d->tokens[d->token_count++] = tok;
    if (is_binary(tok)) {
        ps.height--;
    } else if (!is_unary(tok)) {
        ps.height++;
        if (tok != TOK_EMPTY) d->leaf_count++;
    }
    d->depth = std::max(d->depth, ps.height);
}

static void parse_pattern(DfaParser &ps, bool top);

// atom := byte | set | backref | anchor | word token | "(" pattern ")" | nothing
static void parse_atom(DfaParser &ps) {
    int t = ps.tok;
    if (consumes_byte(t) || t == TOK_BACKREF || is_context_token(t)) {
        emit(ps, t);
        ps.tok = lex(ps.lx);
    } else if (t == TOK_OPEN) {
        if (++ps.nesting > DFA_MAX_NESTING) dfa_fail("Memory exhausted");
        ps.tok = lex(ps.lx);
        parse_pattern(ps, false);
        if (ps.tok != TOK_CLOSE) dfa_fail("Unbalanced (");
        ps.nesting--;
        ps.tok = lex(ps.lx);
    } else {
        emit(ps, TOK_EMPTY);
    }
}

// closure := atom { "?" | "*" | "+" | interval }
// An interval {m,n} on X: X+ when n is 0, then X? when m is 0, then m - 1
// copies of X, then copies of X? up to n in all; so {m,} is X+ and m - 1
// more copies, {,} is X*, and {m,n} with 0 < n < m is m copies.  A
// written maximum of 0 ({0}, {0,0}) leaves the empty string in X's place,
// as in the matcher.
static void parse_closure(DfaParser &ps) {
    int start = ps.dfa->token_count;
    parse_atom(ps);
    while (ps.tok == TOK_OPTIONAL || ps.tok == TOK_STAR || ps.tok == TOK_PLUS || ps.tok == TOK_REPEAT) {
        if (ps.tok == TOK_REPEAT) {
            int end = ps.dfa->token_count;
            int m = ps.lx.repeat_min, n = ps.lx.repeat_max;
            if (ps.lx.repeat_zero) {
                ps.dfa->token_count = start;  // X is one operand on the stack
                ps.height--;
                emit(ps, TOK_EMPTY);
                ps.tok = lex(ps.lx);
                continue;
            }
            if (n == 0) emit(ps, TOK_PLUS);
            if (m == 0) emit(ps, TOK_OPTIONAL);
            int i = 1;
            for (; i < m; i++) {
                for (int k = start; k < end; k++) emit(ps, ps.dfa->tokens[k]);
                emit(ps, TOK_CONCAT);
            }
            for (; i < n; i++) {
                for (int k = start; k < end; k++) emit(ps, ps.dfa->tokens[k]);
                emit(ps, TOK_OPTIONAL);
                emit(ps, TOK_CONCAT);
            }
        } else {
            emit(ps, ps.tok);
        }
        ps.tok = lex(ps.lx);
    }
}

// branch := closure { closure }
static void parse_branch(DfaParser &ps) {
    parse_closure(ps);
    while (ps.tok != TOK_CLOSE && ps.tok != TOK_ALTERNATE && ps.tok != TOK_END) {
        parse_closure(ps);
        emit(ps, TOK_CONCAT);
    }
}

// pattern := branch { "|" branch }
static void parse_pattern(DfaParser &ps, bool top) {
    parse_branch(ps);
    while (ps.tok == TOK_ALTERNATE) {
        ps.tok = lex(ps.lx);
        parse_branch(ps);
        emit(ps, top ? TOK_ALTERNATE_TOP : TOK_ALTERNATE);
    }
}

// The whole pattern, then the end marker: (pattern) TOK_END TOK_CONCAT.
static void parse(Dfa *d, const char *text, int length) {
    if (!dfa_syntax_set) dfa_fail("No syntax specified");
    DfaParser ps{};
    ps.dfa = d;
    ps.lx.dfa = d;
    ps.lx.text = reinterpret_cast<const unsigned char *>(text);
    ps.lx.length = length;
    ps.lx.syntax = dfa_syntax;
    ps.lx.last = TOK_NONE;
    ps.lx.operand_start = true;
    ps.tok = lex(ps.lx);
    parse_pattern(ps, true);
    if (ps.tok != TOK_END) dfa_fail("Unbalanced )");
    emit(ps, TOK_END);
    emit(ps, TOK_CONCAT);
}

// ===========================================================================
// Required strings
// ===========================================================================

// What a subexpression says about the bytes of its matches.  Every match of
// it starts with `left`, ends with `right` and contains `in`; when `exact`
// is set, it has the one match `text` (and left, right and in equal text).
// Why each rule below is sound: a match of XY is a match of X followed at
// once by a match of Y, so it holds X.right + Y.left and, when X has the one
// match text, starts with X.text + Y.left; a match of X|Y is a match of X or
// of Y, so only what both promise survives; X+ is X followed by more, so
// X's left and X's right (of its last copy) and X.in stay; X* and X? may be
// empty and promise nothing.  Anchors and word operators consume no byte
// and add nothing to a match's bytes, as the empty string does; a set of
// one byte is that byte; any other set, and a back reference (whose text is
// unknown), promises nothing.  Strings are cut to DFA_MUST_MAX bytes: a
// prefix of a required start, a suffix of a required end and a part of a
// required substring are required as well.
//
// Beside the one string, a list: `texts`, when `finite`, is every match of
// the subexpression (alternatives of fixed texts: timeout|refused); `any`,
// when not empty, holds strings one of which every match contains (none of
// them empty).  A concatenation keeps the better list of its parts (or its
// `in`), an alternation the union of its parts' lists when both have one,
// a loop of at least one pass its body's list.  Lists hold at most
// DFA_MUST_SET_MAX strings.
struct DfaMust {
    bool exact;
    std::string text, left, right, in;
    bool finite;
    std::vector<std::string> texts, any;
};

using MustList = std::vector<std::string>;

// Is list `a` a better filter than `b`?  Its shortest string is longer, or
// as long with fewer strings; an empty list is no filter.
static bool better_list(const MustList &a, const MustList &b) {
    if (a.empty() || b.empty()) return !a.empty();
    auto shortest = [](const MustList &l) {
        size_t n = l[0].size();
        for (const std::string &x : l) n = std::min(n, x.size());
        return n;
    };
    size_t sa = shortest(a), sb = shortest(b);
    return sa > sb || (sa == sb && a.size() < b.size());
}

// a ∪ b without repeats, or nothing when that is too long.
static bool list_union(const MustList &a, const MustList &b, MustList &out) {
    out = a;
    for (const std::string &x : b)
        if (std::find(out.begin(), out.end(), x) == out.end()) out.push_back(x);
    if (out.size() > static_cast<size_t>(DFA_MUST_SET_MAX)) out.clear();
    return !out.empty();
}

// After the rules: the whole matches of a finite subexpression are also
// strings one of which each match contains (when none is empty), and the
// one string `in` is a list of one.
static void must_lists(DfaMust &m) {
    if (m.finite && std::find(m.texts.begin(), m.texts.end(), std::string()) == m.texts.end() &&
        better_list(m.texts, m.any))
        m.any = m.texts;
    if (!m.in.empty() && better_list(MustList{m.in}, m.any)) m.any = MustList{m.in};
}

static const std::string &longer(const std::string &a, const std::string &b) { return b.size() > a.size() ? b : a; }

static void must_cut(DfaMust &m) {
    constexpr size_t cap = DFA_MUST_MAX;
    if (m.exact && m.text.size() > cap) {
        m.exact = false;
        m.text.clear();
    }
    if (m.left.size() > cap) m.left.resize(cap);
    if (m.right.size() > cap) m.right.erase(0, m.right.size() - cap);
    if (m.in.size() > cap) m.in.resize(cap);
    for (const std::string &x : m.texts)
        if (x.size() > cap || m.texts.size() > static_cast<size_t>(DFA_MUST_SET_MAX)) m.finite = false;
    if (!m.finite) m.texts.clear();
    for (std::string &x : m.any)
        if (x.size() > cap) x.resize(cap);
}

static DfaMust must_exact(std::string text) {
    DfaMust m{true, text, text, text, text, true, {text}, {}};
    must_lists(m);
    return m;
}

// The byte of a one-byte set, or -1.
static int single_byte(const DfaCharSet &cs) {
    int found = -1;
    for (int b = 0; b < 256; b++)
        if (dfa_set_has(cs, b)) {
            if (found >= 0) return -1;
            found = b;
        }
    return found;
}

static DfaMust must_leaf(const Dfa *d, int t) {
    if (t >= 0 && t < 256) return must_exact(std::string(1, static_cast<char>(t)));
    if (t >= TOK_SET) {
        int b = single_byte(d->char_sets[t - TOK_SET]);
        return b >= 0 ? must_exact(std::string(1, static_cast<char>(b))) : DfaMust{};
    }
    if (t == TOK_BACKREF) return DfaMust{};
    return must_exact(std::string());  // empty, end marker, anchors, word operators
}

static DfaMust must_concat(const DfaMust &x, const DfaMust &y) {
    DfaMust m{};
    m.exact = x.exact && y.exact;
    if (m.exact) m.text = x.text + y.text;
    m.left = x.exact ? x.text + y.left : x.left;
    m.right = y.exact ? x.right + y.text : y.right;
    m.in = longer(longer(x.in, y.in), longer(x.right + y.left, longer(m.left, m.right)));
    m.finite = x.finite && y.finite && x.texts.size() * y.texts.size() <= static_cast<size_t>(DFA_MUST_SET_MAX);
    if (m.finite)
        for (const std::string &a : x.texts)
            for (const std::string &b : y.texts) m.texts.push_back(a + b);
    m.any = better_list(y.any, x.any) ? y.any : x.any;
    must_lists(m);
    return m;
}

static DfaMust must_alternate(const DfaMust &x, const DfaMust &y) {
    DfaMust m{};
    m.exact = x.exact && y.exact && x.text == y.text;
    if (m.exact) m.text = x.text;
    size_t n = 0;
    while (n < x.left.size() && n < y.left.size() && x.left[n] == y.left[n]) n++;
    m.left = x.left.substr(0, n);
    n = 0;
    while (n < x.right.size() && n < y.right.size() && x.right[x.right.size() - 1 - n] == y.right[y.right.size() - 1 - n])
        n++;
    m.right = x.right.substr(x.right.size() - n);
    m.in = longer(m.left, m.right);
    if (x.in == y.in) m.in = longer(m.in, x.in);
    m.finite = x.finite && y.finite && list_union(x.texts, y.texts, m.texts);
    if (!x.any.empty() && !y.any.empty()) (void)list_union(x.any, y.any, m.any);
    must_lists(m);
    return m;
}

// X? matches X or nothing.
static void must_optional(DfaMust &x) {
    DfaMust m{};
    m.finite = x.finite && list_union(x.texts, MustList{std::string()}, m.texts);
    x = std::move(m);
}

// Does the pattern hold an anchor, a word operator or a back reference (a
// match that depends on bytes outside it)?
static bool depends_on_context(const Dfa *d) {
    for (int i = 0; i < d->token_count; i++)
        if (is_context_token(d->tokens[i]) || d->tokens[i] == TOK_BACKREF) return true;
    return false;
}

static void make_must_set(DfaMustSet &set, const MustList &list, bool exact);

// Finds the required string of the postfix pattern into d->must.
static void find_must(Dfa *d) {
    std::vector<DfaMust> stack;
    for (int i = 0; i < d->token_count; i++) {
        int t = d->tokens[i];
        if (t == TOK_STAR) {
            stack.back() = DfaMust{};
        } else if (t == TOK_OPTIONAL) {
            must_optional(stack.back());
        } else if (t == TOK_PLUS) {
            DfaMust &x = stack.back();
            x.exact = false;
            x.text.clear();
            x.finite = false;
            x.texts.clear();
        } else if (is_binary(t)) {
            DfaMust y = std::move(stack.back());
            stack.pop_back();
            DfaMust &x = stack.back();
            x = t == TOK_CONCAT ? must_concat(x, y) : must_alternate(x, y);
        } else {
            stack.push_back(must_leaf(d, t));
        }
        must_cut(stack.back());
    }
    // Exactly one entry is left.  Its required start is taken on a tie: then
    // a match can begin at an occurrence of it only.
    const DfaMust &root = stack.back();
    d->must_prefix = root.left.size() >= root.in.size() && !root.left.empty() && !depends_on_context(d);
    const std::string &best = d->must_prefix ? root.left : root.in;
    d->must_len = static_cast<int>(best.size());
    if (d->must_len > 0) {
        d->must = static_cast<char *>(dfa_alloc(best.size()));
        memcpy(d->must, best.data(), best.size());
        d->must_key = rarest_byte(d->must, best.size());
    }
    // A list of two bytes or longer each is searched instead when the one
    // string is shorter than its shortest.
    // The one string is searched for faster, and three bytes of it reject
    // most subjects already.
    const MustList &any = root.any;
    if (any.size() < 2 || best.size() >= 3 || !better_list(any, MustList{best})) return;
    for (const std::string &x : any)
        if (x.size() < 2) return;
    MustList texts = root.texts, sorted = any;
    std::sort(texts.begin(), texts.end());
    std::sort(sorted.begin(), sorted.end());
    free(d->must);
    d->must = nullptr;
    d->must_len = 0;
    d->must_prefix = false;
    make_must_set(d->must_set, any, root.finite && texts == sorted && !depends_on_context(d));
}

// Rank of a byte by how often it comes in logs and prose: 3 for the space
// and the commonest letters, 2 for other lowercase letters and digits, 1
// for capitals and common punctuation, 0 for the rest.
constexpr std::array<unsigned char, 256> make_byte_ranks() {
    std::array<unsigned char, 256> r{};
    for (int b = 0; b < 256; b++) {
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) r[b] = 2;
        else if ((b >= 'A' && b <= 'Z') || b == '.' || b == '/' || b == ',' || b == ':' || b == '-' || b == '_' || b == '\t')
            r[b] = 1;
    }
    for (const char *p = " etaoinsrhl"; *p != '\0'; p++) r[static_cast<unsigned char>(*p)] = 3;
    return r;
}
constexpr std::array<unsigned char, 256> byte_ranks = make_byte_ranks();

int rarest_byte(const char *text, size_t length) {
    size_t best = 0;
    for (size_t i = 1; i < length; i++)
        if (byte_ranks[static_cast<unsigned char>(text[i])] < byte_ranks[static_cast<unsigned char>(text[best])]) best = i;
    return static_cast<int>(best);
}

// Candidates come in increasing order of their start, so the first one
// that compares equal is the first occurrence.
const char *find_text(const char *hay, size_t size, const char *needle, size_t length, size_t key) {
    if (length > size) return nullptr;
    const unsigned char k = static_cast<unsigned char>(needle[key]);
    if (length == 1) return static_cast<const char *>(memchr(hay, k, size));  // nothing to compare
    const char *p = hay + key;
    const char *last = hay + (size - length) + key;  // the key byte of the last start that fits
    while (p <= last) {
        p = static_cast<const char *>(memchr(p, k, static_cast<size_t>(last - p) + 1));
        if (p == nullptr) return nullptr;
        const char *candidate = p - key;
        size_t i = 0;  // short needles: a call to memcmp costs more than the loop
        while (i < length && candidate[i] == needle[i]) i++;
        if (i == length) return candidate;
        p++;
    }
    return nullptr;
}

// The two bytes of a string that find_any compares first: the rarest, and
// the rarest of the others (on a tie the farthest from the first, so that
// common pairs of neighbours such as "re" are not what is looked for).
static void must_pair(const std::string &text, unsigned char &first, unsigned char &second) {
    size_t a = static_cast<size_t>(rarest_byte(text.data(), text.size()));
    size_t b = a == 0 ? 1 : 0;
    auto distance = [a](size_t i) { return i > a ? i - a : a - i; };
    for (size_t i = 0; i < text.size(); i++) {
        if (i == a) continue;
        int ri = byte_ranks[static_cast<unsigned char>(text[i])], rb = byte_ranks[static_cast<unsigned char>(text[b])];
        if (ri < rb || (ri == rb && distance(i) > distance(b))) b = i;
    }
    first = static_cast<unsigned char>(std::min(a, b));
    second = static_cast<unsigned char>(std::max(a, b));
}

// Fills `set` with the strings of `list` (2 to DFA_MUST_SET_MAX strings of
// 2 to DFA_MUST_MAX bytes).
static void make_must_set(DfaMustSet &set, const MustList &list, bool exact) {
    set.count = static_cast<int>(list.size());
    set.exact = exact;
    set.reach = 0;
    set.shortest = DFA_MUST_MAX;
    for (int k = 0; k < set.count; k++) {
        const std::string &x = list[static_cast<size_t>(k)];
        set.texts[k] = static_cast<char *>(dfa_alloc(x.size()));
        memcpy(set.texts[k], x.data(), x.size());
        set.lengths[k] = static_cast<int>(x.size());
        must_pair(x, set.offsets[k][0], set.offsets[k][1]);
        set.reach = std::max(set.reach, static_cast<int>(set.offsets[k][1]));
        set.shortest = std::min(set.shortest, set.lengths[k]);
    }
}

// Does one of the strings of `set` begin at `at` (with `room` bytes there)?
static bool must_set_at(const DfaMustSet &set, const char *at, size_t room) {
    for (int k = 0; k < set.count; k++) {
        size_t n = static_cast<size_t>(set.lengths[k]);
        if (n <= room && at[set.offsets[k][0]] == set.texts[k][set.offsets[k][0]] &&
            at[set.offsets[k][1]] == set.texts[k][set.offsets[k][1]] && memcmp(at, set.texts[k], n) == 0)
            return true;
    }
    return false;
}

#if defined(__SSE2__)
// The positions among the sixteen at `p` where both chosen bytes of one of
// the N strings sit (bit i for p + i).
template <int N>
[[gnu::always_inline]] static inline unsigned pair_hits(const int *at1, const int *at2, const __m128i *first,
                                                        const __m128i *second, const char *p) {
    __m128i hits = _mm_setzero_si128();
    for (int k = 0; k < N; k++) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at1[k]));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at2[k]));
        hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(a, first[k]), _mm_cmpeq_epi8(b, second[k])));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// find_any over blocks of sixteen positions, for N strings (so that the
// loop over them unrolls and their bytes stay in registers).  The last
// block overlaps the one before it, its old positions masked off; the
// positions after it (fewer than `reach`) are left to the caller.  The
// caller makes sure that size >= reach + 16.
template <int N>
static const char *find_any_blocks(const DfaMustSet &set, const char *hay, size_t size, const char **rest) {
    __m128i first[N], second[N];
    int at1[N], at2[N];
    for (int k = 0; k < N; k++) {
        at1[k] = set.offsets[k][0];
        at2[k] = set.offsets[k][1];
        first[k] = _mm_set1_epi8(set.texts[k][at1[k]]);
        second[k] = _mm_set1_epi8(set.texts[k][at2[k]]);
    }
    const char *end = hay + size;
    const char *last = end - set.reach - 16;  // the last block whose loads stay inside
    for (const char *p = hay;; p += 16) {
        unsigned skip = 0;
        if (p > last) {
            if (p == last + 16) break;
            skip = static_cast<unsigned>(p - last);  // already looked at
            p = last;
        }
        unsigned bits = pair_hits<N>(at1, at2, first, second, p) >> skip << skip;
        for (; bits != 0; bits &= bits - 1) {
            const char *at = p + __builtin_ctz(bits);
            if (must_set_at(set, at, static_cast<size_t>(end - at))) return at;
        }
        if (p == last) break;
    }
    *rest = last + 16;
    return nullptr;
}
#endif

// Sixteen positions at a time, each string's two chosen bytes are compared
// at their offsets (SSE2: two loads, two compares and an AND per string and
// block); a position where both bytes of some string sit is compared in
// full.  Over the service log, timeout|refused|denied|reset|limited: about
// 3 instructions a byte in all, at a few times the automaton's speed.
const char *find_any(const DfaMustSet &set, const char *hay, size_t size) {
    const char *p = hay;
    const char *end = hay + size;
#if defined(__SSE2__)
    if (size >= static_cast<size_t>(set.reach) + 16) {
        using Blocks = const char *(*)(const DfaMustSet &, const char *, size_t, const char **);
        static constexpr Blocks by_count[DFA_MUST_SET_MAX + 1] = {
            nullptr,
            nullptr,
            find_any_blocks<2>,
            find_any_blocks<3>,
            find_any_blocks<4>,
            find_any_blocks<5>,
            find_any_blocks<6>,
            find_any_blocks<7>,
            find_any_blocks<8>,
        };
        static_assert(DFA_MUST_SET_MAX == 8);
        if (const char *at = by_count[set.count](set, hay, size, &p)) return at;
    }
#endif
    for (const char *last = end - set.shortest; p <= last; p++)
        if (must_set_at(set, p, static_cast<size_t>(end - p))) return p;
    return nullptr;
}

// ===========================================================================
// Analysis: follow sets and their closure
// ===========================================================================

// Scratch of the closure.
struct DfaClosure {
    DfaPositionSet expanded;  // context tokens with the constraints they were expanded with
    DfaPositionSet work;      // still to expand
    DfaPositionSet found;     // the result, unsorted
};

static void closure_visit(const Dfa *d, DfaClosure &cl, unsigned index, unsigned char constraint) {
    if ((constraint & 0xF0) == 0 || (constraint & 0x0F) == 0) return;  // holds in no context
    DfaPosition p{index, constraint};
    if (!is_context_token(d->tokens[index]) && d->tokens[index] != TOK_EMPTY) {
        positions_reserve(cl.found, cl.found.count + 1);
        cl.found.elems[cl.found.count++] = p;
        return;
    }
    const DfaPositionSet &x = cl.expanded;
    int lo = 0, hi = x.count;  // the first entry of this index
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (x.elems[mid].index > index) lo = mid + 1;
        else hi = mid;
    }
    for (; lo < x.count && x.elems[lo].index == index; lo++)
        if ((x.elems[lo].constraint & constraint) == constraint) return;  // nothing new to pass on
    positions_insert(cl.expanded, p);
    positions_reserve(cl.work, cl.work.count + 1);
    cl.work.elems[cl.work.count++] = p;
}

// out = `in` with every anchor and word-operator member replaced by the
// members of its follow set, their constraint ANDed with the operator's.  An
// operator is expanded again only when it is reached in new contexts.
static void close_positions(const Dfa *d, DfaClosure &cl, const DfaPositionSet &in, DfaPositionSet &out) {
    cl.found.count = 0;
    cl.expanded.count = 0;
    for (int i = 0; i < in.count; i++) closure_visit(d, cl, in.elems[i].index, in.elems[i].constraint);
    while (cl.work.count > 0) {
        DfaPosition p = cl.work.elems[--cl.work.count];
        unsigned char c = p.constraint & context_constraint(d->tokens[p.index]);
        const DfaPositionSet &f = d->follows[p.index];
        for (int i = 0; i < f.count; i++) closure_visit(d, cl, f.elems[i].index, c & f.elems[i].constraint);
    }
    DfaPosition *e = cl.found.elems;
    std::sort(e, e + cl.found.count, position_before);
    out.count = 0;
    positions_reserve(out, cl.found.count);
    for (int i = 0; i < cl.found.count; i++)
        if (i == 0 || e[i].index != e[i - 1].index || e[i].constraint != e[i - 1].constraint) out.elems[out.count++] = e[i];
    positions_normalize(out);
}

// What the evaluation of a subexpression leaves on the analysis stack.
struct DfaNodeInfo {
    bool nullable;
    DfaPositionSet first;
    DfaPositionSet last;
};

static void drop_follows(Dfa *d) {
    for (int i = 0; i < d->token_count; i++) positions_free(d->follows[i]);
    free(d->follows);
    d->follows = nullptr;
}

// Adds `first` to the follow set of every position in `last`.
static void add_follows(Dfa *d, const DfaPositionSet &last, const DfaPositionSet &first) {
    for (int i = 0; i < last.count && analysis_work <= DFA_ANALYSIS_BUDGET; i++)
        positions_merge(d->follows[last.elems[i].index], first);
}

static int find_state(Dfa *d, const DfaPositionSet &positions, int after_newline, int after_letter);

static bool any_depends_on_newline(const DfaPositionSet &s) {
    for (int i = 0; i < s.count; i++)
        if (depends_on_newline(s.elems[i].constraint)) return true;
    return false;
}

static bool any_depends_on_letter(const DfaPositionSet &s) {
    for (int i = 0; i < s.count; i++)
        if (depends_on_letter(s.elems[i].constraint)) return true;
    return false;
}

// Computes nullable/firstpos/lastpos over the postfix tokens, fills the
// follow sets, closes those of the byte, set, back-reference and end
// positions, and makes state 0 from the closed firstpos of the whole.
// False, with nothing of the analysis kept, when it passed its budget.
static bool analyse(Dfa *d) {
    analysis_work = 0;
    int n = d->token_count;
    d->follows = static_cast<DfaPositionSet *>(calloc(n, sizeof(DfaPositionSet)));
    if (d->follows == nullptr) dfa_fail("Memory exhausted");
    DfaNodeInfo *stack = static_cast<DfaNodeInfo *>(calloc(d->depth, sizeof(DfaNodeInfo)));
    if (stack == nullptr) dfa_fail("Memory exhausted");
    int top = 0;
    for (int i = 0; i < n; i++) {
        if (analysis_work > DFA_ANALYSIS_BUDGET) {
            for (int k = 0; k < top; k++) {
                positions_free(stack[k].first);
                positions_free(stack[k].last);
            }
            free(stack);
            drop_follows(d);
            return false;
        }
        int t = d->tokens[i];
        if (t == TOK_EMPTY) {
            stack[top++] = DfaNodeInfo{true, {}, {}};
        } else if (is_unary(t)) {
            DfaNodeInfo &x = stack[top - 1];
            if (t != TOK_OPTIONAL) add_follows(d, x.last, x.first);
            if (t != TOK_PLUS) x.nullable = true;
        } else if (t == TOK_CONCAT) {
            DfaNodeInfo &l = stack[top - 2], &r = stack[top - 1];
            add_follows(d, l.last, r.first);
            if (l.nullable) positions_merge(l.first, r.first);
            if (r.nullable) {
                positions_merge(r.last, l.last);
            }
            std::swap(l.last, r.last);
            l.nullable = l.nullable && r.nullable;
            positions_free(r.first);
            positions_free(r.last);
            top--;
        } else if (is_binary(t)) {
            DfaNodeInfo &l = stack[top - 2], &r = stack[top - 1];
            positions_merge(l.first, r.first);
            positions_merge(l.last, r.last);
            l.nullable = l.nullable || r.nullable;
            positions_free(r.first);
            positions_free(r.last);
            top--;
        } else {  // a leaf: a position of its own
            DfaNodeInfo x{t == TOK_BACKREF, {}, {}};
            positions_insert(x.first, DfaPosition{static_cast<unsigned>(i), CON_NONE});
            positions_insert(x.last, DfaPosition{static_cast<unsigned>(i), CON_NONE});
            stack[top++] = x;
        }
    }
    DfaNodeInfo root = stack[0];  // exactly one entry is left
    free(stack);

    DfaClosure cl{};
    DfaPositionSet closed{};
    bool within = true;
    for (int i = 0; i < n && within; i++) {
        int t = d->tokens[i];
        if (!(consumes_byte(t) || t == TOK_BACKREF || t == TOK_END)) continue;
        close_positions(d, cl, d->follows[i], closed);
        std::swap(d->follows[i], closed);
        within = analysis_work <= DFA_ANALYSIS_BUDGET;
    }
    if (within) {
        close_positions(d, cl, root.first, closed);
        find_state(d, closed, any_depends_on_newline(closed), 0);
    } else {
        drop_follows(d);
    }
    positions_free(closed);
    positions_free(root.first);
    positions_free(root.last);
    positions_free(cl.found);
    positions_free(cl.expanded);
    positions_free(cl.work);
    return within;
}

// ===========================================================================
// States
// ===========================================================================

static int positions_hash(const DfaPositionSet &s) {
    unsigned h = 0;
    for (int i = 0; i < s.count; i++) h ^= s.elems[i].index + s.elems[i].constraint;
    return static_cast<int>(h);
}

static bool same_positions(const DfaPositionSet &a, const DfaPositionSet &b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; i++)
        if (a.elems[i].index != b.elems[i].index || a.elems[i].constraint != b.elems[i].constraint) return false;
    return true;
}

// Rebuilds the hash index with one bucket per state slot (a power of two).
static void rehash_states(Dfa *d) {
    free(d->state_hash_heads);
    d->state_hash_heads = static_cast<int *>(dfa_alloc(static_cast<size_t>(d->state_capacity) * sizeof(int)));
    std::fill_n(d->state_hash_heads, d->state_capacity, -1);
    unsigned mask = static_cast<unsigned>(d->state_capacity) - 1;
    for (int i = 0; i < d->state_count; i++) {
        int &head = d->state_hash_heads[static_cast<unsigned>(d->states[i].hash) & mask];
        d->state_hash_next[i] = head;
        head = i;
    }
}

// The number of the state made of `positions` entered with these flags,
// made (with a copy of the positions) if it does not exist yet.
static int find_state(Dfa *d, const DfaPositionSet &positions, int after_newline, int after_letter) {
    int hash = positions_hash(positions);
    if (d->state_capacity > 0) {
        unsigned mask = static_cast<unsigned>(d->state_capacity) - 1;
        for (int i = d->state_hash_heads[static_cast<unsigned>(hash) & mask]; i >= 0; i = d->state_hash_next[i]) {
            const DfaState &st = d->states[i];
            if (st.hash == hash && st.after_newline == after_newline && st.after_letter == after_letter &&
                same_positions(st.positions, positions))
                return i;
        }
    }
    int old_capacity = d->state_capacity;
    dfa_reserve(d->states, d->state_capacity, d->state_count + 1);
    if (d->state_capacity != old_capacity) {
        int next_capacity = old_capacity;
        dfa_reserve(d->state_hash_next, next_capacity, d->state_capacity);
    }
    int s = d->state_count;
    DfaState &st = d->states[s];
    st = DfaState{};
    st.hash = hash;
    positions_copy(st.positions, positions);
    st.after_newline = static_cast<unsigned char>(after_newline);
    st.after_letter = static_cast<unsigned char>(after_letter);
    for (int i = 0; i < positions.count; i++) {
        int t = d->tokens[positions.elems[i].index];
        unsigned char c = positions.elems[i].constraint;
        if (t == TOK_BACKREF) st.has_backref = 1;
        if (t == TOK_END && constraint_contexts(c, after_newline, after_letter) != 0) st.accept_constraint |= c;
    }
    if (st.has_backref) st.accept_constraint = 0xFF;
    d->state_count++;
    if (d->state_capacity != old_capacity) {
        rehash_states(d);
    } else {
        int &head = d->state_hash_heads[static_cast<unsigned>(hash) & (static_cast<unsigned>(d->state_capacity) - 1)];
        d->state_hash_next[s] = head;
        head = s;
    }
    return s;
}

// The state of state 0's positions entered after a byte of context `ctx`
// (the default target of every table, and where a scan that begins after a
// byte of the subject starts).  A newline gives state 0 itself.
static int restart_state(Dfa *d, int ctx) {
    if (ctx == CONTEXT_NEWLINE) return 0;
    int &cached = ctx == CONTEXT_WORD ? d->start_after_word : d->start_after_other;
    if (cached < 0) {
        const DfaPositionSet s0 = d->states[0].positions;  // find_state may move the states
        cached = find_state(d, s0, 0, ctx == CONTEXT_WORD && any_depends_on_letter(s0));
    }
    return cached;
}

// The start state of a scan that begins after `previous` (a byte, or
// DFA_TEXT_START).
static int start_state(Dfa *d, int previous) {
    if (previous == DFA_TEXT_START) return 0;
    return restart_state(d, dfa_word_byte(previous) ? CONTEXT_WORD : CONTEXT_OTHER);
}

// ===========================================================================
// Transition tables
// ===========================================================================

// Grows the per-state arrays, doubling `table_slots`, until `needed` states fit.
[[gnu::noinline]] static void grow_slots(Dfa *d, int needed) {
    int old = d->table_slots;
    int slots = old > 0 ? old : 1;
    while (slots < needed) {
        if (slots > INT_MAX / 2) dfa_fail("Memory exhausted");
        slots *= 2;
    }
    int o = old;
    dfa_reserve(d->state_row, o, slots);
    std::fill(d->state_row + old, d->state_row + slots, -1);
    o = old;
    dfa_reserve(d->state_fast, o, slots);
    std::fill(d->state_fast + old, d->state_fast + slots, false);
    o = old;
    dfa_reserve(d->success, o, slots);
    std::fill(d->success + old, d->success + slots, 0);
    o = old;
    dfa_reserve(d->newline_transitions, o, slots);
    std::fill(d->newline_transitions + old, d->newline_transitions + slots, -1);
    d->table_slots = slots;
}

// Every entry point checks this first: an anchored run costs little, and a
// sub or split may start one at each byte that can begin a match.
static inline void ensure_slots(Dfa *d, int needed) {
    if (needed > d->table_slots) grow_slots(d, needed);
}

// Drops every table; the states stay, and so does the room of the rows.
static void flush_tables(Dfa *d) {
    std::fill(d->state_row, d->state_row + d->table_slots, -1);
    d->table_count = 0;
    d->flush_count++;
}

// Positions of a state that move on the same bytes.
struct DfaGroup {
    DfaCharSet label;
    DfaPositionSet positions;
};

// Splits the positions of a state that can take a byte into groups with
// disjoint labels; returns the number of groups (at most 256).
static int group_positions(const Dfa *d, const DfaState &st, DfaGroup *groups) {
    int count = 0;
    for (int i = 0; i < st.positions.count; i++) {
        DfaPosition pos = st.positions.elems[i];
        int t = d->tokens[pos.index];
        if (!consumes_byte(t)) continue;
        DfaCharSet bytes{};
        if (t < 256) set_add(bytes, t);
        else bytes = d->char_sets[t - TOK_SET];
        const DfaCharSet &allowed = context_bytes[constraint_contexts(pos.constraint, st.after_newline, st.after_letter)];
        bool left = false;
        for (int w = 0; w < 8; w++) left |= (bytes.bits[w] &= allowed.bits[w]) != 0;
        if (!left) continue;
        int existing = count;
        for (int g = 0; g < existing && left; g++) {
            DfaCharSet inside{}, outside{};
            bool meets = false, beyond = false;
            for (int w = 0; w < 8; w++) {
                inside.bits[w] = groups[g].label.bits[w] & bytes.bits[w];
                outside.bits[w] = groups[g].label.bits[w] & ~bytes.bits[w];
                meets |= inside.bits[w] != 0;
                beyond |= outside.bits[w] != 0;
            }
            if (!meets) continue;
            if (beyond) {  // the part of the label this position does not take splits off
                groups[count] = DfaGroup{outside, {}};
                positions_copy(groups[count].positions, groups[g].positions);
                count++;
                groups[g].label = inside;
            }
            positions_insert(groups[g].positions, pos);
            left = false;
            for (int w = 0; w < 8; w++) left |= (bytes.bits[w] &= ~inside.bits[w]) != 0;
        }
        if (left) {
            groups[count] = DfaGroup{bytes, {}};
            positions_insert(groups[count].positions, pos);
            count++;
        }
    }
    return count;
}

// Row entries: the offset of the next state's row (row number x 256) when
// the scan may go on there without a test, else ROW_NEWLINE for the
// newline byte (its target depends on the state: newline_transitions) or
// ROW_SLOW(t) for state t.  A slow entry whose state has since got a row
// it may run through is made fast when the scan next follows it.
constexpr int ROW_NEWLINE = -1;
constexpr int row_slow(int t) { return -2 - t; }
constexpr int slow_state(int entry) { return -2 - entry; }

static int row_entry(const Dfa *d, int t) {
    return d->state_fast[t] && d->state_row[t] >= 0 ? d->state_row[t] * 256 : row_slow(t);
}

// Builds the table of state `s` (first dropping all tables at the cap) and
// its `success` and `newline_transitions` entries.
static void build_table(Dfa *d, int s) {
    if (d->table_count >= dfa_table_cap) flush_tables(d);
    d->table_count++;

    const DfaState st = d->states[s];  // a copy: find_state may move the array
    int accepts = 0;
    for (int i = 0; i < st.positions.count; i++)
        if (d->tokens[st.positions.elems[i].index] == TOK_END)
            accepts |= constraint_contexts(st.positions.elems[i].constraint, st.after_newline, st.after_letter);
    if (st.has_backref) accepts = CONTEXT_NEWLINE | CONTEXT_WORD | CONTEXT_OTHER;

    int row[256];  // state numbers, made into entries at the end
    if (d->anchored) {
        std::fill_n(row, 256, d->dead_state);
    } else {
        int restart[CONTEXT_NEWLINE + 1];
        restart[CONTEXT_OTHER] = restart_state(d, CONTEXT_OTHER);
        restart[CONTEXT_WORD] = restart_state(d, CONTEXT_WORD);
        restart[CONTEXT_NEWLINE] = 0;
        for (int b = 0; b < 256; b++) row[b] = restart[dfa_context[b]];
    }

    DfaGroup *groups = static_cast<DfaGroup *>(dfa_alloc(256 * sizeof(DfaGroup)));
    int group_count = group_positions(d, st, groups);
    const DfaPositionSet s0 = d->states[0].positions;
    DfaPositionSet target{};
    for (int g = 0; g < group_count; g++) {
        if (d->anchored) target.count = 0;  // a match under way only
        else positions_copy(target, s0);
        for (int i = 0; i < groups[g].positions.count; i++)
            positions_merge(target, d->follows[groups[g].positions.elems[i].index]);
        int by_context[CONTEXT_NEWLINE + 1] = {-1, -1, -1, -1, -1};
        for (int b = 0; b < 256; b++) {
            if (!dfa_set_has(groups[g].label, b)) continue;
            int ctx = dfa_context[b];
            if (by_context[ctx] < 0) {
                int newline = ctx == CONTEXT_NEWLINE && any_depends_on_newline(target);
                int letter = ctx == CONTEXT_WORD && any_depends_on_letter(target);
                by_context[ctx] = find_state(d, target, newline, letter);
            }
            row[b] = by_context[ctx];
        }
        positions_free(groups[g].positions);
    }
    positions_free(target);
    free(groups);

    ensure_slots(d, d->state_count);
    int r = d->table_count - 1;
    if (r >= d->row_capacity) {  // rows double from 4; the cap bounds them
        int capacity = d->row_capacity > 0 ? d->row_capacity * 2 : 4;
        void *rows = realloc(d->rows, static_cast<size_t>(capacity) * 256 * sizeof(int));
        if (rows == nullptr) dfa_fail("Memory exhausted");
        d->rows = static_cast<int *>(rows);
        void *owners = realloc(d->row_state, static_cast<size_t>(capacity) * sizeof(int));
        if (owners == nullptr) dfa_fail("Memory exhausted");
        d->row_state = static_cast<int *>(owners);
        d->row_capacity = capacity;
    }
    d->row_state[r] = s;
    d->state_row[s] = r;
    d->success[s] = accepts;
    d->newline_transitions[s] = row['\n'];
    d->state_fast[s] = d->states[s].accept_constraint == 0 && !(s == 0 && d->must_prefix) && s != d->dead_state;
    int *entries = d->rows + static_cast<size_t>(r) * 256;
    for (int b = 0; b < 256; b++) entries[b] = row_entry(d, row[b]);
    entries['\n'] = ROW_NEWLINE;
}

// ===========================================================================
// Scan
// ===========================================================================

// Runs the rows from state `s`, whose row is built, with `p` at the next
// byte: through every state it may run through without a test, and one
// step further.  Returns the state reached, with `p` past the bytes taken.
// The inner loop is one load a byte (the entry is the next row's offset)
// and leaves on the first entry that is not: a state that may accept, has
// no row yet, the start state with a required start, or a newline (which
// the sentinel at the end of the subject is).
static int run_rows(Dfa *d, int s, const unsigned char *&p) {
    int *const rows = d->rows;  // build_table may move them; nothing here builds
    // The entry read as unsigned widens to an index without a sign
    // extension; from one load to the next is then one address sum.
    int *row = rows + static_cast<size_t>(d->state_row[s]) * 256;
    uint32_t e = static_cast<uint32_t>(row[*p]);
    while (static_cast<int32_t>(e) >= 0) {
        row = rows + e;
        e = static_cast<uint32_t>(row[*++p]);
    }
    int from = d->row_state[(row - rows) >> 8];
    if (static_cast<int32_t>(e) == ROW_NEWLINE) return -1 - from;  // the caller decides about the end
    int t = slow_state(static_cast<int32_t>(e));
    if (d->state_fast[t] && d->state_row[t] >= 0) row[*p] = d->state_row[t] * 256;  // fast from now on
    p++;
    return t;
}

// Runs the automaton from state `s` over [begin, end] (end holding the
// newline sentinel) and reports the earliest match end.
static char *scan(Dfa *d, char *begin, char *end, int s, int *backref) {
    *backref = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(begin);
    const unsigned char *stop = reinterpret_cast<const unsigned char *>(end);
    *end = '\n';
    for (;;) {
        if (d->state_row[s] < 0) build_table(d, s);
        if (d->success[s] & dfa_context[*p]) {
            *backref = d->states[s].has_backref;
            return const_cast<char *>(reinterpret_cast<const char *>(p));
        }
        if (s == 0 && d->must_prefix && !dfa_must_disabled) {
            // No match under way, and the next can begin only at an
            // occurrence of the required start, in state 0 again.
            const char *next = find_text(reinterpret_cast<const char *>(p), static_cast<size_t>(stop - p), d->must,
                                         static_cast<size_t>(d->must_len), static_cast<size_t>(d->must_key));
            if (next == nullptr) return nullptr;
            p = reinterpret_cast<const unsigned char *>(next);
        }
        s = run_rows(d, s, p);
        if (s < 0) {  // a newline, after state -1 - s
            if (p == stop) return nullptr;
            s = d->newline_transitions[-1 - s];
            p++;
        }
    }
}

// Is the required string missing from [begin, end)?  Then no match lies
// there: every byte of a match is a byte of the subject between begin and
// end (the context byte before begin and the sentinel are never part of
// one), and every match contains the string.
static bool lacks_must(const Dfa *d, const char *begin, const char *end) {
    if (dfa_must_disabled) return false;
    size_t n = static_cast<size_t>(end - begin);
    if (d->must_set.count > 0) return find_any(d->must_set, begin, n) == nullptr;
    if (d->must_len == 0) return false;
    return find_text(begin, n, d->must, static_cast<size_t>(d->must_len), static_cast<size_t>(d->must_key)) == nullptr;
}

char *dfa_scan(Dfa *dfa, char *begin, char *end, int *backref) {
    dfa_error = dfa->error;
    if (lacks_must(dfa, begin, end)) {
        *end = '\n';
        *backref = 0;
        return nullptr;
    }
    ensure_slots(dfa, dfa->state_count);
    return scan(dfa, begin, end, 0, backref);
}

// A required start (must_prefix) also moves the scan to its first
// occurrence: every match begins at an occurrence, so none begins before
// the first, and a pattern without anchors, word operators and back
// references matches there whatever came before.  The earliest match end
// is the same from there.
// dfa_scan_after, and with ANY dfa_exists: a list that is every match then
// answers alone (its first string need not end first).
template <bool ANY>
[[gnu::always_inline]] static inline char *scan_after(Dfa *dfa, char *begin, char *end, int previous, int *backref) {
    dfa_error = dfa->error;
    if (dfa->must_len > 0 && !dfa_must_disabled) {
        const char *at = find_text(begin, static_cast<size_t>(end - begin), dfa->must,
                                   static_cast<size_t>(dfa->must_len), static_cast<size_t>(dfa->must_key));
        if (at == nullptr) {
            *end = '\n';
            *backref = 0;
            return nullptr;
        }
        if (dfa->must_prefix && at > begin) {
            previous = static_cast<unsigned char>(at[-1]);
            begin = const_cast<char *>(at);
        }
    } else if (dfa->must_set.count > 0 && !dfa_must_disabled) {
        const char *at = find_any(dfa->must_set, begin, static_cast<size_t>(end - begin));
        if (at == nullptr || (ANY && dfa->must_set.exact)) {
            *end = '\n';
            *backref = 0;
            return const_cast<char *>(at);
        }
    }
    int s = start_state(dfa, previous);
    ensure_slots(dfa, dfa->state_count);
    return scan(dfa, begin, end, s, backref);
}

char *dfa_scan_after(Dfa *dfa, char *begin, char *end, int previous, int *backref) {
    return scan_after<false>(dfa, begin, end, previous, backref);
}

bool dfa_exists(Dfa *dfa, char *begin, char *end, int previous, int *backref) {
    return scan_after<true>(dfa, begin, end, previous, backref) != nullptr;
}

// The anchored run remembers every position at which its state accepts and
// stops at the dead state or the sentinel.  States that may accept leave
// the inner loop at every byte (their entries are negative), so a long
// match costs a few tests a byte; matches are short where speed counts.
char *dfa_longest(Dfa *dfa, char *begin, char *end, int previous) {
    dfa_error = dfa->error;
    int s = start_state(dfa, previous);
    ensure_slots(dfa, dfa->state_count);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(begin);
    const unsigned char *stop = reinterpret_cast<const unsigned char *>(end);
    const unsigned char *last = nullptr;  // just past the longest match so far
    *end = '\n';
    while (s != dfa->dead_state) {
        if (dfa->state_row[s] < 0) build_table(dfa, s);
        if (dfa->success[s] & dfa_context[*p]) last = p;
        if (p == stop) break;
        s = run_rows(dfa, s, p);
        if (s < 0) {  // a newline, after state -1 - s
            if (p == stop) break;
            s = dfa->newline_transitions[-1 - s];
            p++;
        }
    }
    return const_cast<char *>(reinterpret_cast<const char *>(last));
}

// The postfix form is X [+...] TOK_END TOK_CONCAT (groups leave no token).
bool dfa_single_set(const Dfa *dfa, DfaCharSet *members, bool *repeats) {
    const int n = dfa->token_count;
    if (n < 3 || !consumes_byte(dfa->tokens[0]) || dfa->tokens[n - 2] != TOK_END || dfa->tokens[n - 1] != TOK_CONCAT)
        return false;
    for (int i = 1; i < n - 2; i++)
        if (dfa->tokens[i] != TOK_PLUS) return false;
    int t = dfa->tokens[0];
    *members = DfaCharSet{};
    if (t < 256) set_add(*members, t);
    else *members = dfa->char_sets[t - TOK_SET];
    *repeats = n > 3;
    return true;
}


// ===========================================================================
// Building and releasing
// ===========================================================================

// A cleared record that reports through `error`.
static void dfa_clear(Dfa *dfa, DfaError error) {
    *dfa = Dfa{};
    dfa->error = error;
    dfa->start_after_other = -1;
    dfa->start_after_word = -1;
    dfa->dead_state = -1;
}

bool dfa_build(const char *text, int length, Dfa *dfa, DfaError error) {
    dfa_error = error;
    dfa_clear(dfa, error);
    parse(dfa, text, length);
    find_must(dfa);
    if (analyse(dfa)) return true;
    dfa_release(dfa);
    return false;
}

// Whether every match begins with a run of one byte set (X+Y: the first
// leaf is a byte or set under +, and only concatenations lead to it).
static bool leads_with_run(const Dfa *d) {
    if (d->token_count < 2 || !consumes_byte(d->tokens[0]) || d->tokens[1] != TOK_PLUS) return false;
    int height = 1;  // of the stack of subtrees, the first being the run while it leads
    bool leading = true;
    for (int i = 2; i < d->token_count && leading; i++) {
        int t = d->tokens[i];
        if (is_unary(t)) {
            leading = height > 1;  // a loop around the run
        } else if (is_binary(t)) {
            height--;
            leading = height > 1 || t == TOK_CONCAT;
        } else {
            height++;
        }
    }
    return leading;
}

// The most bytes a match can take, or -1 when a loop or a back reference
// leaves it unbounded (or it passes DFA_MAX_MATCH_LENGTH).
constexpr long DFA_MAX_MATCH_LENGTH = 1 << 20;
static int max_match_length(const Dfa *d) {
    long *stack = static_cast<long *>(dfa_alloc(static_cast<size_t>(d->depth) * sizeof(long)));
    int top = 0;
    for (int i = 0; i < d->token_count; i++) {
        int t = d->tokens[i];
        if (is_unary(t)) {
            long &x = stack[top - 1];
            if (t != TOK_OPTIONAL && x != 0) x = -1;
        } else if (is_binary(t)) {
            long l = stack[top - 2], r = stack[top - 1];
            top--;
            if (l < 0 || r < 0) stack[top - 1] = -1;
            else if (t == TOK_CONCAT) stack[top - 1] = l + r > DFA_MAX_MATCH_LENGTH ? -1 : l + r;
            else stack[top - 1] = std::max(l, r);
        } else {
            stack[top++] = consumes_byte(t) ? 1 : t == TOK_BACKREF ? -1 : 0;
        }
    }
    int length = top == 1 ? static_cast<int>(stack[0]) : -1;  // one tree is left
    free(stack);
    return length;
}

bool dfa_build_anchored(const char *text, int length, Dfa *dfa, DfaError error) {
    dfa_error = error;
    dfa_clear(dfa, error);
    dfa->anchored = true;
    parse(dfa, text, length);
    if (!analyse(dfa)) {
        dfa_release(dfa);
        return false;
    }
    dfa->dead_state = find_state(dfa, DfaPositionSet{}, 0, 0);
    dfa->max_length = max_match_length(dfa);
    dfa->leading_run = leads_with_run(dfa);
    const DfaPositionSet &s0 = dfa->states[0].positions;
    DfaCharSet first{};  // the bytes a non-empty match can begin with
    for (int i = 0; i < s0.count; i++) {
        int t = dfa->tokens[s0.elems[i].index];
        if (t == TOK_END) {
            dfa->may_be_empty = true;
        } else if (t >= 0 && t < 256) {
            set_add(first, t);
        } else if (t >= TOK_SET) {
            for (int w = 0; w < 8; w++) first.bits[w] |= dfa->char_sets[t - TOK_SET].bits[w];
        }
    }
    int members = 0;
    for (int b = 0; b < 256; b++) {
        dfa->first_table[b] = dfa_set_has(first, b);
        if (dfa->first_table[b]) {
            members++;
            dfa->first_only = b;
        }
    }
    if (members != 1) dfa->first_only = -1;
    return true;
}

void dfa_release(Dfa *dfa) {
    free(dfa->rows);
    free(dfa->row_state);
    free(dfa->state_row);
    free(dfa->state_fast);
    free(dfa->success);
    free(dfa->newline_transitions);
    for (int i = 0; i < dfa->state_count; i++) positions_free(dfa->states[i].positions);
    free(dfa->states);
    free(dfa->state_hash_heads);
    free(dfa->state_hash_next);
    if (dfa->follows != nullptr)
        for (int i = 0; i < dfa->token_count; i++) positions_free(dfa->follows[i]);
    free(dfa->follows);
    free(dfa->tokens);
    free(dfa->char_sets);
    free(dfa->must);
    for (int k = 0; k < dfa->must_set.count; k++) free(dfa->must_set.texts[k]);
    dfa_clear(dfa, nullptr);
}

}  // namespace doro
