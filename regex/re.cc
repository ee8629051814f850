// The regexp front end.
//
// AWK regexp text is converted once into engine text: escapes that name a
// byte (\n, \t, octal, \x) become that byte, \y becomes the engine's word
// boundary, and everything else reaches the engines as written.  A literal
// is compiled when the program is parsed; a dynamic regexp is compiled again
// only when its text or IGNORECASE changed, and from its tenth compilation
// on without a DFA (text that changes on every record would otherwise build
// a new automaton per record).
//
// The DFA answers "is there a match anywhere" in one pass and is asked
// first: a no ends the search; a yes ends it when the caller needs no
// positions.  Its anchors also fire at embedded newlines, which the
// backtracking engine's do not, so the match operators ask for positions
// whenever a ^ or $ could meet a newline of the subject.
//
// A regexp whose engine text is a plain byte string (no operator byte of
// any dialect, no backslash, no folding) has one match text, and its
// leftmost match is the first occurrence of that text, which memchr finds
// (for its rarest byte), and the registers are filled as the matcher would
// fill them.  gsub(/a/, "A") over the 50 MB benchmark log went from 0.57 s
// to 0.27 s (the DFA had run over the rest of the record for each match).
#include "regex/re.h"

#include <cstdlib>
#include <cstring>

#include "runtime/alloc.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {

// Test-build knob (DORO_TEST_NO_DFA in the environment): no DFA is built;
// results must not change.
static bool regexp_dfa_disabled;

#ifdef DORO_TEST_BUILD
long regexp_dfa_spans;
#endif

void regexp_select_syntax() {
    SyntaxBits word = opt_posix ? SYNTAX_POSIX : opt_traditional ? SYNTAX_TRADITIONAL : SYNTAX_DEFAULT;
    if (opt_intervals) word |= SYN_INTERVALS;
    (void)pattern_set_syntax(word);
    dfa_select_syntax(word);
#ifdef DORO_TEST_BUILD
    if (std::getenv("DORO_TEST_NO_DFA") != nullptr) regexp_dfa_disabled = true;
#endif
}

// The DFA's errors are fatal messages of exactly its text.
[[noreturn]] static void dfa_fatal(const char *message) { fatal_message("%s", message); }

// Converts AWK regexp text into engine text in `dest` (room for length + 2
// bytes); returns the converted length.
static size_t convert_regexp_text(const char *text, size_t length, char *dest) {
    static const char metas[] = "()|*+?.^$\\[]";
    const char *src = text;
    const char *end = text + length;
    char *out = dest;
    while (src < end) {
        char c = *src++;
        if (c != '\\') {
            *out++ = c;
            continue;
        }
        // A backslash at the very end goes through with the NUL after it.
        char next = src < end ? *src : '\0';
        if (std::strchr("01234567abfnrtvx", next) != nullptr && next != '\0') {
            bool numeric = next == 'x' || (next >= '0' && next <= '7');
            int code = scan_escape(&src, end);
            char byte = static_cast<char>(code);
            if (opt_traditional && !opt_posix && numeric && std::strchr(metas, byte) != nullptr) *out++ = '\\';
            *out++ = byte;
            continue;
        }
        if (next == '8' || next == '9') {
            *out++ = next;
            src++;
            continue;
        }
        if (next == 'y' && !opt_traditional) {
            *out++ = '\\';
            *out++ = 'b';
            src++;
            continue;
        }
        *out++ = '\\';
        *out++ = next;
        src++;  // past the byte, or past the terminating NUL
    }
    *out = '\0';
    return static_cast<size_t>(out - dest);
}

// Is engine text `text` a plain byte string in every dialect?  The bytes
// below are the only ones any dialect gives a meaning beyond themselves
// (a newline may separate alternatives; other letters are special only
// after a backslash).
static bool plain_text(const char *text, size_t length) {
    if (length == 0) return false;
    for (size_t i = 0; i < length; i++)
        if (std::strchr("\\^$.[]|()*+?{}\n", text[i]) != nullptr && text[i] != '\0') return false;
    return true;
}

