// Tests of the pattern compiler and the backtracking matcher: program
// layout, dialects, errors, registers, giving up, and agreement with a
// naive reference matcher on random patterns.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "regex/match.h"
#include "regex/pattern.h"
#include "regex/syntax.h"

namespace doro {

namespace {

// A compiled pattern as the front end holds it: fastmap supplied, newline
// anchoring off unless asked for.
class Compiled {
  public:
    // The fastmap array and the fold table are attached before compile_pattern runs, so the
    // compiled buffer is built with them in place. A compile error is kept in `error` rather than
    // thrown, and each test checks it before searching. newline_anchor is assigned only after
    // compiling, so this constructor's argument always overrides whatever compile_pattern left in
    // that field.
    Compiled(std::string_view text, SyntaxBits syntax, bool fold = false, bool newline_anchor = false) {
        buf.fastmap = fastmap;
        // Folding points the buffer at the shared case_fold_table, the same table the reference
        // matcher below uses, so both engines agree on which bytes are equal; without folding the
        // pointer is null.
        buf.fold_table = fold ? case_fold_table.data() : nullptr;
        error = compile_pattern(text.data(), text.size(), syntax, &buf);
        // pattern_compile sets this field to 1 (see SyntaxWordAndMessagesThroughTheModuleEntry),
        // so assigning it here is what keeps anchoring off unless a case asks for it.
        buf.newline_anchor = newline_anchor;
    }
    // Copying is deleted because buf.fastmap points into this object's own fastmap array and the
    // destructor releases buf and regs; a copy would point at the original's array and a second
    // destructor would release the same buffer and registers again.
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;
    ~Compiled() {
        pattern_free(&buf);
        match_registers_free(&regs);
    }

    // Searches forward from `start` to the end. The range is the number of further start positions
    // to try after `start`: for "abab" and start 1 the range is 3. The return is a match start, -1
    // for no match or -2 when the matcher gave up, and on a match regs holds the groups.
    int search(std::string_view subject, size_t start = 0) {
        return pattern_search(&buf, subject.data(), subject.size(), start,
                              static_cast<ptrdiff_t>(subject.size() - start), &regs);
    }
    // Copies the compiled program bytes so tests can compare them as a vector, or as text through
    // hex().
    std::vector<unsigned char> code() const { return {buf.code, buf.code + buf.code_length}; }

    // Value-initialising buf and regs leaves regs.count at 0 until a search fills the registers,
    // which the fuzz test relies on when a search gives up.
    PatternBuffer buf{};
    // Left uninitialised; only pattern_fastmap writes it, through buf.fastmap, so only the fastmap
    // tests read it and they call pattern_fastmap first.
    unsigned char fastmap[256];
    MatchRegisters regs{};
    PatternError error;
};

// Renders bytes as two hex digits and a space each, so a failed EXPECT_EQ on two programs prints
// both byte sequences readably; tmp holds two digits, the space and the terminating NUL.
std::string hex(const std::vector<unsigned char> &bytes) {
    std::string out;
    char tmp[4];
    for (unsigned char b : bytes) {
        std::snprintf(tmp, sizeof tmp, "%02X ", b);
        out += tmp;
    }
    return out;
}

// The default and traditional dialects with intervals switched on; without SYN_INTERVALS braces
// are plain text (see the Dialects cases).
constexpr SyntaxBits DEFAULT_INTERVALS = SYNTAX_DEFAULT | SYN_INTERVALS;
constexpr SyntaxBits TRADITIONAL_INTERVALS = SYNTAX_TRADITIONAL | SYN_INTERVALS;

// ===========================================================================
// Program layout

TEST(PatternCompile, WorkedExamplesGiveTheirBytes) {
    struct Case {
        const char *pattern;
        SyntaxBits syntax;
        std::vector<unsigned char> code;
    } cases[] = {
        {"ab*", SYNTAX_DEFAULT, {0x02, 0x01, 0x61, 0x0F, 0x06, 0x00, 0x02, 0x01, 0x62, 0x12, 0xF7, 0xFF}},
        {"a|b", SYNTAX_DEFAULT, {0x0F, 0x06, 0x00, 0x02, 0x01, 0x61, 0x0E, 0x03, 0x00, 0x02, 0x01, 0x62}},
        {"(a)", SYNTAX_DEFAULT, {0x06, 0x01, 0x00, 0x02, 0x01, 0x61, 0x07, 0x01, 0x00}},
        {"a{2,3}", DEFAULT_INTERVALS,
         {0x17, 0x12, 0x00, 0x02, 0x00, 0x17, 0x05, 0x00, 0x02, 0x00, 0x15, 0x0A, 0x00, 0x02, 0x00, 0x02, 0x01,
          0x61, 0x16, 0xF5, 0xFF, 0x02, 0x00}},
        // A bitmap loses its trailing zero bytes: `a` is bit 1 of byte 12.
        {"[a]", SYNTAX_DEFAULT, {0x04, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}},
        // Group alternatives end with a dummy failure point the jump passes.
        {"(a|b)", SYNTAX_DEFAULT,
         {0x06, 0x01, 0x00, 0x0F, 0x06, 0x00, 0x02, 0x01, 0x61, 0x0E, 0x04, 0x00, 0x02, 0x01, 0x62, 0x14, 0x07,
          0x01, 0x00}},
    };
    // Each case asserts a clean compile before comparing bytes, so a compile error reports as that
    // rather than as a byte mismatch of a partial program.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Compiled p(c.pattern, c.syntax);
        ASSERT_EQ(p.error, PATTERN_SUCCESS);
        EXPECT_EQ(hex(p.code()), hex(c.code));
    }
}

TEST(PatternCompile, RepetitionRunsFoldIntoOne) {
    Compiled star("a*", SYNTAX_DEFAULT);
    // Each run of two repetition operators must compile to exactly the bytes of "a*". "a++" is the
    // one run checked to differ: it starts with op_dummy_branch_goto.
    for (const char *same : {"a**", "a*+", "a+?", "a?+", "a*?"}) {
        SCOPED_TRACE(same);
        Compiled p(same, SYNTAX_DEFAULT);
        EXPECT_EQ(hex(p.code()), hex(star.code()));
    }
    Compiled plus("a++", SYNTAX_DEFAULT);
    EXPECT_EQ(plus.code()[0], op_dummy_branch_goto);
}

TEST(PatternCompile, LiteralRunsHoldAtMost255Bytes) {
    // 256 identical bytes are one more than a literal run can hold, so the compiler must split
    // them into two runs.
    Compiled p(std::string(256, 'x'), SYNTAX_DEFAULT);
    ASSERT_EQ(p.error, PATTERN_SUCCESS);
    std::vector<unsigned char> code = p.code();
    // A run of 255 bytes plus its two-byte header, then a second header and the 256th byte: 257 +
    // 3 = 260 bytes in all, with the second run starting at offset 257.
    ASSERT_EQ(code.size(), 2u + 255 + 2 + 1);
    EXPECT_EQ(code[0], op_literal);
    EXPECT_EQ(code[1], 255);
    EXPECT_EQ(code[257], op_literal);
    EXPECT_EQ(code[258], 1);
    // A byte an operator follows gets a run of its own.
    Compiled q("abc*", SYNTAX_DEFAULT);
    // For "abc*" the star binds only to `c`, so the first run holds just "ab" (length 2) and `c`
    // goes into its own run.
    EXPECT_EQ(q.code()[1], 2);
}

TEST(PatternCompile, SyntaxWordAndMessagesThroughTheModuleEntry) {
    // pattern_set_syntax returns the previous word, which is saved here and restored at the end so
    // later tests see the syntax they started with.
    SyntaxBits before = pattern_set_syntax(SYNTAX_TRADITIONAL);
    EXPECT_EQ(pattern_set_syntax(SYNTAX_POSIX), SYNTAX_TRADITIONAL);
    PatternBuffer buf{};
    // The module entry takes its syntax from the word just set and returns nullptr on success or
    // an error message on failure, rather than an error code.
    EXPECT_EQ(pattern_compile("a{2}", 4, &buf), nullptr);
    EXPECT_EQ(buf.syntax, SYNTAX_POSIX);
    EXPECT_EQ(buf.newline_anchor, 1u);
    // The first opcode being op_set_counter shows that "a{2}" compiled as an interval and not as
    // literal braces.
    EXPECT_EQ(buf.code[0], op_set_counter);   // intervals are on under --posix
    EXPECT_STREQ(pattern_compile("(a", 2, &buf), "Unmatched ( or \\(");
    pattern_free(&buf);
    pattern_set_syntax(before);
}

// ===========================================================================
// Errors: every message the compiler produces, by the condition that makes it.

TEST(PatternCompile, ErrorsAndTheirMessages) {
    // NEEDS_OPERAND makes a leading or dangling operator an error instead of text. CLOSE_IS_ERROR
    // clears the bit that lets an unmatched `)` stand for itself, so "a)" fails instead of
    // matching literally as it does in the Dialects cases.
    constexpr SyntaxBits NEEDS_OPERAND = SYNTAX_DEFAULT | SYN_OPERATOR_NEEDS_OPERAND;
    constexpr SyntaxBits CLOSE_IS_ERROR = SYNTAX_DEFAULT & ~SYN_UNMATCHED_CLOSE_LITERAL;
    struct Case {
        std::string pattern;
        SyntaxBits syntax;
        PatternError error;
        const char *message;
    } cases[] = {
        {"[[:foo:]]", SYNTAX_DEFAULT, PATTERN_BAD_CLASS, "Invalid character class name"},
        {"a\\", SYNTAX_DEFAULT, PATTERN_TRAILING_BACKSLASH, "Trailing backslash"},
        {"[a\\", SYNTAX_DEFAULT, PATTERN_TRAILING_BACKSLASH, "Trailing backslash"},
        {"a*\\", SYNTAX_DEFAULT, PATTERN_TRAILING_BACKSLASH, "Trailing backslash"},
        {"\\1", SYNTAX_DEFAULT, PATTERN_BAD_BACKREF, "Invalid back reference"},
        {"(a)\\2", SYNTAX_POSIX, PATTERN_BAD_BACKREF, "Invalid back reference"},
        {"[a", SYNTAX_DEFAULT, PATTERN_UNMATCHED_BRACKET, "Unmatched [ or [^"},
        {"[^", SYNTAX_DEFAULT, PATTERN_UNMATCHED_BRACKET, "Unmatched [ or [^"},
        {"[[:", SYNTAX_DEFAULT, PATTERN_UNMATCHED_BRACKET, "Unmatched [ or [^"},
        {"[[:alpha:]", SYNTAX_DEFAULT, PATTERN_UNMATCHED_BRACKET, "Unmatched [ or [^"},
        {"[[:alpha", SYNTAX_DEFAULT, PATTERN_UNMATCHED_BRACKET, "Unmatched [ or [^"},
        {"(", SYNTAX_DEFAULT, PATTERN_UNMATCHED_OPEN, "Unmatched ( or \\("},
        {"(a|b", SYNTAX_TRADITIONAL, PATTERN_UNMATCHED_OPEN, "Unmatched ( or \\("},
        {"a\\{", TRADITIONAL_INTERVALS, PATTERN_UNMATCHED_BRACE, "Unmatched \\{"},
        {"a\\{2", TRADITIONAL_INTERVALS, PATTERN_UNMATCHED_BRACE, "Unmatched \\{"},
        {"a\\{2}", TRADITIONAL_INTERVALS, PATTERN_UNMATCHED_BRACE, "Unmatched \\{"},
        {"a\\{2\\x", TRADITIONAL_INTERVALS, PATTERN_BAD_BRACE_CONTENT, "Invalid content of \\{\\}"},
        {"a\\{3,2\\}", TRADITIONAL_INTERVALS, PATTERN_BAD_BRACE_CONTENT, "Invalid content of \\{\\}"},
        {"a\\{,2\\}", TRADITIONAL_INTERVALS, PATTERN_BAD_BRACE_CONTENT, "Invalid content of \\{\\}"},
        {"[z-a]", SYNTAX_DEFAULT, PATTERN_BAD_RANGE_END, "Invalid range end"},
        {"[z-a]", SYNTAX_TRADITIONAL, PATTERN_BAD_RANGE_END, "Invalid range end"},
        {"[z-a]", SYNTAX_POSIX, PATTERN_BAD_RANGE_END, "Invalid range end"},
        {"[[:alpha:]-z]", SYNTAX_DEFAULT, PATTERN_BAD_RANGE_END, "Invalid range end"},
        {"[a-", SYNTAX_DEFAULT, PATTERN_BAD_RANGE_END, "Invalid range end"},
        {"*a", NEEDS_OPERAND, PATTERN_BAD_PRECEDING, "Invalid preceding regular expression"},
        {"(+a)", NEEDS_OPERAND, PATTERN_BAD_PRECEDING, "Invalid preceding regular expression"},
        {"a\\{2\\", TRADITIONAL_INTERVALS, PATTERN_PREMATURE_END, "Premature end of regular expression"},
        {std::string(70000, 'a'), SYNTAX_DEFAULT, PATTERN_TOO_BIG, "Regular expression too big"},
        // Fits the code limit but a jump would span more than 16 bits can say.
        {"x|" + std::string(40000, 'a'), SYNTAX_DEFAULT, PATTERN_TOO_BIG, "Regular expression too big"},
        {"a)", CLOSE_IS_ERROR, PATTERN_UNMATCHED_CLOSE, "Unmatched ) or \\)"},
    };
    // The pattern is truncated to 20 characters in the trace so the 70000-byte and 40000-byte
    // cases do not flood the output.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 20));
        Compiled p(c.pattern, c.syntax);
        EXPECT_EQ(p.error, c.error);
        EXPECT_STREQ(pattern_error_text(p.error), c.message);
    }
    // These codes come from no pattern in the table above, so only their message text is checked.
    EXPECT_STREQ(pattern_error_text(PATTERN_NO_MEMORY), "Memory exhausted");
    EXPECT_STREQ(pattern_error_text(PATTERN_SUCCESS), "Success");
    EXPECT_STREQ(pattern_error_text(PATTERN_NO_MATCH), "No match");
    EXPECT_STREQ(pattern_error_text(PATTERN_BAD_PATTERN), "Invalid regular expression");
    EXPECT_STREQ(pattern_error_text(PATTERN_BAD_COLLATION), "Invalid collation character");
}

