// Unit tests of the regexp front end's fast paths: the required string the
// DFA rejects subjects with, and the search of plain byte strings.  Every
// answer is checked against the backtracking search alone (which neither
// fast path touches), and in test builds also with the required string
// turned off.
#include "regex/re.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/node.h"

namespace doro {
namespace {

[[noreturn]] void fail_on_error(const char *message) {
    ADD_FAILURE() << "DFA error: " << message;
    std::abort();
}

class RegexpEnv : public ::testing::Environment {
public:
    void SetUp() override {
        init_values();
        regexp_select_syntax();
    }
};
const auto *const regexp_env = ::testing::AddGlobalTestEnvironment(new RegexpEnv);

// A compiled regexp owned by the test.
class Compiled {
public:
    explicit Compiled(const std::string &text, int fold = 0) : rp_(make_regexp(text.data(), text.size(), fold, 1)) {}
    ~Compiled() { regexp_free(rp_); }
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;
    CompiledRegexp *get() { return rp_; }

private:
    CompiledRegexp *rp_;
};

// regexp_search over subject[start, end) (end defaults to the whole subject).
int search(CompiledRegexp *rp, const std::string &subject, size_t start, int need_positions, size_t end = std::string::npos) {
    if (end == std::string::npos) end = subject.size();
    std::string buffer = subject + '\x7f';
    int r = regexp_search(rp, buffer.data(), start, end - start, need_positions);
    EXPECT_EQ(buffer, subject + '\x7f') << "the subject is restored";
    return r;
}

// The backtracking search alone, to be run on a compiled form of its own
// (the registers' size depends on the searches made before).
struct Oracle {
    int found;
    std::vector<int32_t> starts, ends;
};
Oracle oracle(CompiledRegexp *rp, const std::string &subject, size_t start, size_t end = std::string::npos) {
    if (end == std::string::npos) end = subject.size();
    Oracle o{pattern_search(&rp->pat, subject.data(), end, start, static_cast<ptrdiff_t>(end - start), &rp->registers),
             {}, {}};
    if (o.found >= 0) {
        o.starts.assign(rp->registers.starts, rp->registers.starts + rp->registers.count);
        o.ends.assign(rp->registers.ends, rp->registers.ends + rp->registers.count);
    }
    return o;
}

std::string must_of(CompiledRegexp *rp) {
    const Dfa &d = rp->automaton;
    return std::string(d.must != nullptr ? d.must : "", static_cast<size_t>(d.must_len));
}

// "Is there a match" from the front end (DFA first, required string in
// front of it) agrees with the backtracking search, with the required
// string on and (test builds) off.
void expect_same_answers(const std::string &pattern, const std::vector<std::string> &subjects) {
    Compiled re(pattern), reference(pattern);
    for (const std::string &s : subjects) {
        SCOPED_TRACE("subject \"" + s + "\"");
        bool expected = oracle(reference.get(), s, 0).found >= 0;
        EXPECT_EQ(search(re.get(), s, 0, 0) != -1, expected);
#ifdef DORO_TEST_BUILD
        dfa_must_disabled = true;
        EXPECT_EQ(search(re.get(), s, 0, 0) != -1, expected) << "without the required string";
        dfa_must_disabled = false;
#endif
    }
}

// ===========================================================================
// The required string
// ===========================================================================

TEST(DfaMust, IsAStringEveryMatchContains) {
    struct Case {
        const char *pattern;
        const char *must;
        bool prefix;  // every match starts with it: the scan may begin at its first occurrence
    } cases[] = {
        {"foo[0-9]+bar", "foo", true},
        {"abc", "abc", true},
        {"^abc$", "abc", false},         // anchors depend on the byte before
        {"\\<word\\>", "word", false},
        {"[a]b[c]", "abc", true},        // one-byte sets are bytes
        {"a.c", "a", true},
        {"x(abc)+y", "xabc", true},      // a loop of at least one
        {"x(abc)*y", "x", true},         // a loop that may be empty
        {"ab?cd", "cd", false},          // an optional part
        {"(foo|bar)baz", "baz", false},
        {"foo|foobar", "foo", true},      // alternatives share a start
        {"xfoo|yfoo", "foo", false},      // ... or an end
        {"a|b", "", false},
        {"(ab|cd)", "", false},
        {"(a)\\1bc", "bc", false},       // the back reference's text is unknown
        {"(a|)b", "b", false},
        {"a{3}", "aaa", true},
        {"a{2,}b", "aab", false},        // a+ then a: only "a" is a sure start
        {"", "", false},
    };
    dfa_select_syntax(SYNTAX_DEFAULT | SYN_INTERVALS);  // engine text: \1 is a back reference
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Dfa d{};
        dfa_build(c.pattern, static_cast<int>(std::strlen(c.pattern)), &d, fail_on_error);
        EXPECT_EQ(std::string(d.must != nullptr ? d.must : "", static_cast<size_t>(d.must_len)), c.must);
        EXPECT_EQ(d.must_prefix, c.prefix);
        dfa_release(&d);
    }
    regexp_select_syntax();
}

TEST(DfaMust, LongRequiredStringsAreCut) {
    std::string pattern = "x(" + std::string(200, 'a') + ")+y";
    Compiled re(pattern);
    EXPECT_EQ(must_of(re.get()), "x" + std::string(DFA_MUST_MAX - 1, 'a'));
    expect_same_answers(pattern, {"x" + std::string(200, 'a') + "y", "x" + std::string(199, 'a') + "y"});
}

// Subjects hold a match whose bytes miss what a careless analysis would
// require (one alternative's text, an optional byte, a group's loop body).
TEST(DfaMust, NeverRejectsASubjectWithAMatch) {
    struct Case {
        const char *pattern;
        std::vector<std::string> subjects;
    } cases[] = {
        {"foo|bar", {"bar", "xfoo", "fo ba"}},
        {"(foo|bar)baz", {"barbaz", "foobaz", "baz", "fobaz"}},
        {"ab?c", {"ac", "abc", "abbc"}},
        {"a(bc)*d", {"ad", "abcd", "abcbcd", "abd"}},
        {"a(bc)+d", {"ad", "abcbcd", "abcb"}},
        {"^ab|cd$", {"ab", "xcd", "xab", "cdx"}},
        {"x(\\<y|z\\>)", {"x y", "xz", "xy"}},
        {"(a|ab)(c|bcd)", {"abcd", "ac", "abc"}},
        {"a\\.b", {"a.b", "ab"}},
        {"[[:digit:]]x", {"1x", "x"}},
        {"foo[0-9]+bar", {"foo12bar", "foobar", "foo1ba", "xxfoo7barxx", "foo foo1bar", "ffoo9bar"}},
        {"ab+c", {"xab abbc", "aabc", "ab"}},  // the first occurrence of the start is no match
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        expect_same_answers(c.pattern, c.subjects);
    }
}

// Small patterns over a, b, c from a fixed seed: groups, alternation and
// the three loops; every subject up to length 4.
TEST(DfaMust, AgreesWithBacktrackingSearchOnRandomPatterns) {
    std::mt19937 rng(20261213);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto atom = [&](auto &self, int depth) -> std::string {
        std::string a = depth > 0 && pick(4) == 0 ? "(" + self(self, depth - 1) + ")" : std::string(1, "abc"[pick(3)]);
        if (pick(3) == 0) a += "?*+"[pick(3)];
        return a;
    };
    auto branch = [&](auto &self, int depth) -> std::string {
        std::string out;
        for (int n = 1 + pick(4); n > 0; n--) out += atom(self, depth);
        if (pick(3) == 0) out += "|" + self(self, depth);
        return out;
    };
    std::vector<std::string> subjects{""};
    for (size_t i = 0; i < subjects.size() && subjects[i].size() < 4; i++)
        for (char c : std::string("abc")) subjects.push_back(subjects[i] + c);
    for (int p = 0; p < 300; p++) {
        std::string pattern = branch(branch, 2);
        SCOPED_TRACE(pattern);
        expect_same_answers(pattern, subjects);
    }
}

// ===========================================================================
// Plain byte strings
// ===========================================================================

// The offset and every register equal the backtracking search's.
TEST(RegexpSearch, PlainTextGivesTheBacktrackingSearchsMatch) {
    struct Case {
        const char *name;
        std::string pattern, subject;
        size_t start, end;
    } cases[] = {
        {"one byte", "a", "bab", 0, 3},
        {"overlapping candidates", "aab", "aaaab", 0, 5},
        {"the rarest byte repeats", "xaxb", "xaxaxb", 0, 6},
        {"at the very start", "ab", "abab", 0, 4},
        {"after the start offset", "ab", "abab", 1, 4},
        {"ends past the range", "ab", "xxab", 0, 3},
        {"longer than the subject", "abc", "ab", 0, 2},
        {"none", "abc", "abd abx", 0, 7},
        {"a NUL byte", std::string("a\0b", 3), std::string("xa\0b", 4), 0, 4},
        {"a space and punctuation", "a /b", "xx a /b", 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Compiled re(c.pattern), reference(c.pattern);
        ASSERT_NE(re.get()->literal, nullptr);
        for (int round = 0; round < 2; round++) {  // first allocation, then reuse
            Oracle want = oracle(reference.get(), c.subject, c.start, c.end);
            int got = search(re.get(), c.subject, c.start, 1, c.end);
            EXPECT_EQ(got, want.found);
            if (got >= 0) {
                const MatchRegisters &regs = re.get()->registers;
                EXPECT_EQ(std::vector<int32_t>(regs.starts, regs.starts + regs.count), want.starts);
                EXPECT_EQ(std::vector<int32_t>(regs.ends, regs.ends + regs.count), want.ends);
            }
            EXPECT_EQ(search(re.get(), c.subject, c.start, 0, c.end), want.found >= 0 ? 1 : -1);
            std::string buffer = c.subject + '\x7f';
            size_t end = 0;
            EXPECT_EQ(regexp_search_whole(re.get(), buffer.data(), c.start, c.end - c.start, &end), want.found);
            if (want.found >= 0) {
                EXPECT_EQ(end, static_cast<size_t>(want.ends[0]));
            }
        }
    }
}

// The whole-match search of sub and gsub, through the engines.
TEST(RegexpSearch, WholeMatchThroughTheEngines) {
    Compiled re("b+c?");
    std::string buffer = "abbcbb\x7f";
    size_t end = 0;
    EXPECT_EQ(regexp_search_whole(re.get(), buffer.data(), 0, 6, &end), 1);
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(regexp_search_whole(re.get(), buffer.data(), 4, 2, &end), 4);
    EXPECT_EQ(end, 6u);
    EXPECT_EQ(regexp_search_whole(re.get(), buffer.data(), 0, 1, &end), -1);
}

// Operator bytes of any dialect, and folding, keep the general search.
TEST(RegexpSearch, OnlyPlainUnfoldedTextTakesTheFastPath) {
    for (const char *pattern : {"a.c", "a*", "a+", "a?", "a|b", "(a)", "a{2}", "[a]", "^a", "a$", "a\\.", "a\\y", "a\nb"}) {
        SCOPED_TRACE(pattern);
        Compiled re(pattern);
        EXPECT_EQ(re.get()->literal, nullptr);
    }
    Compiled folded("abc", 1);
    EXPECT_EQ(folded.get()->literal, nullptr);
    EXPECT_EQ(search(folded.get(), "xABC", 0, 1), 1);
}

}  // namespace
}  // namespace doro