// Fills the run_* fields when the DFA reads the pattern as one byte set,
// alone or under +.
static void make_run_class(CompiledRegexp *rp) {
    DfaCharSet members;
    bool repeats;
    if (!dfa_single_set(&rp->automaton, &members, &repeats)) return;
    int count = 0;
    for (int b = 255; b >= 0; b--)
        if (dfa_set_has(members, b)) {
            rp->run_member = b;
            count++;
        }
    if (count == 0) return;  // matches nothing: the engines say so
    rp->run_class = static_cast<unsigned char *>(checked_malloc(256, "make_regexp", "rp->run_class"));
    for (int b = 0; b < 256; b++) rp->run_class[b] = dfa_set_has(members, b);
    rp->run_single = count == 1;
    rp->run_repeats = repeats;
}

CompiledRegexp *make_regexp(const char *text, size_t length, int fold, int build_dfa) {
    char *dest = static_cast<char *>(checked_malloc(length + 2, "make_regexp", "dest"));
    size_t len = convert_regexp_text(text, length, dest);
    auto *rp = static_cast<CompiledRegexp *>(std::calloc(1, sizeof(CompiledRegexp)));
    if (rp == nullptr) memory_fatal("make_regexp", "rp");
    rp->pat.fastmap = static_cast<unsigned char *>(std::malloc(256));
    if (rp->pat.fastmap == nullptr) memory_fatal("make_regexp", "rp->pat.fastmap");
    rp->pat.fold_table = fold ? case_fold_table.data() : nullptr;
    if (const char *error = pattern_compile(dest, len, &rp->pat)) fatal_message("%s: /%s/", error, dest);
    rp->pat.newline_anchor = 0;
    rp->anchor_bytes = std::memchr(text, '^', length) != nullptr || std::memchr(text, '$', length) != nullptr;
    rp->text = dest;  // kept
    rp->text_len = len;
    if (!fold && plain_text(dest, len)) {
        rp->literal = dest;
        rp->literal_len = len;
        rp->literal_key = static_cast<size_t>(rarest_byte(dest, len));
    }
    if (build_dfa && !fold && !regexp_dfa_disabled) {
        // Repeated optional parts ((a?b?){2000}) would cost the automaton's
        // analysis seconds: such a pattern is refused as too big, as is one
        // whose matcher code would not fit.
        if (!dfa_build(dest, static_cast<int>(len), &rp->automaton, dfa_fatal))
            fatal_message("Regular expression too big: /%s/", dest);
        rp->use_dfa = 1;
        constexpr unsigned differ = DFA_USES_BACKREF | DFA_USES_WORD_CONTEXT | DFA_USES_INTERVAL;
        if (!(rp->automaton.uses & differ)) rp->span_state = SPAN_UNBUILT;
        make_run_class(rp);
    }
    return rp;
}

// Registers for a plain-text match at `at`, as the matcher stores them (it
// allocates max(30, groups + 2) entries once, then grows to groups + 2; a
// plain text has no groups, so every entry past the first is -1).  The
// subject is shorter than INT32_MAX bytes.  False when the arrays could not
// be allocated.
// Out of line: the arrays are made once per regexp.
[[gnu::noinline]] static bool literal_registers_made(CompiledRegexp *rp) {
    MatchRegisters &regs = rp->registers;
    uint32_t need = rp->pat.group_count + 2;
    uint32_t size = !rp->pat.register_mode ? (need > 30 ? need : 30) : regs.count < need ? need : regs.count;
    if (size != regs.count || !rp->pat.register_mode) {
        void *starts = std::realloc(regs.starts, size * sizeof(int32_t));
        if (starts == nullptr) return false;
        regs.starts = static_cast<int32_t *>(starts);
        void *ends = std::realloc(regs.ends, size * sizeof(int32_t));
        if (ends == nullptr) return false;
        regs.ends = static_cast<int32_t *>(ends);
        regs.count = size;
        // Entries past the first are -1 after any store into these arrays
        // (the matcher's too: there are no groups); only new ones need them.
        for (uint32_t g = 1; g < size; g++) regs.starts[g] = regs.ends[g] = -1;
    }
    rp->pat.register_mode = 1;
    return true;
}