// ===========================================================================
// Searches: (pattern, syntax, subject) -> start, length, groups.

struct Group {
    // A group's expected start and end offsets in the subject, -1 for both when the group did not
    // take part.
    int start, end;
};

struct SearchCase {
    const char *name;
    std::string pattern;
    SyntaxBits syntax;
    std::string subject;
    int start;                    // -1: no match
    int length;
    std::vector<Group> groups;    // groups 1.. (checked when given)
    // fold and newline_anchor come last with defaults, so most case initialisers leave them out
    // and only anchoring cases spell out both.
    bool fold = false;
    bool newline_anchor = false;
};

// ASSERT_* inside this helper returns from run_cases, so a failed compile or a wrong start
// position stops the remaining cases of that test rather than just the current one.
void run_cases(const std::vector<SearchCase> &cases) {
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.name);
        Compiled p(c.pattern, c.syntax, c.fold, c.newline_anchor);
        ASSERT_EQ(p.error, PATTERN_SUCCESS) << pattern_error_text(p.error);
        // Each case searches the whole subject from offset 0.
        int at = p.search(c.subject);
        ASSERT_EQ(at, c.start);
        // A case expecting no match checks only the -1 return; registers are not looked at.
        if (at < 0)
            continue;
        EXPECT_EQ(p.regs.starts[0], at);
        EXPECT_EQ(p.regs.ends[0] - p.regs.starts[0], c.length);
        // Only the groups the case lists are checked, so a case may give fewer than the pattern's
        // group count, or none.
        for (size_t g = 0; g < c.groups.size(); g++) {
            SCOPED_TRACE("group " + std::to_string(g + 1));
            EXPECT_EQ(p.regs.starts[g + 1], c.groups[g].start);
            EXPECT_EQ(p.regs.ends[g + 1], c.groups[g].end);
        }
        // This reads the entry just past the last group, which stays in range because registers
        // are sized past the group count (count 30 for one group, 42 for 40 in
        // RegistersGrowToTheGroupCount).
        EXPECT_EQ(p.regs.starts[p.buf.group_count + 1], -1);   // always an unset entry after the last
    }
}

