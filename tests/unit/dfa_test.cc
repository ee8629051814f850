// Unit tests of the DFA pre-matcher: dialect edge cases, error messages,
// flushing at the table cap, the context before a scan's start, and
// agreement tests from fixed seeds against a naive reference matcher and
// against the backtracking search.
#include "regex/dfa.h"
#include "regex/match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "random_regexp.h"

namespace doro {

// The engines report errors through this; the test makes them catchable.
struct RegexpError {
    std::string message;
};
[[noreturn]] void regexp_error(const char *message) { throw RegexpError{message}; }

namespace {

constexpr SyntaxBits DEFAULT_INTERVALS = SYNTAX_DEFAULT | SYN_INTERVALS;
constexpr SyntaxBits TRADITIONAL_INTERVALS = SYNTAX_TRADITIONAL | SYN_INTERVALS;
// A dialect with the bits the AWK dialects leave clear: backslashed groups,
// bars and braces, \+ \?, anchors only at the ends.
constexpr SyntaxBits BASIC = SYN_ESCAPE_IN_BRACKETS | SYN_ESCAPED_PLUS_QUESTION | SYN_DOT_MATCHES_NEWLINE | SYN_INTERVALS;

// One compiled automaton; scans copy the subject into a buffer with room
// for the sentinel and check that only the sentinel byte was written.
class Automaton {
  public:
    Automaton(SyntaxBits syntax, const std::string &pattern) {
        dfa_select_syntax(syntax);
        dfa_build(pattern.data(), static_cast<int>(pattern.size()), &dfa_, regexp_error);
    }
    ~Automaton() { dfa_release(&dfa_); }
    Automaton(const Automaton &) = delete;
    Automaton &operator=(const Automaton &) = delete;

    // Offset from `begin` just past the earliest-ending match, or -1.
    int scan(const std::string &subject, size_t begin = 0, int *backref = nullptr) {
        std::string buffer = subject + '\x7f';
        int ref = -1;
        int previous = begin == 0 ? DFA_TEXT_START : static_cast<unsigned char>(subject[begin - 1]);
        char *hit = dfa_scan_after(&dfa_, buffer.data() + begin, buffer.data() + subject.size(), previous, &ref);
        EXPECT_EQ(buffer.back(), '\n') << "the sentinel";
        EXPECT_EQ(buffer.substr(0, subject.size()), subject) << "the subject is untouched";
        EXPECT_TRUE(ref == 0 || ref == 1);
        if (backref != nullptr) *backref = ref;
        return hit == nullptr ? -1 : static_cast<int>(hit - (buffer.data() + begin));
    }

    Dfa &dfa() { return dfa_; }

  private:
    Dfa dfa_{};
};

// ===========================================================================
// Reference matcher: the set of end positions each subtree of a random
// regexp (random_regexp.h) can reach from a start, under the DFA's
// contexts (text start is a line start after a non-word byte, the end is a
// newline, letters and digits are the word bytes).
// ===========================================================================

struct Subject {
    const std::string &s;
    size_t begin;   // matches start at or after this
    int previous;   // byte before begin, or DFA_TEXT_START