static bool literal_registers(CompiledRegexp *rp, size_t at) {
    MatchRegisters &regs = rp->registers;
    bool ready = rp->pat.register_mode && regs.count >= rp->pat.group_count + 2;
    if (!ready && !literal_registers_made(rp)) return false;
    regs.starts[0] = static_cast<int32_t>(at);
    regs.ends[0] = static_cast<int32_t>(at + rp->literal_len);
    return true;
}

// regexp_search for a plain byte string: -3 when the general search must
// decide (a subject too long for the matcher's positions, no memory for
// the registers).
static int literal_search(CompiledRegexp *rp, char *string, size_t start, size_t length, int need_positions) {
    if (start + length > INT32_MAX) return -3;
    const char *from = string + start;
    const char *hit = find_text(from, length, rp->literal, rp->literal_len, rp->literal_key);
    if (hit == nullptr) return -1;
    if (!need_positions) return 1;
    size_t at = static_cast<size_t>(hit - string);
    return literal_registers(rp, at) ? static_cast<int>(at) : -3;
}

// Whether the DFA finds a match in the `length` bytes at `start` (the byte
// before them is context); sets *backref when the pattern's back references
// leave the answer to the matcher.
static inline bool dfa_finds(CompiledRegexp *rp, char *string, size_t start, size_t length, int *backref) {
    char *end = string + start + length;
    char saved = *end;
    int previous = start > 0 ? static_cast<unsigned char>(string[start - 1]) : DFA_TEXT_START;
    bool hit = dfa_exists(&rp->automaton, string + start, end, previous, backref);
    *end = saved;
    return hit;
}

// The matcher's search, which fills the registers.
static int matcher_search(CompiledRegexp *rp, char *string, size_t start, size_t length) {
    return pattern_search(&rp->pat, string, start + length, start, static_cast<ptrdiff_t>(length), &rp->registers);
}

// regexp_search without the plain-text path; out of line so that the plain
// path does not pay for this one's frame (about 20 instructions a call).
[[gnu::noinline]] static int engine_search(CompiledRegexp *rp, char *string, size_t start, size_t length,
                                           int need_positions) {
    int backref = 0;
    if (rp->use_dfa && !dfa_finds(rp, string, start, length, &backref)) return -1;
    if (need_positions || !rp->use_dfa || backref) return matcher_search(rp, string, start, length);
    return 1;
}

int regexp_test(CompiledRegexp *rp, char *string, size_t length, int need_positions) {
    if (rp->literal != nullptr || !rp->use_dfa || need_positions)
        return regexp_search(rp, string, 0, length, need_positions);
    int backref = 0;
    if (!dfa_finds(rp, string, 0, length, &backref)) return -1;
    return backref ? matcher_search(rp, string, 0, length) : 1;
}

int regexp_search(CompiledRegexp *rp, char *string, size_t start, size_t length, int need_positions) {
    if (rp->literal != nullptr) {
        int found = literal_search(rp, string, start, length, need_positions);
        if (found != -3) return found;
    }
    return engine_search(rp, string, start, length, need_positions);
}