TEST(PatternSearch, LongestAtTheLeftmostStart) {
    // Longest match at the leftmost start, with backtracking. For "(a|ab)(c|bcd)" on "abcd",
    // taking `a` then `c` ends at 3, but `a` then `bcd` ends at 4, so the matcher must try both
    // and report 0..4. For "(abc|abcabc)" the second alternative wins because it is longer, not
    // because it comes first.
    run_cases({
        {"longest alternative wins", "(abc|abcabc)", SYNTAX_DEFAULT, "xabcabc", 1, 6, {{1, 7}}},
        {"leftmost beats a longer later match", "ab|bcdef", SYNTAX_DEFAULT, "abcdef", 0, 2, {}},
        {"empty match is a match", "x*", SYNTAX_DEFAULT, "abc", 0, 0, {}},
        {"loop gives back for the set", "a*[ab]", SYNTAX_DEFAULT, "aa", 0, 2, {}},
        {"longest through backtracking", "(a|ab)(c|bcd)", SYNTAX_DEFAULT, "abcd", 0, 4, {{0, 1}, {1, 4}}},
        {"unset group is -1", "(a)|(b)", SYNTAX_DEFAULT, "b", 0, 1, {{-1, -1}, {0, 1}}},
        {"first group set, second not", "(a)|(b)", SYNTAX_DEFAULT, "ab", 0, 1, {{0, 1}, {-1, -1}}},
        {"groups number left to right", "(ab)c(de)", SYNTAX_DEFAULT, "xabcde", 1, 5, {{1, 3}, {4, 6}}},
        {"nested groups", "((a)b)+", SYNTAX_DEFAULT, "abab", 0, 4, {{2, 4}, {2, 3}}},
        {"last iteration of a group", "(a|b)*c", SYNTAX_DEFAULT, "abbc", 0, 4, {{2, 3}}},
        {"plus needs one pass", "a+", SYNTAX_DEFAULT, "bbaaa", 2, 3, {}},
        {"question mark", "ab?c", SYNTAX_DEFAULT, "xacabc", 1, 2, {}},
        {"dot star to the end", "a.*", SYNTAX_DEFAULT, "xa\nbc", 1, 4, {}},
        {"no match", "abd", SYNTAX_DEFAULT, "abcabc", -1, 0, {}},
        {"empty pattern", "", SYNTAX_DEFAULT, "abc", 0, 0, {}},
        {"empty subject", "a*", SYNTAX_DEFAULT, "", 0, 0, {}},
        // Former bugs
        {"a loop ending the program keeps its body's alternatives", "(c(..)?)+", SYNTAX_DEFAULT, "acccbbb", 1, 5,
         {{3, 6}, {4, 6}}},
        {"the same under a star", "([B].|[^a]*)*", SYNTAX_DEFAULT, "bbabab", 0, 6, {}, true},
    });
}

TEST(PatternSearch, LoopsWhoseBodyMatchesNothingAreLeft) {
    // Loops whose body can match empty. For "(a*)*" over 1000 a's the whole run is matched and
    // group 1 records a final empty pass at 1000..1000, so the loop must stop after that empty
    // pass rather than repeat it.
    run_cases({
        {"(a*)* stops at the end", "(a*)*", SYNTAX_DEFAULT, std::string(1000, 'a'), 0, 1000, {{1000, 1000}}},
        {"(a*)*b", "(a*)*b", SYNTAX_DEFAULT, "aaab", 0, 4, {{3, 3}}},
        {"(a|b)* over a long subject", "(a|b)*", SYNTAX_DEFAULT, std::string(5000, 'b'), 0, 5000, {{4999, 5000}}},
        {"empty group in a loop", "()*x", SYNTAX_DEFAULT, "yx", 1, 1, {{1, 1}}},
        {"(a?)+ on empty", "(a?)+", SYNTAX_DEFAULT, "", 0, 0, {{0, 0}}},
    });
}

TEST(PatternSearch, BracketExpressions) {
    // In "[[:alphabet]+" the text is not a class name, so the bracket is read as a plain set of
    // its characters; on "z:[ab" the match is ":[ab", start 1 and length 4.
    run_cases({
        {"] first is a member", "[]a]+", SYNTAX_DEFAULT, "x]a]", 1, 3, {}},
        {"negated ] first", "[^]a]", SYNTAX_DEFAULT, "]ab", 2, 1, {}},
        {"trailing - is a member", "[a-]+", SYNTAX_DEFAULT, "x-a-", 1, 3, {}},
        {"leading - is a member", "[-a]", SYNTAX_DEFAULT, "x-", 1, 1, {}},
        {"range", "[b-d]+", SYNTAX_DEFAULT, "abcde", 1, 3, {}},
        {"range after a range", "[a-c-e]+", SYNTAX_DEFAULT, "xabcde-", 1, 5, {}},
        {"class then trailing -", "[[:alpha:]-]+", SYNTAX_DEFAULT, "1a-b2", 1, 3, {}},
        {"not a class name", "[[:alphabet]+", SYNTAX_DEFAULT, "z:[ab", 1, 4, {}},
        {"class names", "[[:digit:][:upper:]]+", SYNTAX_DEFAULT, "ab1C2d", 2, 3, {}},
        {"punct", "[[:punct:]]+", SYNTAX_DEFAULT, "a!/:@[`{~b", 1, 8, {}},
        {"space and blank", "[[:space:]]+[[:blank:]]", SYNTAX_DEFAULT, "a\n\v \tb", 1, 4, {}},
        {"no class names under --traditional", "[[:digit:]]", SYNTAX_TRADITIONAL, "5d]", 1, 2, {}},
        {"backslash escapes in brackets", "[\\]x]+", SYNTAX_DEFAULT, "a]x]", 1, 3, {}},
        {"negated set matches newline", "[^a]", SYNTAX_DEFAULT, "a\n", 1, 1, {}},
        {"negated set excludes newline by syntax", "[^a]", SYNTAX_DEFAULT | SYN_NEGATED_LIST_EXCLUDES_NEWLINE,
         "a\nb", 2, 1, {}},
        {"bytes above 127", "[\xC0-\xC2]", SYNTAX_DEFAULT, "a\xC1", 1, 1, {}},
    });
}

TEST(PatternSearch, Dialects) {
    // A malformed brace such as "a{3,2}" or "a{,3}" is plain text under the default interval
    // dialect. The same shapes in backslash form under TRADITIONAL_INTERVALS are compile errors in
    // ErrorsAndTheirMessages.
    run_cases({
        {"braces are plain by default", "a{2}", SYNTAX_DEFAULT, "aa a{2}", 3, 4, {}},
        {"interval with --re-interval", "a{2}", DEFAULT_INTERVALS, "a aa", 2, 2, {}},
        {"interval bounds", "a{2,3}", DEFAULT_INTERVALS, "a aaaa", 2, 3, {}},
        {"interval too few", "ba{2,3}", DEFAULT_INTERVALS, "ba", -1, 0, {}},
        {"open-ended interval", "a{2,}", DEFAULT_INTERVALS, "aaaaa", 0, 5, {}},
        {"interval of zero", "a{0}", DEFAULT_INTERVALS, "aaa", 0, 0, {}},
        {"interval of one", "ba{0,1}c", DEFAULT_INTERVALS, "bac bc", 0, 3, {}},
        {"interval on a group", "(ab){2}", DEFAULT_INTERVALS, "ababab", 0, 4, {{2, 4}}},
        {"missing lower bound is text", "a{,3}", DEFAULT_INTERVALS, "aaa{,3}", 2, 5, {}},
        {"unclosed brace is text", "a{x", DEFAULT_INTERVALS, "a{x", 0, 3, {}},
        {"reversed bounds are text", "a{3,2}", DEFAULT_INTERVALS, "aaa{3,2}", 2, 6, {}},
        {"leading brace is text", "{2}", DEFAULT_INTERVALS, "x{2}", 1, 3, {}},
        {"posix: interval on nothing", "{2}a", SYNTAX_POSIX, "a", 0, 1, {}},
        // Former bugs: a loop of an empty body that pushes nothing ran for ever, and later gave up.
        {"a loop of a never-matching item matches empty", "xa{0}*", SYNTAX_POSIX, "yx", 1, 1, {}},
        {"braces are text under --traditional", "a{2}", TRADITIONAL_INTERVALS, "aa{2}", 1, 4, {}},
        {"backslash braces under --traditional", "a\\{2\\}", TRADITIONAL_INTERVALS, "a aa", 2, 2, {}},
        {"a lone \\{ is text", "\\{", TRADITIONAL_INTERVALS, "x{", 1, 1, {}},
        {"leading star is text", "*a", SYNTAX_DEFAULT, "a*a", 1, 2, {}},
        {"leading star is text (traditional)", "*a", SYNTAX_TRADITIONAL, "a*a", 1, 2, {}},
        {"leading star is dropped under --posix", "*a", SYNTAX_POSIX, "*a", 1, 1, {}},
        {"star after ( is text", "(*a)", SYNTAX_DEFAULT, "*a", 0, 2, {{0, 2}}},
        {"star after | is text", "x|*", SYNTAX_DEFAULT, "a*", 1, 1, {}},
        {"unmatched ) is text", "a)", SYNTAX_DEFAULT, "a)", 0, 2, {}},
        {"unmatched ) is text (posix)", "a)", SYNTAX_POSIX, "a)", 0, 2, {}},
        {"unmatched ) leaves the alternation whole", "a|b)", SYNTAX_DEFAULT, "xb)a", 1, 2, {}},
        // Former bugs: an unmatched ) ended the alternation and a later | moved its jump's target.
        {"unmatched ) between alternatives", "a|)x|b", SYNTAX_DEFAULT, "z)x", 1, 2, {}},
        {"unmatched ) after an empty alternative", "|)|b", SYNTAX_DEFAULT, "b", 0, 1, {}},
        {"escaped ( is text", "\\(a\\)", SYNTAX_DEFAULT, "(a)", 0, 3, {}},
        {"escaped | is text", "a\\|b", SYNTAX_DEFAULT, "a|b", 0, 3, {}},
        {"escaped dot", "a\\.b", SYNTAX_DEFAULT, "axb a.b", 4, 3, {}},
        {"limited operators", "a+|b", SYNTAX_DEFAULT | SYN_LIMITED_OPERATORS, "aa+|b", 1, 4, {}},
        {"escaped plus and question", "ab\\+c\\?", SYNTAX_DEFAULT | SYN_ESCAPED_PLUS_QUESTION, "a+abbbc", 2, 5, {}},
        {"backslash parens and bar", "\\(a\\|b\\)c", SYNTAX_DEFAULT & ~(SYN_PLAIN_PARENS | SYN_PLAIN_BAR), "xbc",
         1, 2, {{1, 2}}},
        {"newline alternates", "ab\ncd", SYNTAX_DEFAULT | SYN_NEWLINE_ALTERNATES, "xcd", 1, 2, {}},
        {"first match wins", "a|ab", SYNTAX_DEFAULT | SYN_FIRST_MATCH_WINS, "ab", 0, 1, {}},
        {"dot matches NUL by default", ".", SYNTAX_DEFAULT, std::string("\0a", 2), 0, 1, {}},
        {"dot skips NUL under --traditional", ".", SYNTAX_TRADITIONAL, std::string("\0a", 2), 1, 1, {}},
        {"dot matches newline", "a.b", SYNTAX_DEFAULT, "a\nb", 0, 3, {}},
        {"dot skips newline by syntax", "a.b", SYNTAX_DEFAULT & ~SYN_DOT_MATCHES_NEWLINE, "a\nb axb", 4, 3, {}},
        {"dot star before newline", "x.*\n", SYNTAX_DEFAULT & ~SYN_DOT_MATCHES_NEWLINE, "ax12\nx\n", 1, 4, {}},
    });
}