    int n() const { return static_cast<int>(s.size()); }
    bool prev_newline(int i) const {
        if (i == static_cast<int>(begin)) return previous == DFA_TEXT_START;
        return s[i - 1] == '\n';
    }
    bool prev_word(int i) const {
        if (i == static_cast<int>(begin)) return previous != DFA_TEXT_START && word_byte(previous);
        return word_byte(static_cast<unsigned char>(s[i - 1]));
    }
    bool next_newline(int i) const { return i == n() || s[i] == '\n'; }
    bool next_word(int i) const { return i < n() && word_byte(static_cast<unsigned char>(s[i])); }
};

using Ends = uint64_t;  // bit e: a match can end at e

Ends ends(const Re &re, const Subject &sub, int i);

Ends ends_from(const Re &re, const Subject &sub, Ends starts) {
    Ends out = 0;
    for (int i = 0; i <= sub.n(); i++)
        if (starts >> i & 1) out |= ends(re, sub, i);
    return out;
}

Ends star_ends(const Re &re, const Subject &sub, Ends from) {
    Ends all = from, fresh = from;
    while (fresh != 0) {
        Ends next = ends_from(re, sub, fresh);
        fresh = next & ~all;
        all |= next;
    }
    return all;
}

bool anchor_holds(Anchor a, const Subject &sub, int i) {
    switch (a) {
    case Anchor::LineStart:
    case Anchor::TextStart: return sub.prev_newline(i);
    case Anchor::LineEnd:
    case Anchor::TextEnd: return sub.next_newline(i);
    case Anchor::WordStart: return !sub.prev_word(i) && sub.next_word(i);
    case Anchor::WordEnd: return sub.prev_word(i) && !sub.next_word(i);
    case Anchor::Edge: return sub.prev_word(i) != sub.next_word(i);
    case Anchor::NotEdge: return sub.prev_word(i) == sub.next_word(i);
    }
    return false;
}

Ends ends(const Re &re, const Subject &sub, int i) {
    Ends self = Ends{1} << i;
    switch (re.kind) {
    case Kind::Byte: return i < sub.n() && static_cast<unsigned char>(sub.s[i]) == re.byte ? self << 1 : 0;
    case Kind::Set: return i < sub.n() && re.set[static_cast<unsigned char>(sub.s[i])] ? self << 1 : 0;
    case Kind::Anchor: return anchor_holds(re.anchor, sub, i) ? self : 0;
    case Kind::Empty: return self;
    case Kind::Concat: {
        Ends e = self;
        for (const Re &k : re.kids) e = ends_from(k, sub, e);
        return e;
    }
    case Kind::Alt: {
        Ends e = 0;
        for (const Re &k : re.kids) e |= ends(k, sub, i);
        return e;
    }
    case Kind::Star: return star_ends(re.kids[0], sub, self);
    case Kind::Plus: return star_ends(re.kids[0], sub, ends(re.kids[0], sub, i));
    case Kind::Optional: return self | ends(re.kids[0], sub, i);
    case Kind::Repeat: {
        Ends e = self;
        for (int k = 0; k < re.lo; k++) e = ends_from(re.kids[0], sub, e);
        if (re.hi < 0) return star_ends(re.kids[0], sub, e);
        Ends all = e;
        for (int k = re.lo; k < re.hi; k++) {
            e = ends_from(re.kids[0], sub, e);
            all |= e;
        }
        return all;
    }
    }
    return 0;
}

// The reference answer of a scan: offset from `begin` just past the
// earliest-ending match, or -1.
int reference_scan(const Re &re, const std::string &s, size_t begin) {
    Subject sub{s, begin, begin == 0 ? DFA_TEXT_START : static_cast<unsigned char>(s[begin - 1])};
    Ends all = 0;
    for (int i = static_cast<int>(begin); i <= sub.n(); i++) all |= ends(re, sub, i);
    if (all == 0) return -1;
    return __builtin_ctzll(all) - static_cast<int>(begin);
}

// ===========================================================================
// Tests
// ===========================================================================

// Runs in a fresh process so that no syntax has been selected yet.
TEST(DfaBuildDeathTest, NeedsASyntax) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Dfa dfa{};
            try {
                dfa_build("a", 1, &dfa, regexp_error);
            } catch (const RegexpError &e) {
                fprintf(stderr, "%s\n", e.message.c_str());
                exit(2);
            }
            exit(0);
        },
        testing::ExitedWithCode(2), "No syntax specified");
}

// The message dfa_build reports for `pattern`, or "" when it builds.  The
// record is released either way.
std::string build_error(SyntaxBits syntax, const std::string &pattern) {
    dfa_select_syntax(syntax);
    Dfa dfa{};
    std::string message;
    try {
        dfa_build(pattern.data(), static_cast<int>(pattern.size()), &dfa, regexp_error);
    } catch (const RegexpError &e) {
        message = e.message;
    }
    dfa_release(&dfa);
    return message;
}

