// Fuzz target `regexp`: a pattern, its flags and a subject through both
// regexp engines, in this process.  The input is a flags byte, the
// pattern (up to the first NUL, at most 64 bytes) and the subject (at most
// 256 bytes).  Flags: bits 0-2 pick the dialect, bit 3 folds case, bits
// 4-7 give the offset the search starts at (taken modulo the subject's
// length plus one).  Patterns whose repeat counts multiply past 64 are
// skipped.
//
// The backtracking matcher always runs.  Where the automaton builds too, the
// two must agree on whether a match exists (the automaton's "maybe" for back
// references and the matcher giving up are no answer), and where the front
// end would take whole-match spans from the anchored automaton (no back
// reference, word operator or interval; no newline in a subject of a
// pattern with anchors), its leftmost-longest span must be the matcher's.
// The front end's whole-match search (regexp_search_whole: plain texts,
// byte-set runs, the list prefilter, the DFA spans with their skips) must
// give the matcher's span too, for patterns without a backslash (whose AWK
// text is their engine text) in the five AWK dialects.  They differ on
// purpose in a few places, kept out of the comparison:
//   - `_` is a word byte for the automaton only: no `_` in the subject when
//     the pattern has a backslash (word operators);
//   - `a{,3}` is an interval for the automaton, text for the matcher;
//   - an interval whose minimum is above its maximum;
//   - anchors (^ $ \` \') are line anchors for the automaton: no newline in
//     the subject when the pattern may hold one, nor before the start;
//   - a repetition right after an anchor or word operator (`a^*`): the
//     matcher repeats from the item before the anchor ((a^)*), the
//     automaton the anchor alone;
//   - \b and \B at the ends of the text: the matcher finds a boundary
//     at both ends whatever the bytes, the automaton only next to a word
//     byte;
//   - case folding: the automaton is not used with it.
// A disagreement aborts, so libFuzzer saves the input.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "regex/dfa.h"
#include "regex/match.h"
#include "regex/pattern.h"
#include "regex/re.h"
#include "regex/syntax.h"
#include "runtime/state.h"

using namespace doro;

namespace {

constexpr SyntaxBits dialects[] = {
    SYNTAX_DEFAULT,
    SYNTAX_DEFAULT | SYN_INTERVALS,
    SYNTAX_TRADITIONAL,
    SYNTAX_TRADITIONAL | SYN_INTERVALS,
    SYNTAX_POSIX,
    SYNTAX_DEFAULT | SYN_NEWLINE_ALTERNATES | SYN_NEGATED_LIST_EXCLUDES_NEWLINE,
};

struct BuildFailed {};
[[noreturn]] void automaton_error(const char *) { throw BuildFailed{}; }

// Builds `dfa` from `pattern` with `build`: false when the pattern is refused.
bool built(bool (*build)(const char *, int, Dfa *, DfaError), const std::string &pattern, Dfa *dfa) {
    try {
        return build(pattern.data(), static_cast<int>(pattern.size()), dfa, automaton_error);
    } catch (const BuildFailed &) {
        return false;
    }
}

// An interval {m,n} with m > n, or one without a minimum ({,n}).
bool has_odd_interval(const std::string &p) {
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i] != '{') continue;
        size_t j = i + 1;
        long low = -1, high = -1;
        if (j < p.size() && p[j] == ',') return true;
        while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])))
            low = (low < 0 ? 0 : low) * 10 + (p[j++] - '0');
        if (j >= p.size() || p[j] != ',' || low < 0) continue;
        j++;
        while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])))
            high = (high < 0 ? 0 : high) * 10 + (p[j++] - '0');
        if (high >= 0 && low > high) return true;
    }
    return false;
}