TEST(PatternSearch, IntervalsOverGroups) {
    // Each pass of an interval may take a different alternative. For "(a|ab){2}c" on "xaabc" the
    // first pass takes `a` at 1, the second takes "ab" at 2..4, then `c`; group 1 holds the last
    // pass, 2..4.
    run_cases({
        {"each pass may take another alternative", "(a|ab){2}c", DEFAULT_INTERVALS, "xaabc", 1, 4, {{2, 4}}},
        {"passes of different lengths", "(a|b|ab){1,2}c", DEFAULT_INTERVALS, "ababc", 0, 5, {{2, 4}}},
        {"an interval inside a loop", "((a|b){2}|c)*d", DEFAULT_INTERVALS, "abcbad", 0, 6, {{3, 5}, {4, 5}}},
        {"too few passes", "(ab){3}", SYNTAX_POSIX, "ababa", -1, 0, {}},
        {"backslash braces", "\\(a\\|ab\\)\\{2\\}c", TRADITIONAL_INTERVALS & ~(SYN_PLAIN_PARENS | SYN_PLAIN_BAR),
         "abac", 0, 4, {{2, 3}}},
        // Former bugs
        {"failing back into an earlier pass restores its counters", "(b+a([a-c]|a)){2}", DEFAULT_INTERVALS, "bbaa",
         -1, 0, {}},
        {"two passes need two bytes", "(([^ab]|[[:alpha:][:space:]]|c)+){2}", DEFAULT_INTERVALS, " ", -1, 0, {}},
        {"the second pass may not reuse the first", "[\nc\n](a|c|[a-c]){2}", SYNTAX_POSIX, " ba\nc--abc", -1, 0,
         {}},
        {"empty passes beyond the bound end the loop", "((()|_){0,2}){0,}", DEFAULT_INTERVALS, " a", 0, 0, {}},
        {"the same under --posix", "((()|_){0,2}){0,}", SYNTAX_POSIX, " a", 0, 0, {}},
        {"an empty pass the bound asks for is still made", "(b|^){2}", DEFAULT_INTERVALS, "bc", 0, 1, {{0, 1}}},
        {"the jump over X{0} may land on a loop", "(c|(^){0}[bc]*)[^b]([c])b.", DEFAULT_INTERVALS, "bccbcbccaa", 0,
         5, {{0, 1}, {-1, -1}, {2, 3}}},
        {"empty mandatory passes do not multiply the ways", "((()|[a-c]|[[:alpha:][:space:]]){1,3})+",
         SYNTAX_POSIX, "c\nbabba0", 0, 7, {}},
    });
}

// An operator applied to an operator with no group between them: the outer
// loop's passes are as good as the inner loop makes them.
TEST(PatternSearch, StackedOperators) {
    // Cases where an operator applies directly to another operator, covering "a*{2}", "a{0,2}*",
    // "a+?" and deeper chains.
    run_cases({
        {"stacked stars fold", "a**b", SYNTAX_DEFAULT, "xaab", 1, 3, {}},
        {"plus then question is a star", "ba+?c", SYNTAX_DEFAULT, "bc", 0, 2, {}},
        {"an interval of a group loop", "(a)*{2}c", DEFAULT_INTERVALS, "aac", 0, 3, {{1, 2}}},
        {"a loop of an interval that must pass", "a{2}*", DEFAULT_INTERVALS, "aaaaa", 0, 4, {}},
        // Former bugs: an exit onto the outer loop's closing jump was dropped even after the pass consumed.
        {"an interval of a star matches empty", "a*{2}", DEFAULT_INTERVALS, "", 0, 0, {}},
        {"a star of an interval", "a{0,2}*b", DEFAULT_INTERVALS, "aaab", 0, 4, {}},
        {"an interval of an interval", "a{1,2}{2}", DEFAULT_INTERVALS, "aaa", 0, 3, {}},
        {"an open interval of a star", "a*{3,}b", DEFAULT_INTERVALS, "b aab", 0, 1, {}},
        {"an empty first pass of a plus", "a{0,1}+b", DEFAULT_INTERVALS, "b", 0, 1, {}},
        {"the same in backslash braces", "a\\{0,1\\}+b", TRADITIONAL_INTERVALS, "cb", 1, 1, {}},
        {"three levels", "(ac)*{1}{1,}", DEFAULT_INTERVALS, "a", 0, 0, {{-1, -1}}},
        {"an empty pass the bound asks for is still made", "(b|^)+{2}", DEFAULT_INTERVALS, "b", 0, 1, {{0, 1}}},
        {"and so are the passes after it", "(b|^)+{3}c", DEFAULT_INTERVALS, "bbc", 0, 3, {}},
        {"a star of an interval applied to nothing", "{2}{3}*a", SYNTAX_POSIX, "xa", 1, 1, {}},
        {"a loop of a back reference to an empty group", "()\\1*x", SYNTAX_DEFAULT, "yx", 1, 1, {{1, 1}}},
    });
}

TEST(PatternSearch, AnchorsAndWordOperators) {
    // The two booleans after the group list are fold and newline_anchor. With anchoring on, `^`
    // also matches after a newline and `$` before one; with it off, they match only at the
    // subject's ends.
    run_cases({
        {"^ at the start only", "^a", SYNTAX_DEFAULT, "b\na", -1, 0, {}},
        {"^ after newline when anchoring", "^a", SYNTAX_DEFAULT, "b\na", 2, 1, {}, false, true},
        {"$ at the end only", "a$", SYNTAX_DEFAULT, "a\nb", -1, 0, {}},
        {"$ before newline when anchoring", "a$", SYNTAX_DEFAULT, "a\nb", 0, 1, {}, false, true},
        {"^ in the middle never matches", "a^b", SYNTAX_DEFAULT, "a^b ab", -1, 0, {}},
        {"^ in a group", "x|(^a)", SYNTAX_DEFAULT, "aa", 0, 1, {{0, 1}}},
        {"^ is text when anchors are restricted", "a^", SYNTAX_DEFAULT & ~SYN_ANCHORS_ANYWHERE, "a^", 0, 2, {}},
        {"$ is text when anchors are restricted", "$a", SYNTAX_DEFAULT & ~SYN_ANCHORS_ANYWHERE, "$a", 0, 2, {}},
        {"^ after ( when restricted", "(^a)", SYNTAX_DEFAULT & ~SYN_ANCHORS_ANYWHERE, "ba a", -1, 0, {}},
        {"word boundary", "b\\b", SYNTAX_DEFAULT, "ab cd", 1, 1, {}},
        {"\\b is text under --traditional", "a\\b", SYNTAX_TRADITIONAL, "ab", 0, 2, {}},
        {"not a word boundary", "\\Bb", SYNTAX_DEFAULT, "b ab", 3, 1, {}},
        {"word start", "\\<cd", SYNTAX_DEFAULT, "abcd cd", 5, 2, {}},
        {"word end", "ab\\>", SYNTAX_DEFAULT, "abc ab", 4, 2, {}},
        {"underscore is a word byte", "a\\>", SYNTAX_DEFAULT, "a_b a", 4, 1, {}},
        {"word chars", "\\w+", SYNTAX_DEFAULT, "  ab_1 ", 2, 4, {}},
        {"non-word char", "\\W", SYNTAX_DEFAULT, "ab c", 2, 1, {}},
        {"buffer start", "\\`a", SYNTAX_DEFAULT, "ba", -1, 0, {}},
        {"buffer end", "a\\'", SYNTAX_DEFAULT, "aa", 1, 1, {}},
        {"word operators are text under --posix", "\\<a", SYNTAX_POSIX, "<a", 0, 2, {}},
    });
}