// The leftmost-longest match from the two automata: -1, the start offset
// with the end in *end, or -3 when the matcher must decide.
//
// The searching automaton finds the earliest end e of any match.  The
// leftmost match starts at or before e (the match ending at e does), so the
// anchored automaton is tried at each start from `start` to e whose byte
// can begin a match, and the first start where it accepts is the leftmost;
// its longest run is the longest match there, which may end beyond e.  The
// matcher's rules give the same span when neither automaton meets what the
// engines treat differently: the patterns that reach the matcher by
// span_state, and line anchors in a subject with a newline (the DFA's
// anchors also act there; the matcher's only at the ends of the string).
// Before `start` the DFA takes no line context either: ^ matches at offset
// 0 of the string only, as in the matcher.
static int dfa_span_search(CompiledRegexp *rp, char *string, size_t start, size_t length, size_t *end) {
    if ((rp->automaton.uses & DFA_USES_LINE_ANCHOR) && std::memchr(string + start, '\n', length) != nullptr)
        return -3;
    if (rp->span_state == SPAN_UNBUILT) {
        // Its analysis is the searching automaton's, which passed the budget;
        // should it not, the matcher finds the spans.
        if (!dfa_build_anchored(rp->text, static_cast<int>(rp->text_len), &rp->span, dfa_fatal)) {
            rp->span_state = SPAN_NEVER;
            return -3;
        }
        rp->span_state = SPAN_BUILT;
    }
    char *from = string + start;
    char *stop = from + length;
    char saved = *stop;
    int backref = 0;
    char *e = dfa_scan_after(&rp->automaton, from, stop, start > 0 ? static_cast<unsigned char>(from[-1]) : DFA_TEXT_START,
                             &backref);
    int found = -1;
    if (e != nullptr) {
        found = -3;
        const Dfa &span = rp->span;
        // No match ends before e, so none begins before e - max_length.
        char *s = from;
        if (span.max_length >= 0 && e - from > span.max_length) s = e - span.max_length;
        for (; s <= e; s++) {
            if (!span.may_be_empty) {
                // A non-empty match that ends by e begins before it.
                if (span.first_only >= 0) {
                    s = static_cast<char *>(std::memchr(s, span.first_only, static_cast<size_t>(e - s)));
                    if (s == nullptr) break;
                } else {
                    while (s < e && !span.first_table[static_cast<unsigned char>(*s)]) s++;
                    if (s == e) break;
                }
            }
            char *m = dfa_longest(&rp->span, s, stop, s > string ? static_cast<unsigned char>(s[-1]) : DFA_TEXT_START);
            if (m != nullptr) {
                *end = static_cast<size_t>(m - string);
                found = static_cast<int>(s - string);
                break;
            }
            if (span.leading_run) {
                // A match of X+Y from inside the run of X bytes at s would
                // be one from s too: the starts in that run fail as well.
                while (s < e && span.first_table[static_cast<unsigned char>(s[1])]) s++;
            }
        }
    }
    *stop = saved;
    if (found == -3) internal_error();  // a match ends at e, so one begins by e
#ifdef DORO_TEST_BUILD
    regexp_dfa_spans++;
#endif
    return found;
}

int regexp_search_whole_general(CompiledRegexp *rp, char *string, size_t start, size_t length, size_t *end) {
    if (rp->run_class != nullptr && start + length <= INT32_MAX) return regexp_search_run(rp, string, start, length, end);
    if (rp->literal != nullptr && start + length <= INT32_MAX) {  // the plain-text search without registers
        const char *hit = find_text(string + start, length, rp->literal, rp->literal_len, rp->literal_key);
        if (hit == nullptr) return -1;
        *end = static_cast<size_t>(hit - string) + rp->literal_len;
        return static_cast<int>(hit - string);
    }
    if (rp->span_state != SPAN_NEVER && start + length <= INT32_MAX) {
        int found = dfa_span_search(rp, string, start, length, end);
        if (found != -3) return found;
    }
    int found = regexp_search(rp, string, start, length, 1);
    if (found >= 0) *end = static_cast<size_t>(rp->registers.ends[0]);
    return found;
}

void regexp_free(CompiledRegexp *rp) {
    pattern_free(&rp->pat);
    std::free(rp->pat.fastmap);
    match_registers_free(&rp->registers);
    if (rp->use_dfa) dfa_release(&rp->automaton);
    if (rp->span_state == SPAN_BUILT) dfa_release(&rp->span);
    std::free(rp->text);
    std::free(rp->run_class);
    std::free(rp);
}

}  // namespace doro
