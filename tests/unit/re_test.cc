// Unit tests of the regexp front end's fast paths: the required string the
// DFA rejects subjects with, the search of plain byte strings, and the
// whole-match spans the DFA gives.  Every answer is checked against the
// backtracking search alone (which no fast path touches), and in test
// builds also with the required string turned off.
#include "regex/re.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random_regexp.h"
#include "runtime/state.h"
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
        std::vector<std::string> set = {};  // or strings one of which every match contains
        bool exact = false;                 // ... which are every match, wherever they stand
    } cases[] = {
        {"foo[0-9]+bar", "foo", true},
        {"abc", "abc", true},
        {"^abc$", "abc", false},         // anchors depend on the byte before
        {"\\<word\\>", "word", false},
        {"[a]b[c]", "abc", true},        // one-byte sets are bytes
        {"a.c", "a", true},
        {"x(abc)+y", "xabc", true},      // a loop of at least one
        {"x(abc)*y", "x", true},         // a loop that may be empty
        {"(foo|bar)baz", "baz", false},  // three bytes of one string beat a list
        {"foo|foobar", "foo", true},      // alternatives share a start
        {"xfoo|yfoo", "foo", false},      // ... or an end
        {"a|b", "", false},
        {"(a)\\1bc", "bc", false},       // the back reference's text is unknown
        {"(a|)b", "b", false},
        {"a{3}", "aaa", true},
        {"a{2,}b", "aab", false},        // a+ then a: only "a" is a sure start
        {"", "", false},
        // Lists, where no one string of three bytes is required.
        {"timeout|refused|denied|reset|limited", "", false, {"timeout", "refused", "denied", "reset", "limited"}, true},
        {"(ab|cd)", "", false, {"ab", "cd"}, true},
        {"ab?cd", "", false, {"abcd", "acd"}, true},  // an optional part
        {"x(ab|cd)+y", "", false, {"ab", "cd"}, false},  // a loop of the alternatives
        {"^(ab|cd)", "", false, {"ab", "cd"}, false},   // an anchor: an occurrence may be no match
        {"(ab|c)d", "", false, {"abd", "cd"}, true},
        {"(ab|c)+d", "d", false},                       // a list with a string of one byte is none
        {"(ab|cd|ef|gh|ij|kl|mn|op|qr)", "", false},    // too many strings
    };
    dfa_select_syntax(SYNTAX_DEFAULT | SYN_INTERVALS);  // engine text: \1 is a back reference
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Dfa d{};
        dfa_build(c.pattern, static_cast<int>(std::strlen(c.pattern)), &d, fail_on_error);
        EXPECT_EQ(std::string(d.must != nullptr ? d.must : "", static_cast<size_t>(d.must_len)), c.must);
        EXPECT_EQ(d.must_prefix, c.prefix);
        std::vector<std::string> set;
        for (int k = 0; k < d.must_set.count; k++) set.emplace_back(d.must_set.texts[k], d.must_set.lengths[k]);
        EXPECT_EQ(set, c.set);
        EXPECT_EQ(d.must_set.exact, c.exact);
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