TEST(DfaBuild, ReportsEachSyntaxError) {
    struct Case {
        const char *name;
        SyntaxBits syntax;
        std::string pattern;
        const char *message;
    } cases[] = {
        {"trailing backslash", SYNTAX_DEFAULT, "ab\\", "Unfinished \\ escape"},
        {"brace then letter", SYNTAX_POSIX, "a{x", "malformed repeat count"},
        {"brace at end", SYNTAX_POSIX, "a{", "unfinished repeat count"},
        {"count at end", SYNTAX_POSIX, "a{12", "unfinished repeat count"},
        {"maximum at end", SYNTAX_POSIX, "a{1,2", "unfinished repeat count"},
        {"bad byte after count", SYNTAX_POSIX, "a{1x}", "malformed repeat count"},
        {"bad byte after maximum", SYNTAX_POSIX, "a{1,2x}", "malformed repeat count"},
        {"re-interval default mode", DEFAULT_INTERVALS, "a{x", "malformed repeat count"},
        {"backslash braces want \\}", TRADITIONAL_INTERVALS, "a\\{2}", "malformed repeat count"},
        {"backslash braces want }", TRADITIONAL_INTERVALS, "a\\{2\\x", "malformed repeat count"},
        {"backslash brace at end", TRADITIONAL_INTERVALS, "a\\{2\\", "unfinished repeat count"},
        {"open bracket", SYNTAX_DEFAULT, "a[bc", "Unbalanced ["},
        {"bracket at end", SYNTAX_DEFAULT, "[", "Unbalanced ["},
        {"first ] is a member", SYNTAX_DEFAULT, "[]", "Unbalanced ["},
        {"range end missing", SYNTAX_DEFAULT, "[a-", "Unbalanced ["},
        {"escape at end in brackets", SYNTAX_DEFAULT, "[a\\", "Unbalanced ["},
        {"open group", SYNTAX_DEFAULT, "(ab", "Unbalanced ("},
        {"nested open group", SYNTAX_DEFAULT, "((a)|b", "Unbalanced ("},
        {"stray close", SYNTAX_DEFAULT & ~SYN_UNMATCHED_CLOSE_LITERAL, "ab)", "Unbalanced )"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_error(c.syntax, c.pattern), c.message);
    }
}

// Repeated optional parts make follow sets grow with the cube of the count:
// past the analysis budget dfa_build declines, quickly, with the record
// released; a few hundred still build.
TEST(DfaBuild, DeclinesWhenTheAnalysisWouldTakeTooLong) {
    dfa_select_syntax(SYNTAX_POSIX);
    struct Case {
        const char *pattern;
        bool builds;
    } cases[] = {{"(a?b?){300}", true}, {"(a?b?){2000}", false}, {"((a|b|c|d)?){1000}", false}, {"(a{100}){100}", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Dfa dfa{};
        EXPECT_EQ(dfa_build(c.pattern, static_cast<int>(std::strlen(c.pattern)), &dfa, regexp_error), c.builds);
        EXPECT_EQ(dfa.follows == nullptr, !c.builds);
        dfa_release(&dfa);
    }
}

// Any text either builds, and then scans without fault (the sanitizer
// build checks the memory), or fails with one of the DFA's own messages.
TEST(DfaBuild, ArbitraryTextBuildsOrReportsOneOfItsMessages) {
    const std::string messages[] = {"Unfinished \\ escape", "unfinished repeat count", "malformed repeat count",
                                    "Unbalanced [", "Unbalanced (", "Unbalanced )"};
    const SyntaxBits dialects[] = {DEFAULT_INTERVALS, SYNTAX_POSIX, TRADITIONAL_INTERVALS, BASIC,
                                   SYNTAX_DEFAULT | SYN_NEWLINE_ALTERNATES | SYN_NEGATED_LIST_EXCLUDES_NEWLINE};
    const char alphabet[] = "ab\\()[]{}|*+?^$.,-:0129<>bBwW`'\n_";
    std::mt19937 rng(5);
    int built = 0;
    for (int i = 0; i < 20000; i++) {
        std::string pattern;
        for (int n = rng() % 14; n > 0; n--) pattern += alphabet[rng() % (sizeof alphabet - 1)];
        SyntaxBits syntax = dialects[i % 5];
        std::string error = build_error(syntax, pattern);
        if (!error.empty()) {
            EXPECT_NE(std::find(std::begin(messages), std::end(messages), error), std::end(messages)) << error;
            continue;
        }
        built++;
        Automaton a(syntax, pattern);
        std::string subject;
        for (int n = rng() % 16; n > 0; n--) subject += "ab\n_ 0({"[rng() % 8];
        int end = a.scan(subject, subject.empty() ? 0 : rng() % subject.size());
        EXPECT_LE(end, static_cast<int>(subject.size()));
    }
    EXPECT_GT(built, 10000);
}

std::string nested(int depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); }