// The product of the repeat counts is at most 64: bigger counts only cost
// time (the matcher backtracks through them up to its budget, and the
// automaton's analysis budget is tested elsewhere).
bool repeats_too_many(const std::string &p) {
    double product = 1;
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i] != '{' && p[i] != ',') continue;
        long n = 0;
        for (size_t j = i + 1; j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])) && n < 100000; j++)
            n = n * 10 + (p[j] - '0');
        if (n > 1) product *= static_cast<double>(n);
    }
    return product > 64;
}

// A repetition operator or interval right after ^, $ or a backslash
// operator that is not an item.
bool repeats_an_anchor(const std::string &p) {
    for (size_t i = 1; i < p.size(); i++) {
        if (std::strchr("*+?{", p[i]) == nullptr && !(p[i] == '\\' && i + 1 < p.size() && std::strchr("+?{", p[i + 1])))
            continue;
        char before = p[i - 1];
        size_t slashes = 0;  // before `before`: an odd count escapes it
        while (slashes + 2 <= i && p[i - 2 - slashes] == '\\') slashes++;
        bool escaped = slashes % 2 == 1;
        if ((!escaped && (before == '^' || before == '$')) || (escaped && std::strchr("<>bByB`'", before) != nullptr))
            return true;
    }
    return false;
}

std::string shown(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        char buf[8];
        if (c >= 32 && c < 127 && c != '\\') out += static_cast<char>(c);
        else std::snprintf(buf, sizeof buf, "\\x%02x", c), out += buf;
    }
    return out;
}

// The leftmost-longest span from `begin` by the anchored automaton against
// the matcher's whole match (its registers).
void compare_spans(const std::string &pattern, SyntaxBits syntax, const std::string &subject, size_t begin,
                   PatternBuffer *buffer) {
    MatchRegisters regs{};
    int start = pattern_search(buffer, subject.data(), subject.size(), begin, subject.size() - begin, &regs);
    if (start == -2) {
        match_registers_free(&regs);
        return;
    }
    long want_end = start >= 0 ? regs.ends[0] : -1;
    match_registers_free(&regs);
    Dfa span{};
    if (built(dfa_build_anchored, pattern, &span)) {
        std::string scanned = subject + '\x7f';
        char *base = scanned.data();
        char *stop = base + subject.size();
        long got = -1, got_end = -1;
        for (size_t s = begin; s <= subject.size() && got < 0; s++) {
            char *m = dfa_longest(&span, base + s, stop, s > 0 ? static_cast<unsigned char>(base[s - 1]) : DFA_TEXT_START);
            *stop = '\x7f';
            if (m != nullptr) {
                got = static_cast<long>(s);
                got_end = m - base;
            }
        }
        if (got != start || got_end != want_end) {
            std::fprintf(stderr, "regexp: /%s/ (syntax %#x) on \"%s\" from %zu: automaton span %ld-%ld, matcher %d-%ld\n",
                         shown(pattern).c_str(), syntax, shown(subject).c_str(), begin, got, got_end, start, want_end);
            std::abort();
        }
    }
    dfa_release(&span);
}