// Lists of strings over a small alphabet, subjects long enough for the
// sixteen-byte blocks of the list search and a tail after them: the first
// occurrence of any string, and the answers of the front end (DFA and
// list first) against the backtracking search.
TEST(DfaMust, ListSearchFindsTheFirstOccurrence) {
    std::mt19937 rng(77);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto word = [&](int min, int max) {
        std::string w;
        for (int n = min + pick(max - min + 1); n > 0; n--) w += "abcd"[pick(4)];
        return w;
    };
    dfa_select_syntax(SYNTAX_DEFAULT);
    for (int p = 0; p < 300; p++) {
        std::vector<std::string> words;
        for (int n = 2 + pick(5); n > 0; n--) {
            std::string w = word(2, 2 + pick(5));
            if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
        }
        std::string pattern;
        for (const std::string &w : words) pattern += (pattern.empty() ? "" : "|") + w;
        SCOPED_TRACE(pattern);
        Dfa d{};
        dfa_build(pattern.data(), static_cast<int>(pattern.size()), &d, fail_on_error);
        std::vector<std::string> subjects;
        for (int k = 0; k < 6; k++) subjects.push_back(word(0, 80));
        std::vector<std::string> set;
        for (int k = 0; k < d.must_set.count; k++) set.emplace_back(d.must_set.texts[k], d.must_set.lengths[k]);
        if (d.must_set.exact) {  // ba|aba is no exact list: its list is ba
            std::vector<std::string> sorted_set = set, sorted_words = words;
            std::sort(sorted_set.begin(), sorted_set.end());
            std::sort(sorted_words.begin(), sorted_words.end());
            EXPECT_EQ(sorted_set, sorted_words);
        }
        if (!set.empty()) {
            for (const std::string &s : subjects) {
                size_t want = std::string::npos;
                for (const std::string &w : set) want = std::min(want, s.find(w));
                const char *got = find_any(d.must_set, s.data(), s.size());
                EXPECT_EQ(got == nullptr ? std::string::npos : static_cast<size_t>(got - s.data()), want) << s;
            }
        }
        dfa_release(&d);
        regexp_select_syntax();
        expect_same_answers(pattern, subjects);
        expect_same_answers("x(" + pattern + ")+y", {"x" + subjects[0] + "y", "x" + words[0] + words.back() + "y"});
        dfa_select_syntax(SYNTAX_DEFAULT);
    }
    regexp_select_syntax();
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

// ===========================================================================
// Whole-match spans
// ===========================================================================

// The whole-match search of sub, gsub, match and split: start and end, or
// the result alone (-1, -2) with end -1.
std::pair<int, int> whole(CompiledRegexp *rp, const std::string &subject, size_t start) {
    std::string buffer = subject + '\x7f';
    size_t end = 0;
    int found = regexp_search_whole(rp, buffer.data(), start, subject.size() - start, &end);
    EXPECT_EQ(buffer, subject + '\x7f') << "the subject is restored";
    return {found, found >= 0 ? static_cast<int>(end) : -1};
}

std::pair<int, int> matcher_whole(CompiledRegexp *rp, const std::string &subject, size_t start) {
    Oracle o = oracle(rp, subject, start);
    return {o.found, o.found >= 0 ? o.ends[0] : -1};
}

// The search with positions as the front end made it before spans came from
// the DFA: the DFA rejects, the matcher finds.
std::pair<int, int> filtered_whole(CompiledRegexp *rp, const std::string &subject, size_t start) {
    int found = search(rp, subject, start, 1);
    return {found, found >= 0 ? rp->registers.ends[0] : -1};
}

// AWK text for engine text: \b is a backspace in AWK, \y the boundary.
std::string awk_text(const std::string &engine) {
    std::string out;
    for (size_t i = 0; i < engine.size(); i++) {
        if (engine[i] == '\\' && i + 1 < engine.size()) {
            out += '\\';
            out += engine[i + 1] == 'b' ? 'y' : engine[i + 1];
            i++;
        } else {
            out += engine[i];
        }
    }
    return out;
}

// Selects a dialect for one scope, as the options would.
struct ScopedDialect {
    ScopedDialect(int posix, int traditional, int intervals) {
        opt_posix = posix;
        opt_traditional = traditional;
        opt_intervals = intervals;
        regexp_select_syntax();
    }
    ~ScopedDialect() {
        opt_posix = opt_traditional = opt_intervals = 0;
        regexp_select_syntax();
    }
    ScopedDialect(const ScopedDialect &) = delete;
    ScopedDialect &operator=(const ScopedDialect &) = delete;
};

// Random patterns in every dialect, with and without case folding: the
// whole-match search must give what the search with positions gave (the
// DFA as a filter in front of the matcher), and where the DFA gave the span
// (test builds count it), what the matcher alone gives.  Searched from the
// start of the subject, from a random offset, and at every restart of a
// gsub-like walk (after a match, one byte later after an empty one), where
// the bytes before the offset are context.  Subjects hold newlines, NULs
// and `_`, so the places where the DFA differs from the matcher are met
// In test builds every fourth pattern's automata keep two tables at most.
TEST(RegexpSearchWhole, DfaSpansAreTheMatchersSpans) {
    struct Dialect {
        const char *name;
        int posix, traditional, intervals;
        SyntaxBits syntax;
    } dialects[] = {
        {"default", 0, 0, 0, SYNTAX_DEFAULT},
        {"default with intervals", 0, 0, 1, SYNTAX_DEFAULT | SYN_INTERVALS},
        {"traditional", 0, 1, 0, SYNTAX_TRADITIONAL},
        {"posix", 1, 1, 0, SYNTAX_POSIX},
    };
    long searches = 0, disagreements = 0;
#ifdef DORO_TEST_BUILD
    long spans_before = regexp_dfa_spans;
#endif
    for (const Dialect &d : dialects) {
        SCOPED_TRACE(d.name);
        ScopedDialect dialect(d.posix, d.traditional, d.intervals);
        Generator gen(4242u + d.syntax, d.syntax);
        for (int p = 0; p < 1500; p++) {
            int fold = p % 6 == 5;
#ifdef DORO_TEST_BUILD
            ScopedTableCap cap(p % 4 == 3 ? 2 : DFA_MAX_TABLES);  // tables dropped within one search
#endif
            std::string text = awk_text(text_of(gen.pattern(), d.syntax));
            Compiled re(text, fold), filtered(text, fold);
            CompiledRegexp *ref = make_regexp(text.data(), text.size(), fold, 0);
            for (int k = 0; k < 8; k++) {
                std::string s = gen.subject(14);
                std::vector<size_t> starts{0};
                if (!s.empty()) starts.push_back(static_cast<size_t>(gen.pick(static_cast<int>(s.size()) + 1)));
                for (size_t at = 0, n = 0; n < 8;) {  // the gsub walk
                    std::pair<int, int> m = matcher_whole(ref, s, at);
                    if (m.first < 0) break;
                    at = static_cast<size_t>(m.second) + (m.first == m.second ? 1 : 0);
                    if (at > s.size()) break;
                    starts.push_back(at);
                    n++;
                }
                for (size_t start : starts) {
                    std::pair<int, int> want = filtered_whole(filtered.get(), s, start);
                    std::pair<int, int> matcher = matcher_whole(ref, s, start);
#ifdef DORO_TEST_BUILD
                    long spans = regexp_dfa_spans;
#endif
                    std::pair<int, int> got = whole(re.get(), s, start);
#ifdef DORO_TEST_BUILD
                    if (regexp_dfa_spans != spans) want = matcher;
#endif
                    if (want.first == -2 || matcher.first == -2) continue;  // the matcher gave up; the DFA may answer
                    searches++;
                    if (got != want && ++disagreements <= 10)
                        ADD_FAILURE() << "/" << printable(text) << "/" << (fold ? " folded" : "") << " on \""
                                      << printable(s) << "\" from " << start << ": got (" << got.first << ","
                                      << got.second << "), expected (" << want.first << "," << want.second
                                      << "), matcher (" << matcher.first << "," << matcher.second << ")";
                }
            }
            regexp_free(ref);
        }
    }
    EXPECT_EQ(disagreements, 0);
    EXPECT_GE(searches, 50000);
#ifdef DORO_TEST_BUILD
    EXPECT_GE(regexp_dfa_spans - spans_before, searches / 3) << "the DFA answers most searches";
#endif
}

// One byte or byte set, alone or under +, is searched as a run of members:
// the spans are the matcher's, from every start.
TEST(RegexpSearchWhole, ByteSetRunsGiveTheMatchersSpans) {
    struct Case {
        std::string pattern;
        bool run;  // searched as a run
    } cases[] = {
        {"[0-9]+", true}, {"[ .;]+", true}, {",", true},   {"[,]", true},   {".", true},
        {"\\.+", true}, {"a++", true},    {"(a)+", true}, {"[^a ]+", true}, {"[[:digit:]]", true},
        {"a*", false},    {"a?", false},    {"ab", false},  {"a|b", false},  {"^a+", false},
    };
    const std::vector<std::string> subjects = {"", "a", "ab 12.3;;x", "  ..; 007", std::string("a\0,b,,c", 7),
                                               "bbb", "1a22b333"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Compiled re(c.pattern);
        CompiledRegexp *ref = make_regexp(c.pattern.data(), c.pattern.size(), 0, 0);
        EXPECT_EQ(re.get()->run_class != nullptr, c.run);
        for (const std::string &s : subjects)
            for (size_t start = 0; start <= s.size(); start++)
                EXPECT_EQ(whole(re.get(), s, start), matcher_whole(ref, s, start))
                    << "\"" << printable(s) << "\" from " << start;
        regexp_free(ref);
    }
}

// Where the DFA gives the span, the matcher's failure-stack limit no
// longer ends the search; where it cannot (no DFA for a folded regexp),
// -2 stays.
TEST(RegexpSearchWhole, DfaSpanNeedsNoFailureStack) {
    std::string subject = std::string(100000, 'a') + "c";
    Compiled loop("(a|b)*c");
    EXPECT_EQ(matcher_whole(loop.get(), subject, 0).first, -2);
    EXPECT_EQ(whole(loop.get(), subject, 0), std::make_pair(0, 100001));
    Compiled folded("(a|b)*c", 1);
    EXPECT_EQ(whole(folded.get(), subject, 0).first, -2);
}

}  // namespace
}  // namespace doro