// Patterns too large to expand, or nested deeper than the parser may
// recurse, fail with the allocation message instead of eating all memory
// or overflowing the stack.
TEST(DfaBuild, OversizedPatternsAreMemoryExhausted) {
    for (std::string pattern : {"a{99999999999999999999}", "a{,5000000}", "(a{1000}){5000}"}) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(build_error(SYNTAX_POSIX, pattern), "Memory exhausted");
    }
    EXPECT_EQ(build_error(SYNTAX_DEFAULT, nested(DFA_MAX_NESTING + 1)), "Memory exhausted");
    EXPECT_EQ(build_error(SYNTAX_DEFAULT, nested(100000)), "Memory exhausted");
    Automaton deepest(SYNTAX_DEFAULT, nested(DFA_MAX_NESTING));
    EXPECT_EQ(deepest.scan("xa"), 2);
}

struct ScanCase {
    const char *name;
    SyntaxBits syntax;
    std::string pattern;
    std::string subject;
    int end;  // just past the earliest-ending match, -1 none
};

const ScanCase scan_cases[] = {
    // Ends of the subject.
    {"empty subject, x*", SYNTAX_DEFAULT, "x*", "", 0},
    {"empty subject, x", SYNTAX_DEFAULT, "x", "", -1},
    {"^b after a", SYNTAX_DEFAULT, "^b", "ab", -1},
    {"b$ at the end", SYNTAX_DEFAULT, "b$", "ab", 2},
    {"earliest end wins", SYNTAX_DEFAULT, "abc|b", "xabcabc", 3},
    // Newlines inside the subject give line context.
    {"^ after a newline", SYNTAX_DEFAULT, "^y", "x\ny", 3},
    {"$ before a newline", SYNTAX_DEFAULT, "x$", "x\ny", 1},
    {"backquote after a newline", SYNTAX_DEFAULT, "\\`b", "a\nb", 3},
    {"\\' before a newline", SYNTAX_DEFAULT, "a\\'", "a\nb", 1},
    {"newline as a byte", SYNTAX_DEFAULT, "x\ny", "ax\nyb", 4},
    {"dot takes newline", SYNTAX_DEFAULT, "x.y", "x\ny", 3},
    {"^$ on an empty line", SYNTAX_DEFAULT, "^$", "a\n\nb", 2},
    // Word operators: letters and digits only are word bytes.
    {"a\\> before underscore", SYNTAX_DEFAULT, "a\\>", "a_b", 1},
    {"\\<b after underscore", SYNTAX_DEFAULT, "\\<b", "a_b", 3},
    {"\\<b inside a word", SYNTAX_DEFAULT, "\\<b", "ab", -1},
    {"\\b at the start", SYNTAX_DEFAULT, "\\ba", "a", 1},
    {"\\B inside a word", SYNTAX_DEFAULT, "a\\Bb", "ab", 2},
    {"\\B between words", SYNTAX_DEFAULT, "a\\Bb", "a b", -1},
    {"\\w takes underscore", SYNTAX_DEFAULT, "\\w", "-_", 2},
    {"\\W skips digits", SYNTAX_DEFAULT, "\\W", "09-", 3},
    {"word operators are literals", SYNTAX_TRADITIONAL, "\\<a\\>", "<a>", 3},
    // Intervals.
    {"braces are literal by default", SYNTAX_DEFAULT, "a{2}", "aa a{2}", 7},
    {"a{2} with intervals", DEFAULT_INTERVALS, "a{2}", "a aa", 4},
    {"a{,3} matches nothing at all", SYNTAX_POSIX, "a{,3}", "b", 0},
    {"a{0} is the empty string (it was a*)", SYNTAX_POSIX, "ba{0}c", "baac bc", 7},
    {"(ab){0,0} too", SYNTAX_POSIX, "x(ab){0,0}y", "xaby xy", 7},
    {"a{,} is a*", SYNTAX_POSIX, "ba{,}c", "baac", 4},
    {"a{2,} needs two", SYNTAX_POSIX, "ba{2,}c", "bac baaac", 9},
    {"a{2,3}", SYNTAX_POSIX, "ba{2,3}c", "baaaac baaac", 12},
    {"a{3,1} is exactly three", SYNTAX_POSIX, "ba{3,1}c", "baac baaac", 10},
    {"interval on a group", SYNTAX_POSIX, "(ab){2}", "abxabab", 7},
    {"backslash braces", TRADITIONAL_INTERVALS, "a\\{2\\}", "a aa", 4},
    {"plain brace in traditional", TRADITIONAL_INTERVALS, "a{2}", "aa{2}", 5},
    // Operators where an operand should start.
    {"leading * is literal", SYNTAX_DEFAULT, "*a", "a*a", 3},
    {"leading * is an operator in posix", SYNTAX_POSIX, "*a", "a", 1},
    {"* after ( is literal", SYNTAX_DEFAULT, "(*a)", "*a", 2},
    {"* after | is literal", SYNTAX_DEFAULT, "x|*a", "a*a", 3},
    {"^* keeps * literal", SYNTAX_DEFAULT, "^*a", "*a", 2},
    {"a+?", SYNTAX_DEFAULT, "ba+?c", "bc", 2},
    {"escaped plus is literal", SYNTAX_DEFAULT, "a\\+", "aa+", 3},
    // Groups and alternation.
    {"unmatched close is literal", SYNTAX_DEFAULT, "a)", "a)", 2},
    {"empty group", SYNTAX_DEFAULT, "a()b", "ab", 2},
    {"empty alternative", SYNTAX_DEFAULT, "a(|x)b", "ab", 2},
    {"escaped paren is literal", SYNTAX_DEFAULT, "\\(a", "(a", 2},
    {"escaped bar is literal", SYNTAX_DEFAULT, "a\\|b", "b a|b", 5},
    // Brackets and dot.
    {"class names", SYNTAX_DEFAULT, "[[:digit:]][[:upper:]]", "a1b2C", 5},
    {"no class names in traditional", SYNTAX_TRADITIONAL, "[[:digit:]]x", "1x :]x", 6},
    {"first ] is a member", SYNTAX_DEFAULT, "[]a]", "x]", 2},
    {"trailing - is a member", SYNTAX_DEFAULT, "[a-]", "x-", 2},
    {"escaped ] in brackets", SYNTAX_DEFAULT, "[\\]]", "x]", 2},
    {"reversed range is empty", SYNTAX_DEFAULT, "[c-a]|x", "abcx", 4},
    {"negated set takes newline", SYNTAX_DEFAULT, "[^a]", "a\n", 2},
    {"dot skips NUL in posix", SYNTAX_POSIX, ".", std::string("\0a", 2), 2},
    {"dot takes NUL by default", SYNTAX_DEFAULT, ".", std::string("\0a", 2), 1},
    // Syntax bits no AWK dialect sets.
    {"backslashed group, bar, plus", BASIC, "\\(a\\|b\\)\\+c", "xbac", 4},
    {"plain paren and plus are literal", BASIC, "(a+", "(aa(a+", 6},
    {"backslashed braces", BASIC, "ba\\{2\\}", "bab baa", 7},
    {"^ inside is literal", BASIC, "a^b", "a^b", 3},
    {"$ inside is literal", BASIC, "a$b", "a$b", 3},
    {"$ before a close is an anchor", BASIC, "\\(a$\\)", "ab\na", 4},
    {"^ after a bar is an anchor", BASIC, "x\\|^a", "ba", -1},
    {"newline alternates", SYNTAX_DEFAULT | SYN_NEWLINE_ALTERNATES, "a\nb", "cb", 2},
    {"$ before an alternating newline", BASIC | SYN_NEWLINE_ALTERNATES, "a$\nx", "ba", 2},
    {"escaped newline does not alternate", SYNTAX_DEFAULT | SYN_NEWLINE_ALTERNATES, "a\\\nb", "b a\nb", 5},
    {"limited operators", SYNTAX_DEFAULT | SYN_LIMITED_OPERATORS, "a+|b", "b a+|b", 6},
    {"negated list without newline", SYNTAX_DEFAULT | SYN_NEGATED_LIST_EXCLUDES_NEWLINE, "[^a]", "a\n", -1},
    // A line constraint or a word constraint on one position is no single
    // constraint: ORed into one, these accepted anywhere.
    {"\\> or $ before a letter", SYNTAX_DEFAULT, "x(\\>|$)", "xa", -1},
    {"\\> or $ before a space", SYNTAX_DEFAULT, "x(\\>|$)", "xa x ", 4},
    {"^ or \\< inside a word", SYNTAX_DEFAULT, "(^|\\<)foo", "afoo", -1},
    {"^ or \\< after a space", SYNTAX_DEFAULT, "(^|\\<)foo", "a foo", 5},
    {"^ or \\< after a newline", SYNTAX_DEFAULT, "(^|\\<)foo", "a\nfoo", 5},
    {"\\B or ^ at the end", SYNTAX_DEFAULT, "b(^|\\B)", "ab", -1},
    // Back references only give a maybe (checked below).
    {"back reference in traditional is a digit", SYNTAX_TRADITIONAL, "(a)\\1", "a1", 2},
};