TEST(PatternSearch, BackReferencesAndFolding) {
    // For "(a+)b\\1$" on "aaba", start 0 fails: neither "aa" nor "a" as group 1 is followed by `b`
    // and then the group again up to the end. From start 1, group 1 is "a" (1..2) and the match is
    // "aba", length 3.
    run_cases({
        {"back reference", "(a+)b\\1", SYNTAX_DEFAULT, "aabaa", 0, 5, {{0, 2}}},
        {"back reference must repeat", "(a+)b\\1$", SYNTAX_DEFAULT, "aaba", 1, 3, {{1, 2}}},
        {"back reference to an open group is a digit", "(a\\1)", SYNTAX_DEFAULT, "a1", 0, 2, {{0, 2}}},
        {"back references are digits under --traditional", "(a)\\1", SYNTAX_TRADITIONAL, "aa a1", 3, 2, {}},
        {"folded literal", "abc", SYNTAX_DEFAULT, "xABC", 1, 3, {}, true},
        {"folded pattern", "ABC", SYNTAX_DEFAULT, "xabc", 1, 3, {}, true},
        {"folded range", "[A-C]+", SYNTAX_DEFAULT, "xaBcd", 1, 3, {}, true},
        {"folded upper class takes both cases", "[[:upper:]]+", SYNTAX_DEFAULT, "1aB", 1, 2, {}, true},
        {"folded back reference", "(a)\\1", SYNTAX_DEFAULT, "aA", 0, 2, {{0, 1}}, true},
        {"folded Latin-1", "\xC9t\xC9", SYNTAX_DEFAULT, "\xE9T\xC9", 0, 3, {}, true},
        {"escaped letter folds too", "\\A", SYNTAX_DEFAULT, "a", 0, 1, {}, true},
    });
}

TEST(PatternSearch, StartAndRangeAreHonoured) {
    // Drives pattern_search directly to check start and range. With start 2 and range 2 on "abab",
    // positions from 2 on are tried and the first `b` is at 3. Range 0 tries only position 0,
    // which is `a`.
    Compiled p("b", SYNTAX_DEFAULT);
    std::string s = "abab";
    EXPECT_EQ(pattern_search(&p.buf, s.data(), s.size(), 2, 2, &p.regs), 3);
    EXPECT_EQ(pattern_search(&p.buf, s.data(), s.size(), 0, 0, &p.regs), -1);   // only position 0
    // A negative range searches backwards: start 3, range -3 tries 3 first and finds `b` there.
    // Start 2, range -2 tries 2 (`a`) and then 1 (`b`).
    EXPECT_EQ(pattern_search(&p.buf, s.data(), s.size(), 3, -3, &p.regs), 3);  // backwards
    EXPECT_EQ(pattern_search(&p.buf, s.data(), s.size(), 2, -2, &p.regs), 1);
    EXPECT_EQ(pattern_search(&p.buf, s.data(), s.size(), 5, 1, &p.regs), -1);   // start beyond the end
    Compiled anchored("\\`a", SYNTAX_DEFAULT);
    // "\\`a" holds only at offset 0, which a search from 1 never tries, so nothing matches even
    // though the subject begins with `a`.
    EXPECT_EQ(pattern_search(&anchored.buf, s.data(), s.size(), 1, 3, &anchored.regs), -1);
    // Bytes before the start are context for the word operators.
    Compiled word("\\<b", SYNTAX_DEFAULT);
    // At offset 1 the `b` follows `a` and is not at a word start even though the search begins
    // there. The next candidate is 3, after a space.
    EXPECT_EQ(pattern_search(&word.buf, "ab b", 4, 1, 3, &word.regs), 3);
    // An anchored match reports its length.
    Compiled m("a*", SYNTAX_DEFAULT);
    // pattern_match anchors at the given position and returns the match length: "a*" at 1 in
    // "baaa" takes three a's. Position 5 lies past the end of the 4-byte subject, so -1.
    EXPECT_EQ(pattern_match(&m.buf, "baaa", 4, 1, &m.regs), 3);
    EXPECT_EQ(pattern_match(&m.buf, "baaa", 4, 5, &m.regs), -1);
}

TEST(PatternSearch, RegistersGrowToTheGroupCount) {
    // Forty groups need more than the 30 registers a one-group pattern gets: count becomes 42,
    // which is group 0, the 40 groups and one unset entry after them.
    std::string pattern;
    for (int i = 0; i < 40; i++)
        pattern += "(a)";
    Compiled p(pattern, SYNTAX_DEFAULT);
    ASSERT_EQ(p.error, PATTERN_SUCCESS);
    ASSERT_EQ(p.search(std::string(40, 'a')), 0);
    EXPECT_EQ(p.regs.count, 42u);
    EXPECT_EQ(p.regs.starts[40], 39);
    EXPECT_EQ(p.regs.starts[41], -1);
    Compiled small("(a)", SYNTAX_DEFAULT);
    ASSERT_EQ(small.search("a"), 0);
    // A single group still gets 30 registers, and those past the group count read -1.
    EXPECT_EQ(small.regs.count, 30u);
    EXPECT_EQ(small.regs.ends[29], -1);
}

TEST(PatternSearch, GroupsAbove255AreCountedButNeverSet) {
    // 260 groups all compile and are all counted in group_count, but registers are filled only up
    // to group 255: group 255 starts at 254, and group 256 reads -1 although it matched at 255.
    std::string pattern;
    for (int i = 0; i < 260; i++)
        pattern += "(b)";
    Compiled p(pattern, SYNTAX_DEFAULT);
    ASSERT_EQ(p.error, PATTERN_SUCCESS);
    EXPECT_EQ(p.buf.group_count, 260u);
    ASSERT_EQ(p.search(std::string(260, 'b')), 0);
    EXPECT_EQ(p.regs.ends[0], 260);
    EXPECT_EQ(p.regs.starts[255], 254);
    EXPECT_EQ(p.regs.starts[256], -1);
}

// ===========================================================================
// Fastmap and loop settling