// The front end's whole match from `begin` against the matcher's, for a
// pattern both engines compile in AWK dialect `dialect` (0-4).
void compare_front_end(const std::string &pattern, unsigned dialect, const std::string &subject, size_t begin,
                       PatternBuffer *buffer) {
    MatchRegisters regs{};
    int start = pattern_search(buffer, subject.data(), subject.size(), begin, subject.size() - begin, &regs);
    long want_end = start >= 0 ? regs.ends[0] : -1;
    match_registers_free(&regs);
    if (start == -2) return;
    opt_posix = dialect == 4;
    opt_traditional = dialect == 2 || dialect == 3 || dialect == 4;
    opt_intervals = dialect == 1 || dialect == 3;
    regexp_select_syntax();
    CompiledRegexp *rp = make_regexp(pattern.c_str(), pattern.size(), 0, 1);
    std::string scanned = subject + '\x7f';  // writable past the end
    size_t end = 0;
    int got = regexp_search_whole(rp, scanned.data(), begin, subject.size() - begin, &end);
    long got_end = got >= 0 ? static_cast<long>(end) : -1;
    if (got != -2 && (got != start || got_end != want_end)) {
        std::fprintf(stderr, "regexp: /%s/ (dialect %u) on \"%s\" from %zu: front end %d-%ld, matcher %d-%ld\n",
                     shown(pattern).c_str(), dialect, shown(subject).c_str(), begin, got, got_end, start, want_end);
        std::abort();
    }
    regexp_free(rp);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    backtrack_budget_base = uint64_t{1} << 16;  // giving up then costs milliseconds
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    unsigned flags = data[0];
    const char *text = reinterpret_cast<const char *>(data + 1);
    size_t rest = size - 1;
    const char *nul = static_cast<const char *>(std::memchr(text, '\0', rest));
    size_t pattern_size = nul != nullptr ? static_cast<size_t>(nul - text) : rest;
    if (pattern_size > 64) return 0;
    std::string pattern(text, pattern_size);
    if (repeats_too_many(pattern)) return 0;
    std::string subject = nul != nullptr ? std::string(nul + 1, text + rest) : std::string();
    if (subject.size() > 256) subject.resize(256);

    SyntaxBits syntax = dialects[(flags & 7) % (sizeof dialects / sizeof dialects[0])];
    bool fold = (flags & 8) != 0;
    size_t begin = (flags >> 4) % (subject.size() + 1);

    pattern_set_syntax(syntax);
    unsigned char fastmap[256];
    PatternBuffer buffer{};
    buffer.fastmap = fastmap;
    buffer.fold_table = fold ? case_fold_table.data() : nullptr;
    if (pattern_compile(pattern.data(), pattern.size(), &buffer) != nullptr) {
        pattern_free(&buffer);
        return 0;
    }
    buffer.newline_anchor = 0;

    bool compare = !fold && !has_odd_interval(pattern) && !repeats_an_anchor(pattern) &&
                   pattern.find("\\b") == std::string::npos && pattern.find("\\B") == std::string::npos;
    if (pattern.find('\\') != std::string::npos)
        for (char &c : subject)
            if (c == '_') c = 'a';
    if (pattern.find_first_of("^$\\\n") != std::string::npos)
        for (char &c : subject)
            if (c == '\n') c = 'a';

    int found = pattern_search(&buffer, subject.data(), subject.size(), begin, subject.size() - begin, nullptr);
    if (compare && found != -2) {
        dfa_select_syntax(syntax);
        Dfa dfa{};
        if (built(dfa_build, pattern, &dfa)) {
            std::string scanned = subject + '\x7f';  // room for the sentinel
            int previous = begin == 0 ? DFA_TEXT_START : static_cast<unsigned char>(subject[begin - 1]);
            int backref = 0;
            char *hit = dfa_scan_after(&dfa, scanned.data() + begin, scanned.data() + subject.size(), previous,
                                       &backref);
            if (!backref && (hit != nullptr) != (found >= 0)) {
                std::fprintf(stderr, "regexp: /%s/ (syntax %#x) on \"%s\" from %zu: automaton %s, matcher %d\n",
                             shown(pattern).c_str(), syntax, shown(subject).c_str(), begin,
                             hit != nullptr ? "matches" : "does not match", found);
                std::abort();
            }
            constexpr unsigned differ = DFA_USES_BACKREF | DFA_USES_WORD_CONTEXT | DFA_USES_INTERVAL;
            bool newline = subject.find('\n') != std::string::npos;
            if (!(dfa.uses & differ) && !((dfa.uses & DFA_USES_LINE_ANCHOR) && newline))
                compare_spans(pattern, syntax, subject, begin, &buffer);
            if ((flags & 7) <= 4 && pattern.find('\\') == std::string::npos)
                compare_front_end(pattern, flags & 7, subject, begin, &buffer);
            pattern_set_syntax(syntax);
            dfa_select_syntax(syntax);
        }
        dfa_release(&dfa);
    }
    pattern_free(&buffer);
    return 0;
}