TEST(DfaScan, DialectEdgeCases) {
    for (const ScanCase &c : scan_cases) {
        SCOPED_TRACE(c.name);
        Automaton a(c.syntax, c.pattern);
        EXPECT_EQ(a.scan(c.subject), c.end);
    }
}

TEST(DfaScan, BackReferenceGivesOnlyAMaybe) {
    Automaton a(SYNTAX_DEFAULT, "(a)\\1c");
    int backref = -1;
    EXPECT_EQ(a.scan("xab", 0, &backref), 2);  // possible once "a" is read
    EXPECT_EQ(backref, 1);
    EXPECT_EQ(a.scan("xyz", 0, &backref), -1);
    EXPECT_EQ(backref, 0);
    Automaton b(SYNTAX_DEFAULT, "x|(a)\\1");
    EXPECT_EQ(b.scan("x", 0, &backref), 1);
    EXPECT_EQ(backref, 0);
}

// What the span search learns from the span automaton: a bound on a
// match's length (it starts looking that far before the earliest end), and
// whether every match begins with a run of one byte set (X+Y: a start
// inside a run that failed fails too).
TEST(DfaBuildAnchored, BoundsTheLengthOfAMatchAndSeesALeadingRun) {
    struct Case {
        SyntaxBits syntax;
        const char *pattern;
        int max_length;
        bool leading_run;
    } cases[] = {
        {SYNTAX_DEFAULT, "abc", 3, false},
        {SYNTAX_DEFAULT, "a|bcd|ef", 3, false},
        {SYNTAX_DEFAULT, "(ab)?c?x", 4, false},
        {SYNTAX_DEFAULT, "^a[0-9]$", 2, false},
        {SYNTAX_DEFAULT, "ms$|()", 2, false},
        {SYNTAX_DEFAULT | SYN_INTERVALS, "a{2,4}b", 5, false},
        {SYNTAX_DEFAULT, "a*", -1, false},
        {SYNTAX_DEFAULT, "x(ab|c)+", -1, false},
        {SYNTAX_DEFAULT, "(a?)*", -1, false},
        {SYNTAX_DEFAULT, "(^)*a", 1, false},
        {SYNTAX_DEFAULT, "(a)\\1", -1, false},
        {SYNTAX_DEFAULT, "[0-9]+ms", -1, true},
        {SYNTAX_DEFAULT, "a+(b|c)d*$", -1, true},
        {SYNTAX_DEFAULT, "a+", -1, true},
        {SYNTAX_DEFAULT, "a+b|c", -1, false},
        {SYNTAX_DEFAULT, "c|a+b", -1, false},
        {SYNTAX_DEFAULT, "(a+b)*c", -1, false},
        {SYNTAX_DEFAULT, "a*b", -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        dfa_select_syntax(c.syntax);
        Dfa d{};
        ASSERT_TRUE(dfa_build_anchored(c.pattern, static_cast<int>(strlen(c.pattern)), &d, regexp_error));
        EXPECT_EQ(d.max_length, c.max_length);
        EXPECT_EQ(d.leading_run, c.leading_run);
        dfa_release(&d);
    }
}

TEST(DfaScan, SecondScanBuildsNothing) {
    Automaton a(SYNTAX_DEFAULT, "(ab|cd)*e[0-9]+$");
    const std::string subject = "abcdabxe12 cdcde9\nabe1";
    int first = a.scan(subject);
    int states = a.dfa().state_count, tables = a.dfa().table_count;
    EXPECT_EQ(a.scan(subject), first);
    EXPECT_EQ(a.dfa().state_count, states);
    EXPECT_EQ(a.dfa().table_count, tables);
}

// A scan that begins inside a string sees the byte before it, as the
// backtracking search does: gsub(/\B/, "-", "abc") must find the boundary
// before "c" when it resumes there.
TEST(DfaScanAfter, SeesTheByteBeforeTheStart) {
    struct Case {
        const char *name;
        std::string pattern;
        std::string subject;
        size_t begin;
        int end;
    } cases[] = {
        {"\\B between b and c", "\\B", "abc", 2, 0},
        {"\\B between a and b", "\\B", "abc", 1, 0},
        {"\\B after a space", "\\Bc", "a c", 2, -1},
        {"\\< inside a word", "\\<c", "abc", 2, -1},
        {"\\< after a space", "\\<c", "a c", 2, 1},
        {"\\> right at the start", "\\>", "ab ", 2, 0},
        {"\\b after an underscore", "\\bc", "a_c", 2, 1},
        {"^ is no line start there", "^c", "abc", 2, -1},
        {"^ even after a newline", "^c", "a\nc", 2, -1},
        {"^ at a later newline", "^c", "abc\nc", 2, 3},
        {"text start", "\\Bc", "c", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Automaton a(SYNTAX_DEFAULT, c.pattern);
        EXPECT_EQ(a.scan(c.subject, c.begin), c.end);
    }
}

// a[ab]{11}c written out: a state remembers which of the last twelve bytes
// were "a", so a long a/b subject visits thousands of states.
std::string many_state_pattern() {
    std::string p = "a";
    for (int i = 0; i < 11; i++) p += "[ab]";
    return p + "c";
}

std::string random_ab(uint32_t seed, int length) {
    std::mt19937 rng(seed);
    std::string s;
    for (int i = 0; i < length; i++) s += rng() & 1 ? 'a' : 'b';
    return s;
}

TEST(DfaScan, AnswersStayRightAcrossFlushes) {
    Automaton a(SYNTAX_DEFAULT, many_state_pattern());
    std::string s = random_ab(7, 12000);
    EXPECT_EQ(a.scan(s), -1);
    EXPECT_GT(a.dfa().state_count, 2 * DFA_MAX_TABLES);
    EXPECT_GT(a.dfa().flush_count, 0);
    EXPECT_LE(a.dfa().table_count, DFA_MAX_TABLES);
    long flushes = a.dfa().flush_count;

    // A match at the very end, then one in the middle, then a "c" at the
    // wrong distance from every "a".
    std::string end_match = s + "abbbbbbbbbbbc";
    EXPECT_EQ(a.scan(end_match), static_cast<int>(end_match.size()));
    std::string middle = s;
    middle.replace(8000, 13, "abababababab" "c");
    EXPECT_EQ(a.scan(middle), 8013);
    std::string wrong = s + std::string(12, 'b') + "c";
    EXPECT_EQ(a.scan(wrong), -1);
    EXPECT_GT(a.dfa().flush_count, flushes);
}

#ifdef DORO_TEST_BUILD
TEST(DfaScan, ShrunkCapFlushesAndStillAgrees) {
    ScopedTableCap cap(3);
    for (const ScanCase &c : scan_cases) {
        SCOPED_TRACE(c.name);
        Automaton a(c.syntax, c.pattern);
        EXPECT_EQ(a.scan(c.subject), c.end);
        EXPECT_LE(a.dfa().table_count, 3);
    }
    Automaton a(SYNTAX_DEFAULT, many_state_pattern());
    std::string s = random_ab(11, 3000) + "aabbaabbaabbc";
    EXPECT_EQ(a.scan(s), static_cast<int>(s.size()));
    EXPECT_GT(a.dfa().flush_count, 100);
}
#endif

// The dialects the random patterns are written in.
struct Dialect {
    const char *name;
    SyntaxBits syntax;
};
const Dialect random_dialects[] = {
    {"default with intervals", DEFAULT_INTERVALS},
    {"posix", SYNTAX_POSIX},
    {"traditional with intervals", TRADITIONAL_INTERVALS},
};

// Random small patterns in three dialects against the reference matcher,
// from fixed seeds: the earliest match end must be the same, from the start
// of the text and from a random offset inside it.
TEST(DfaScan, AgreesWithReferenceOnRandomPatterns) {
    long cases = 0, disagreements = 0;
    for (const Dialect &d : random_dialects) {
        SCOPED_TRACE(d.name);
        Generator gen(20240601u + d.syntax, d.syntax);
        for (int p = 0; p < 1200; p++) {
            Re re = gen.pattern();
            std::string text = text_of(re, d.syntax);
            Automaton a(d.syntax, text);
#ifdef DORO_TEST_BUILD
            ScopedTableCap cap(p % 4 == 0 ? 2 : DFA_MAX_TABLES);
#endif
            for (int k = 0; k < 30; k++) {
                std::string s = gen.subject(12);
                size_t begin = k % 3 == 2 && !s.empty() ? gen.pick(static_cast<int>(s.size()) + 1) : 0;
                int want = reference_scan(re, s, begin);
                int got = a.scan(s, begin);
                cases++;
                if (got != want && ++disagreements <= 10)
                    ADD_FAILURE() << "pattern /" << printable(text) << "/ subject \"" << printable(s) << "\" begin "
                                  << begin << ": dfa " << got << ", reference " << want;
            }
        }
    }
    EXPECT_GE(cases, 100000);
    EXPECT_EQ(disagreements, 0);
}

// Whether the text of `re` holds any anchor.
bool has_anchor(const Re &re) {
    if (re.kind == Kind::Anchor) return true;
    for (const Re &k : re.kids)
        if (has_anchor(k)) return true;
    return false;
}

// The same kind of random patterns against the backtracking search,
// compiled as the front end compiles them (^ and $ only at the ends of the
// string): "a match exists" must agree.  Outside the documented differences
// of the two engines: no \b \B (the ends of the text), no "_" in subjects
// (not a word byte here), no newline in subjects of patterns with anchors.
TEST(DfaScan, AgreesWithBacktrackingSearch) {
    long cases = 0, disagreements = 0, gave_up = 0;
    unsigned char fastmap[256];
    for (const Dialect &d : random_dialects) {
        SCOPED_TRACE(d.name);
        Generator gen(777u + d.syntax, d.syntax, {.edges = false, .group_intervals = true, .stacked = true});
        pattern_set_syntax(d.syntax);
        for (int p = 0; p < 1200; p++) {
            Re re = gen.pattern();
            std::string text = text_of(re, d.syntax);
            Automaton a(d.syntax, text);
            PatternBuffer buffer{};
            buffer.fastmap = fastmap;
            const char *error = pattern_compile(text.data(), text.size(), &buffer);
            if (error != nullptr) {
                ADD_FAILURE() << "pattern /" << printable(text) << "/: " << error;
                pattern_free(&buffer);
                continue;
            }
            buffer.newline_anchor = 0;
            bool anchors = has_anchor(re);
            for (int k = 0; k < 30; k++) {
                std::string s = gen.subject(12);
                for (char &c : s)
                    if (c == '_' || (c == '\n' && anchors)) c = 'a';
                size_t begin = k % 3 == 2 && !s.empty() ? gen.pick(static_cast<int>(s.size()) + 1) : 0;
                int found = pattern_search(&buffer, s.data(), s.size(), begin, s.size() - begin, nullptr);
                if (found == -2) {
                    gave_up++;
                    continue;
                }
                int backref = 0;
                bool dfa = a.scan(s, begin, &backref) >= 0;
                cases++;
                if (dfa != (found >= 0) && ++disagreements <= 10)
                    ADD_FAILURE() << "pattern /" << printable(text) << "/ subject \"" << printable(s) << "\" begin "
                                  << begin << ": dfa " << dfa << ", search " << found;
            }
            pattern_free(&buffer);
        }
    }
    EXPECT_GE(cases, 100000);
    EXPECT_EQ(gave_up, 0);
    EXPECT_EQ(disagreements, 0);
}

}  // namespace
}  // namespace doro