TEST(PatternFastmap, BytesThatCanStartAMatch) {
    // Each case lists exactly the bytes the map must contain and whether the pattern can match the
    // empty string; compiled with intervals so "x{0,2}y" is an interval.
    struct Case {
        const char *pattern;
        std::string bytes;   // exactly the bytes in the map
        bool empty;
    } cases[] = {
        {"abc|x", "ax", false},
        {"a*b", "ab", false},
        {"(a|[cd])+e", "acd", false},
        {"a*", "a", true},
        {"a?b?", "ab", true},
        {"^x", "x", false},
        {"x{0,2}y", "xy", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Compiled p(c.pattern, DEFAULT_INTERVALS);
        // pattern_fastmap returns 0 on success and writes through buf.fastmap into this object's
        // fastmap array.
        ASSERT_EQ(pattern_fastmap(&p.buf), 0);
        std::string got;
        for (int b = 0; b < 256; b++)
            if (p.fastmap[b])
                got += static_cast<char>(b);
        EXPECT_EQ(got, c.bytes);
        EXPECT_EQ(p.buf.may_match_empty, c.empty);
        EXPECT_EQ(p.buf.fastmap_valid, 1u);
    }
    Compiled negated("[^a]", SYNTAX_DEFAULT);
    ASSERT_EQ(pattern_fastmap(&negated.buf), 0);
    EXPECT_EQ(negated.fastmap['a'], 0);
    // Each of the three entries must be 1, so a negated set's map includes NUL and byte 255 as
    // well as ordinary letters.
    EXPECT_EQ(negated.fastmap['b'] + negated.fastmap[0] + negated.fastmap[255], 3);
    Compiled backref("(a*)\\1b", SYNTAX_DEFAULT);   // reached through the empty group
    ASSERT_EQ(pattern_fastmap(&backref.buf), 0);
    EXPECT_EQ(backref.buf.may_match_empty, 1u);
}

// Before any search, each loop's closing jump is op_maybe_pop_goto; one search rewrites it in
// place. In these cases it becomes op_pop_branch_goto when nothing that follows the loop can begin
// with a byte its body takes ("a*b", "[^b]*b"), and op_goto when it can ("a*a", "a*[ab]") or when
// the body leaves failure points of its own.
TEST(PatternMatch, GreedyLoopsSettleTheirClosingJump) {
    struct Case {
        const char *pattern;
        size_t jump;       // offset of the loop's closing jump
        PatternOp settled;
    } cases[] = {
        {"a*b", 6, op_pop_branch_goto},
        {"a*a", 6, op_goto},
        {"a*", 6, op_pop_branch_goto},
        {"[ab]*c", 3 + 2 + 13, op_pop_branch_goto},
        {"[ab]*b", 3 + 2 + 13, op_goto},
        {"[^b]*b", 3 + 2 + 13, op_pop_branch_goto},
        {"a*[bc]", 6, op_pop_branch_goto},
        {"a*[ab]", 6, op_goto},
        {"a*b+", 6, op_pop_branch_goto},
        {"(a*)b", 9, op_pop_branch_goto},
        {"(a)*", 12, op_pop_branch_goto},
        {"a.*", 7, op_pop_branch_goto},
        {"(ab?)*", 18, op_goto},   // the body leaves failure points of its own
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Compiled p(c.pattern, SYNTAX_DEFAULT);
        // Asserting the unsettled opcode first shows that `jump` really points at the loop's
        // closing jump before the search changes it.
        ASSERT_EQ(p.buf.code[c.jump], op_maybe_pop_goto);
        (void)p.search("aabbcc");
        EXPECT_EQ(pattern_op_name(p.buf.code[c.jump]), std::string(pattern_op_name(c.settled)));
    }
    // A settled loop holds one failure point however long it runs.
    Compiled p("a*b", SYNTAX_DEFAULT);
    // The peak counter is process-wide; it is reset so the check below measures only this search.
    match_counters.stack_peak_words = 0;
    ASSERT_EQ(p.search(std::string(200000, 'a') + "b"), 0);
    EXPECT_EQ(p.regs.ends[0], 200001);
    // After settling, a run of 200000 a's leaves the stack peak at no more than 10 words, so the
    // stack does not grow with the length of the run.
    EXPECT_LE(match_counters.stack_peak_words, 10u);
}

// ===========================================================================
// Giving up

TEST(PatternSearch, FailureStackLimitGivesUpQuickly) {
    Compiled p("(a|b)*c", SYNTAX_DEFAULT);
    // A successful search first fills the registers, so the check after giving up can show they
    // were cleared rather than left holding this match.
    ASSERT_EQ(p.search("abc"), 0);   // registers now hold a match
    uint64_t overflows = match_counters.stack_overflows;
    match_counters.stack_peak_words = 0;
    // It gives up at the stack limit, after a bounded amount of work (the
    // peak below), not at the end of the backtracking budget.
    EXPECT_EQ(p.search(std::string(100000, 'a') + "c"), -2);
    // Exactly one overflow is counted for this search.
    EXPECT_EQ(match_counters.stack_overflows, overflows + 1);
    EXPECT_EQ(match_counters.stack_peak_words, 655360u);   // 5 doubled 17 times, refused past 380000
    // Every register reads -1 after giving up, so a caller that ignores the -2 cannot read the
    // earlier match's offsets.
    for (uint32_t i = 0; i < p.regs.count; i++) {   // nothing stale to misread
        EXPECT_EQ(p.regs.starts[i], -1);
        EXPECT_EQ(p.regs.ends[i], -1);
    }
    // A subject that fits is still matched after the limit was hit.
    EXPECT_EQ(p.search(std::string(20000, 'a') + "c"), 0);
    EXPECT_EQ(p.regs.ends[0], 20001);
}

TEST(PatternSearch, NestedLoopsFinishInBoundedTime) {
    struct Case {
        const char *name;
        const char *pattern;
        std::string subject;
    } cases[] = {
        // Exponential in the run of `a`: the backtracking budget ends it.
        {"(a*)*b, medium run", "(a*)*b", std::string(40, 'a')},
        {"(a*)*b, longest-match search", "(a*)*b", std::string(40, 'a') + "bx"},
        // Long runs: the failure stack fills first.
        {"(a*)*b, long run", "(a*)*b", std::string(100000, 'a')},
        {"(a*)* long run", "(a*)*", std::string(100000, 'a') + "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Compiled p(c.pattern, SYNTAX_DEFAULT);
        // Bounded work, not a clock (a loaded machine makes any time bound
        // flaky): the returns to failure points stay within the budget.
        uint64_t before = match_counters.backtracks;
        EXPECT_EQ(p.search(c.subject), -2);
        // A search tries every position from 0 through the subject length, so a subject of 40
        // bytes gives 41 starts and the allowed backtracks grow by BACKTRACK_BUDGET_PER_START for
        // each.
        uint64_t starts = c.subject.size() + 1;
        EXPECT_LE(match_counters.backtracks - before, backtrack_budget_base + BACKTRACK_BUDGET_PER_START * starts);
    }
}

TEST(PatternSearch, ArbitraryTextCompilesOrFailsAndSearchesStayInBounds) {
    // The alphabet mixes operators, escapes, digits and newline so random text hits many parser
    // paths; sizeof alphabet - 1 leaves out the terminating NUL when picking.
    static const char alphabet[] = "ab()|*+?.[]^$\\{}-,:120wWbB<>`'\n";
    const SyntaxBits dialects[] = {SYNTAX_DEFAULT, DEFAULT_INTERVALS, SYNTAX_TRADITIONAL, TRADITIONAL_INTERVALS,
                                   SYNTAX_POSIX, SYNTAX_POSIX | SYN_ESCAPED_PLUS_QUESTION | SYN_NEWLINE_ALTERNATES,
                                   SYNTAX_DEFAULT & ~(SYN_PLAIN_PARENS | SYN_PLAIN_BAR | SYN_DOT_MATCHES_NEWLINE)};
    // A fixed seed makes the random patterns, and any failure, repeat on every run.
    std::mt19937 rng(7);
    int compiled = 0;
    for (int k = 0; k < 20000; k++) {
        std::string pattern;
        for (int n = static_cast<int>(rng() % 12); n > 0; n--)
            pattern += alphabet[rng() % (sizeof alphabet - 1)];
        SyntaxBits syntax = dialects[rng() % (sizeof dialects / sizeof dialects[0])];
        // Every third pattern is folded and every fourth is anchored at newlines, so flag
        // combinations vary along with the dialect.
        Compiled p(pattern, syntax, k % 3 == 0, k % 4 == 0);
        // The error must be success or lie between PATTERN_BAD_CLASS and PATTERN_UNMATCHED_CLOSE,
        // which relies on the order of those enumerators.
        ASSERT_TRUE(p.error == PATTERN_SUCCESS || (p.error >= PATTERN_BAD_CLASS && p.error <= PATTERN_UNMATCHED_CLOSE))
            << pattern;
        if (p.error != PATTERN_SUCCESS)
            continue;
        compiled++;
        for (int j = 0; j < 4; j++) {
            std::string subject;
            for (int n = static_cast<int>(rng() % 10); n > 0; n--)
                subject += "ab(*\n1_ "[rng() % 9];
            int at = p.search(subject);
            ASSERT_GE(at, -2) << pattern;   // a loop whose body matches empty outside a group gives up
            if (at == -2) {
                // regs.count of 0 covers a search that gave up before registers were ever filled
                // for this pattern.
                EXPECT_TRUE(p.regs.count == 0 || p.regs.starts[0] == -1);
            } else if (at >= 0) {
                EXPECT_EQ(p.regs.starts[0], at);
                EXPECT_LE(p.regs.ends[0], static_cast<int>(subject.size()));
                // g < regs.count keeps reads inside the register arrays, which hold entries only
                // up to group 255 when there are more groups.
                for (uint32_t g = 1; g <= p.buf.group_count && g < p.regs.count; g++) {
                    if (p.regs.starts[g] >= 0) {
                        EXPECT_LE(p.regs.ends[g], static_cast<int>(subject.size())) << pattern;
                    }
                }
            }
        }
    }
    // More than half of the 20000 random texts must compile, so the search checks run on a large
    // sample.
    EXPECT_GT(compiled, 10000);
}

// ===========================================================================
// Agreement with a reference matcher.
//
// Random patterns over the subset every dialect shares (literals, `.`,
// brackets, `*`, `+`, `?`, `|`, groups, `^`, `$`, and where the dialect has
// them intervals) are built as trees, printed, compiled and searched; the
// reference computes, for every start, the set of ends each tree node can
// reach, and takes the leftmost start and its longest end.  An interval
// X{m,n} is m passes of X and up to n - m more, so its ends are those of
// that many copies.  With `stacked`, an operator applied to an operator is
// printed without a group between them (`a*{2}`, `a{0,2}*`, `a+?`): the
// compiler folds runs of `*+?` and nests the rest as loops of loops.

struct RefNode {
    // Kinds before Cat are leaves; Cat and every kind after it take a left child, and Cat and Alt
    // also a right. generate and print depend on this order.
    enum Kind { Lit, Any, Set, Bol, Eol, Empty, Cat, Alt, Star, Plus, Opt, Group, Repeat } kind;
    // c is a Lit's byte; members and negated describe a Set; left and right are indices into the
    // node vector, -1 when absent.
    unsigned char c = 0;
    bool negated = false;
    std::string members;
    int left = -1, right = -1;
    int lo = 0, hi = 0;   // Repeat: bounds, hi -1 for none
};

// Builds a random pattern tree, prints it as pattern text, and computes matches by set arithmetic
// with no backtracking. Positions are bits of a uint64_t, so subjects must stay under 64 bytes;
// the comparison uses at most 10.
class Reference {
  public:
    Reference(std::mt19937 &rng, bool fold, bool intervals = false, bool stacked = false)
        : rng_(rng), fold_(fold), intervals_(intervals), stacked_(stacked) {}

    // At depth 0 or below, only picks 0..3 can come up, so every branch ends in a leaf. With
    // intervals, picks 12 and 13 reach the default case and make a Repeat; without intervals the
    // top pick is 11 and no Repeat is made.
    int generate(int depth) {
        int pick = roll(depth <= 0 ? 4 : intervals_ ? 14 : 12);
        RefNode n{};
        switch (pick) {
        case 0: case 1: n.kind = RefNode::Lit; n.c = letter(); break;
        // Three times in four a dot, otherwise `^` or `$` with equal odds.
        case 2: n.kind = roll(4) ? RefNode::Any : (roll(2) ? RefNode::Bol : RefNode::Eol); break;
        case 3:
            n.kind = RefNode::Set;
            n.negated = roll(3) == 0;
            for (int k = 1 + roll(2); k > 0; k--)
                n.members += static_cast<char>(letter());
            break;
        case 4: case 5: case 6:
            n.kind = RefNode::Cat;
            break;
        case 7: case 8:
            n.kind = RefNode::Alt;
            break;
        case 9: n.kind = RefNode::Star; break;
        case 10: n.kind = roll(2) ? RefNode::Plus : RefNode::Opt; break;
        // Three times in four a group, otherwise an empty item.
        case 11: n.kind = roll(4) ? RefNode::Group : RefNode::Empty; break;
        default:
            n.kind = RefNode::Repeat;
            // lo is 0..2; hi is lo itself for {m}, -1 for {m,}, or lo+1 to lo+2.
            n.lo = roll(3);
            switch (roll(3)) {
            case 0: n.hi = n.lo; break;                // {m}, {0} included
            case 1: n.hi = -1; break;                  // {m,}
            default: n.hi = n.lo + 1 + roll(2); break;
            }
            break;
        }
        // Children are generated before the parent is pushed, so they always have lower indices
        // and the returned root is the last node.
        if (n.kind >= RefNode::Cat) {
            n.left = generate(depth - 1);
            if (n.kind == RefNode::Cat || n.kind == RefNode::Alt)
                n.right = generate(depth - 1);
        }
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }

    // Prints node `i`; `level` 0 allows alternation, 1 concatenation, 2 only
    // an atom (wrapped in a group otherwise, which changes no extent), 3 an
    // atom or an operator.
    std::string print(int i, int level) const {
        const RefNode &n = nodes_[i];
        // With stacked on, an operator's operand may itself be a bare operator, giving "a*{2}";
        // without it, that operand is wrapped, giving "(a*){2}".
        const int operand = stacked_ ? 3 : 2;
        switch (n.kind) {
        case RefNode::Lit: return std::string(1, static_cast<char>(n.c));
        case RefNode::Any: return ".";
        // A bare `^`, `$` or empty item cannot carry an operator, so at atom level it is wrapped
        // in a group; a group that matches nothing changes no extent.
        case RefNode::Bol: return level >= 2 ? "(^)" : "^";
        case RefNode::Eol: return level >= 2 ? "($)" : "$";
        case RefNode::Empty: return level >= 2 ? "()" : "";
        case RefNode::Set: return std::string("[") + (n.negated ? "^" : "") + n.members + "]";
        case RefNode::Group: return "(" + print(n.left, 0) + ")";
        case RefNode::Cat: {
            std::string s = print(n.left, 1) + print(n.right, 1);
            return level >= 2 ? "(" + s + ")" : s;
        }
        case RefNode::Alt: {
            std::string s = print(n.left, 0) + "|" + print(n.right, 0);
            return level >= 1 ? "(" + s + ")" : s;
        }
        case RefNode::Star: case RefNode::Plus: case RefNode::Opt: {
            const char *op = n.kind == RefNode::Star ? "*" : n.kind == RefNode::Plus ? "+" : "?";
            std::string s = print(n.left, operand) + op;
            // Only at level 2 is the operator expression wrapped; at level 3, the stacked operand
            // level, it stays bare so operators stack.
            return level == 2 ? "(" + s + ")" : s;
        }
        case RefNode::Repeat: {
            std::string s = print(n.left, operand) + "{" + std::to_string(n.lo);
            // hi equal to lo prints {m}; a negative hi prints {m,}; anything else prints {m,n}.
            if (n.hi != n.lo)
                s += "," + (n.hi < 0 ? std::string() : std::to_string(n.hi));
            s += "}";
            return level == 2 ? "(" + s + ")" : s;
        }
        }
        return "";
    }

    // Leftmost start and its longest end, or {-1, -1}.
    std::pair<int, int> search(int root, const std::string &subject) {
        subject_ = subject;
        for (int start = 0; start <= static_cast<int>(subject.size()); start++) {
            uint64_t ends = reach(root, start);
            if (ends)
                return {start, 63 - __builtin_clzll(ends)};
        }
        return {-1, -1};
    }

    std::string subject(int max_length) {
        std::string s;
        // Subject length is 0 to max_length, and the letters come from the same pool as the
        // pattern's literals.
        for (int k = roll(max_length + 1); k > 0; k--)
            s += static_cast<char>(letter());
        return s;
    }

  private:
    // A roll in [0, n); n must be positive.
    int roll(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    unsigned char letter() {
        static const char plain[] = "abc";
        // Folding patterns draw on mixed-case letters so that folding decides whether bytes match.
        static const char mixed[] = "abAB";
        return static_cast<unsigned char>(fold_ ? mixed[roll(4)] : plain[roll(3)]);
    }
    unsigned char folded(unsigned char c) const { return fold_ ? case_fold_table[c] : c; }

    // Membership compares folded bytes, and != with `negated` flips the result for a negated set.
    bool byte_in(const RefNode &n, unsigned char c) const {
        bool in = false;
        for (char m : n.members)
            in |= folded(static_cast<unsigned char>(m)) == folded(c);
        return in != n.negated;
    }

    // Bit j set when node i can match subject[at, j).
    uint64_t reach(int i, int at) const {
        const RefNode &n = nodes_[i];
        const int size = static_cast<int>(subject_.size());
        auto bit = [](int j) { return uint64_t{1} << j; };
        // Past the end c is 0, but every kind that consumes a byte checks at < size first, so that
        // 0 is never compared.
        unsigned char c = at < size ? static_cast<unsigned char>(subject_[at]) : 0;
        switch (n.kind) {
        case RefNode::Lit: return at < size && folded(c) == folded(n.c) ? bit(at + 1) : 0;
        case RefNode::Any: return at < size ? bit(at + 1) : 0;
        case RefNode::Set: return at < size && byte_in(n, c) ? bit(at + 1) : 0;
        // `^` and `$` hold only at the subject's ends; the comparison never turns on newline
        // anchoring and subjects hold no newline, so this matches the compiled side.
        case RefNode::Bol: return at == 0 ? bit(at) : 0;
        case RefNode::Eol: return at == size ? bit(at) : 0;
        case RefNode::Empty: return bit(at);
        case RefNode::Group: return reach(n.left, at);
        case RefNode::Alt: return reach(n.left, at) | reach(n.right, at);
        case RefNode::Opt: return bit(at) | reach(n.left, at);
        case RefNode::Cat: {
            uint64_t out = 0;
            // m &= m - 1 clears the lowest set bit on each turn and ctz gives its position, so
            // right is reached from each end of left exactly once.
            for (uint64_t m = reach(n.left, at); m; m &= m - 1)
                out |= reach(n.right, __builtin_ctzll(m));
            return out;
        }
        // A fixed point over ends: each round reaches further from only the ends new in that round
        // and stops when none are new, which must happen within 64 bits. "a*" at 0 on "aab": {0},
        // then {1}, then {2}, then nothing new, giving {0,1,2}. Plus leaves out the start unless
        // the body reaches it.
        case RefNode::Star: case RefNode::Plus: {
            uint64_t all = n.kind == RefNode::Star ? bit(at) : 0;
            uint64_t frontier = reach(n.left, at);
            while (frontier & ~all) {
                frontier &= ~all;
                all |= frontier;
                uint64_t next = 0;
                for (uint64_t m = frontier; m; m &= m - 1)
                    next |= reach(n.left, __builtin_ctzll(m));
                frontier = next;
            }
            return all;
        }
        // The lo mandatory passes run from the start, and empty passes keep their position. Then
        // up to hi - lo optional passes add ends. "a{1,2}" at 0 on "aaa": one pass gives {1}, an
        // optional one adds {2}, result {1,2}.
        case RefNode::Repeat: {
            uint64_t frontier = bit(at);   // ends after k passes
            for (int k = 0; k < n.lo; k++)
                frontier = step(n.left, frontier);
            uint64_t all = frontier;
            for (int k = n.lo; (n.hi < 0 || k < n.hi) && frontier; k++) {
                frontier = step(n.left, frontier);
                if (n.hi < 0)
                    frontier &= ~all;   // only new ends can lead further
                all |= frontier;
            }
            return all;
        }
        }
        return 0;
    }

    // The ends node i reaches from any of the positions in `from`.
    uint64_t step(int i, uint64_t from) const {
        uint64_t out = 0;
        for (uint64_t m = from; m; m &= m - 1)
            out |= reach(i, __builtin_ctzll(m));
        return out;
    }

    // Held by reference, so generating and drawing subjects advance the caller's generator and
    // later patterns depend on earlier ones.
    std::mt19937 &rng_;
    bool fold_;
    bool intervals_;
    bool stacked_;
    std::vector<RefNode> nodes_;
    std::string subject_;
};

// Searches random patterns in the dialects given (one picked per pattern)
// with both engines; reports the first disagreements and returns how many
// there were.  Intervals are printed in the dialect's form.  A search that
// gives up is counted in `gave_up` when given, else it disagrees.
int compare_with_reference(const std::vector<SyntaxBits> &dialects, const std::vector<uint32_t> &seeds,
                           bool intervals, int patterns_per_seed, int &cases, int *gave_up = nullptr,
                           bool stacked = false) {
    // Up to 12 subjects per pattern: seeds x patterns x 12 bounds the case count each test checks.
    constexpr int SUBJECTS_PER_PATTERN = 12;
    int disagreements = 0;
    for (uint32_t seed : seeds) {
        std::mt19937 rng(seed);
        for (int k = 0; k < patterns_per_seed; k++) {
            // Every fifth pattern is compiled and matched with case folding.
            bool fold = k % 5 == 4;
            Reference ref(rng, fold, intervals, stacked);
            // Depth 1..5 bounds the tree height, since at depth 0 generate makes only leaves.
            int root = ref.generate(1 + static_cast<int>(rng() % 5));
            std::string pattern = ref.print(root, 0);
            SyntaxBits syntax = dialects[rng() % dialects.size()];
            // Without plain braces, intervals are written \{m,n\}. Since literals are only
            // letters, every brace here came from a Repeat, so escaping all of them is correct:
            // "a{2}" becomes "a\{2\}".
            if (!(syntax & SYN_PLAIN_BRACES)) {   // literals are letters: every brace is an interval's
                std::string written;
                for (char c : pattern)
                    written += c == '{' || c == '}' ? std::string("\\") + c : std::string(1, c);
                pattern = written;
            }
            // newline_anchor is left false, so `^` and `$` hold only at the subject's ends, as in
            // the reference.
            Compiled p(pattern, syntax, fold);
            EXPECT_EQ(p.error, PATTERN_SUCCESS) << pattern;
            // A compile failure ends the whole run at once, counting one disagreement.
            if (p.error != PATTERN_SUCCESS)
                return ++disagreements;
            for (int j = 0; j < SUBJECTS_PER_PATTERN; j++) {
                std::string subject = ref.subject(10);
                std::pair<int, int> want = ref.search(root, subject);
                int at = p.search(subject);
                if (at == -2 && gave_up) {   // the backtracking budget, spent by nested ambiguous loops
                    ++*gave_up;
                    continue;
                }
                // Both pairs hold absolute start and end offsets. No match gives (-1,-1) on both
                // sides. A -2 that is not being counted as giving up yields (-2,-1), which never
                // equals the reference's answer and so counts as a disagreement.
                std::pair<int, int> got = at >= 0 ? std::pair<int, int>{at, p.regs.ends[0]}
                                                  : std::pair<int, int>{at, -1};
                // cases counts only searches actually compared, not those skipped as giving up.
                cases++;
                // Every disagreement is counted but only the first ten are reported, with the
                // seed, so a run can be repeated.
                if (got != want && ++disagreements <= 10)
                    ADD_FAILURE() << "seed " << seed << " /" << pattern << "/ on \"" << subject << "\": want ("
                                  << want.first << "," << want.second << ") got (" << got.first << ","
                                  << got.second << ")";
            }
        }
    }
    return disagreements;
}

TEST(PatternSearch, AgreesWithTheReferenceMatcher) {
    int cases = 0;
    // Four seeds x 2500 patterns x 12 subjects gives at most 120000 cases, which the lower bound
    // of 100000 stays under.
    int disagreements = compare_with_reference({SYNTAX_DEFAULT, SYNTAX_TRADITIONAL, SYNTAX_POSIX}, {1, 2, 3, 4},
                                               false, 2500, cases);
    EXPECT_EQ(disagreements, 0);
    EXPECT_GE(cases, 100000);
    std::printf("[ reference ] %d cases, %d disagreements\n", cases, disagreements);
}

// Intervals over single items and over groups, nested in loops, groups and
// other intervals, in the plain-brace and backslash-brace forms.
TEST(PatternSearch, IntervalsAgreeWithTheReferenceMatcher) {
    int cases = 0, gave_up = 0;
    // Only here, with intervals, may a search give up; at most 20 such searches are tolerated
    // across all cases.
    int disagreements = compare_with_reference({DEFAULT_INTERVALS, TRADITIONAL_INTERVALS, SYNTAX_POSIX},
                                               {11, 12, 13, 14}, true, 2500, cases, &gave_up);
    EXPECT_EQ(disagreements, 0);
    EXPECT_GE(cases, 100000);
    EXPECT_LE(gave_up, 20);
    std::printf("[ reference ] %d cases with intervals, %d disagreements, %d gave up\n", cases, disagreements,
                gave_up);
}

// Operators stacked without a group between them: runs of `*+?` fold into
// one loop, intervals nest around loops and loops around intervals.
TEST(PatternSearch, StackedOperatorsAgreeWithTheReferenceMatcher) {
    int cases = 0, gave_up = 0;
    // The first call passes nullptr for gave_up, so without intervals any search that gives up
    // counts as a disagreement. The second call allows giving up. Together they give at most
    // 2x2500x12 + 4x2500x12 = 180000 cases, against the bound of 150000.
    int disagreements = compare_with_reference({SYNTAX_DEFAULT, SYNTAX_TRADITIONAL, SYNTAX_POSIX}, {21, 22}, false,
                                               2500, cases, nullptr, true);
    disagreements += compare_with_reference({DEFAULT_INTERVALS, TRADITIONAL_INTERVALS, SYNTAX_POSIX},
                                            {31, 32, 33, 34}, true, 2500, cases, &gave_up, true);
    EXPECT_EQ(disagreements, 0);
    EXPECT_GE(cases, 150000);
    EXPECT_LE(gave_up, 20);
    std::printf("[ reference ] %d cases with stacked operators, %d disagreements, %d gave up\n", cases,
                disagreements, gave_up);
}

}  // namespace
}  // namespace doro
