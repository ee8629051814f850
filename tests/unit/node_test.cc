// Value nodes: string-to-number rules, number-to-text conversion through
// CONVFMT, comparisons, escapes, sharing and releasing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "driver/vars.h"
#include "interp/eval.h"
#include "runtime/state.h"
#include "values/node.h"

namespace doro {
namespace {

// The fixture's suite setup runs once for every test here, while SetUp resets the lint, POSIX and
// case flags before each test, because several tests change these globals and never put them back.
class Values : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        init_values();
        create_builtin_vars();
    }
    void SetUp() override {
        opt_lint = 0;
        opt_posix = 0;
        ignore_case = false;
    }
    // The MAYBE_NUM flag makes the node behave like field input, so to_number may mark it NUMBER
    // when the whole text is numeric.
    static Node *input(const char *text) {
        Node *n = make_str_node(text, std::strlen(text), 0);
        n->flags |= MAYBE_NUM;
        return n;
    }
    static std::string text_of(Node *n) { return std::string(n->stptr, n->str_len); }
    // The old CONVFMT value is released before the new text is installed, then update_CONVFMT is
    // called. Tests that change CONVFMT set "%.6g" again at their end, since the value is shared
    // by every later test.
    static void set_CONVFMT(const char *format) {
        release_node(CONVFMT_node->value);
        CONVFMT_node->value = make_str_node(format, std::strlen(format), 0);
        update_CONVFMT();
    }
};

// Surrounding whitespace is allowed, as in " 12 ". Text with a valid prefix, such as "12abc",
// "1e5e3" or "1e", still yields the prefix value but is not flagged NUMBER. Hex, an overflowing
// "1e999" (which gives HUGE_VAL) and "nan" are never flagged NUMBER.
TEST_F(Values, InputTextBecomesANumberOnlyWhenWhollyNumeric) {
    struct Row {
        const char *text;
        double value;
        bool number;
    } rows[] = {
        {" 12 ", 12, true}, {"12abc", 12, false}, {"abc", 0, false}, {"", 0, false},
        {"+5", 5, true},    {"1e3", 1000, true},  {"0x1A", 0, false}, {".", 0, false},
        {"+", 0, false},    {"7", 7, true},       {"x", 0, false},    {"-2.5e-1", -0.25, true},
        {"1e5e3", 1e5, false}, {"1.2.3", 1.2, false}, {"\t\n", 0, false}, {"1e999", HUGE_VAL, false},
        {".5", 0.5, true},  {"5.", 5, true},      {"1e", 1, false},   {"nan", 0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        Node *n = input(row.text);
        EXPECT_EQ(to_number(n), row.value);
        EXPECT_EQ((n->flags & NUMBER) != 0, row.number);
        release_node(n);
    }
}

// Whitespace followed by a non-digit yields 0 but leaves MAYBE_NUM set. In the table above, by
// contrast, such input gets a definite verdict.
TEST_F(Values, EarlyZeroCasesKeepMaybeNum) {
    Node *n = input("  abc");
    EXPECT_EQ(to_number(n), 0);
    EXPECT_TRUE(n->flags & MAYBE_NUM);
    release_node(n);
}

// Integral values from INT32_MIN to INT32_MAX print as plain integers even under "%.2f". Their
// str_fmt stays at -1, showing that CONVFMT was not applied.
TEST_F(Values, IntegralValuesNeverUseTheFormat) {
    set_CONVFMT("%.2f");
    struct Row {
        double value;
        const char *text;
    } rows[] = {{17, "17"}, {-3, "-3"}, {0, "0"}, {2147483647.0, "2147483647"}, {-2147483648.0, "-2147483648"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        Node *n = temp_number(row.value);
        EXPECT_EQ(text_of(to_string(n)), row.text);
        EXPECT_EQ(n->str_fmt, -1);
        release_node(n);
    }
    set_CONVFMT("%.6g");
}

// The sum 0.1 + 0.2 is not integral, so "%.6g" rounds it to "0.3". 2147483648 is one past
// INT32_MAX, so it takes the CONVFMT path and prints in exponent form.
TEST_F(Values, FractionalAndLargeValuesGoThroughConvfmt) {
    Node *a = temp_number(0.1 + 0.2);
    EXPECT_EQ(text_of(to_string(a)), "0.3");
    Node *b = temp_number(2147483648.0);
    EXPECT_EQ(text_of(to_string(b)), "2.14748e+09");
    release_node(a);
    release_node(b);
}

// A text cached under one CONVFMT is made again when CONVFMT changes, and made again when it
// changes back.
TEST_F(Values, ChangingConvfmtReformatsACachedText) {
    Node *n = plain_number(3.14159);
    EXPECT_EQ(text_of(to_string(n)), "3.14159");
    set_CONVFMT("%.2f");
    EXPECT_EQ(text_of(to_string(n)), "3.14");
    set_CONVFMT("%.6g");
    EXPECT_EQ(text_of(to_string(n)), "3.14159");
    release_node(n);
}

// A shared text made again under a new CONVFMT stays shared: the second
// holder's release must not free the node the first still holds.
TEST_F(Values, ReformattingASharedTextKeepsItsHolders) {
    Node *n = plain_number(3.14159);
    (void)to_string(n);
    // Duplicating a counted text returns the same node and raises str_refs from 1 to 2.
    Node *held = dupnode(n);
    ASSERT_EQ(held, n);
    EXPECT_EQ(n->str_refs, 2);
    set_CONVFMT("%.2f");
    EXPECT_EQ(text_of(to_string(n)), "3.14");
    EXPECT_EQ(n->str_refs, 2);
    // After one holder releases, the other still reads the reformatted text. This shows that
    // release dropped a count rather than freeing the node.
    release_node(held);
    EXPECT_EQ(text_of(to_string(n)), "3.14");
    set_CONVFMT("%.6g");
    release_node(n);
}

// With lint on, installing an integer format warns. Installing a sane format afterwards writes
// nothing to stderr.
TEST_F(Values, BadFormatDrawsTheLintWarning) {
    opt_lint = 1;
    testing::internal::CaptureStderr();
    set_CONVFMT("%d");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("warning: bad CONVFMT specification\n"), std::string::npos) << err;
    testing::internal::CaptureStderr();
    set_CONVFMT("%.6g");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Accepted formats hold one floating conversion with optional flags, width and precision. Trailing
// text, an integer conversion, an empty format and a bare "%g" are rejected.
TEST_F(Values, FormatSanity) {
    struct Row {
        const char *format;
        bool sane;
    } rows[] = {{"%.6g", true}, {"% -#+10.3e", true}, {"%.f", true},  {"%g", false},
                {"%d", false},  {"%.6gx", false},     {"%10.6G", true}, {"", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(format_is_sane(row.format, std::strlen(row.format)), row.sane);
    }
}

// Octal escapes stop after three digits, so "\1010" gives "A" followed by "0". In POSIX mode "\x"
// is not an escape, so "\x41" gives "x41". A final backslash is kept. Stderr is captured only to
// discard warnings.
TEST_F(Values, EscapesInStrings) {
    struct Row {
        const char *source;
        std::string result;
        bool posix;
    } rows[] = {
        {"\\101", "A", false},   {"\\x41", "A", false},    {"\\x0041", "A", false}, {"\\q", "q", false},
        {"\\x41", "x41", true},  {"a\\tb", "a\tb", false}, {"\\0", std::string(1, '\0'), false},
        {"\\1010", "A0", false}, {"\\\\", "\\", false},    {"\\\"", "\"", false},   {"\\/", "/", false},
        {"end\\", "end\\", false}, {"\\x141", "A", false}, {"\\xg", "xg", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.source);
        opt_posix = row.posix;
        testing::internal::CaptureStderr();
        Node *n = make_str_node(row.source, std::strlen(row.source), SCAN_ESCAPES);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(text_of(n), row.result);
        // Nodes scanned for escapes are PERM and NUL-terminated just past str_len.
        EXPECT_TRUE(n->flags & PERM);
        EXPECT_EQ(n->stptr[n->str_len], '\0');
    }
}

// The repeated "\q" warns only once. A "\x" at the end draws both the POSIX warning and the
// no-hex-digits warning, in that order.
TEST_F(Values, EscapeWarnings) {
    opt_lint = 1;
    testing::internal::CaptureStderr();
    make_str_node("\\q\\q\\x", 6, SCAN_ESCAPES);
    make_str_node("x\\", 2, SCAN_ESCAPES);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "doro: warning: escape sequence `\\q' treated as plain `q'\n"
              "doro: warning: POSIX does not allow \"\\x\" escapes\n"
              "doro: warning: no hex digits in \\x escape sequence\n"
              "doro: warning: backslash at end of string\n");
}

// Two input nodes that both look numeric compare as numbers, so "10" > "9". Plain strings compare
// as text, so "10" < "9". An empty input is not numeric, so it sorts before "0". The byte 0xe9
// sorts after "e".
TEST_F(Values, Comparisons) {
    struct Row {
        const char *a;
        const char *b;
        bool a_input, b_input;
        int sign;
    } rows[] = {
        {"abc", "abd", false, false, -1}, {"ab", "abc", false, false, -1}, {"10", "9", true, true, 1},
        {"10", "9", false, false, -1},    {" 2 ", "2.0", true, true, 0},   {"", "0", true, true, -1},
        {"abc", "abc", false, false, 0},  {"\xe9", "e", false, false, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        Node *a = row.a_input ? input(row.a) : make_str_node(row.a, std::strlen(row.a), 0);
        Node *b = row.b_input ? input(row.b) : make_str_node(row.b, std::strlen(row.b), 0);
        int r = value_compare(a, b);
        EXPECT_EQ((r > 0) - (r < 0), row.sign);
        release_node(a);
        release_node(b);
    }
    Node *ab = make_str_node("ab", 2, 0);
    Node *abc = make_str_node("abc", 3, 0);
    // A proper prefix compares as exactly -1, not just as some negative value.
    EXPECT_EQ(value_compare(ab, abc), -1);
    Node *upper = make_str_node("ABC", 3, 0);
    EXPECT_NE(value_compare(upper, abc), 0);
    // With ignore_case set, "ABC" equals "abc". SetUp clears the flag before the next test.
    ignore_case = true;
    EXPECT_EQ(value_compare(upper, abc), 0);
}

// The unset value compares equal both to the number 0 and to the empty string.
TEST_F(Values, UnsetEqualsZeroAndEmpty) {
    Node *zero = plain_number(0);
    Node *empty = make_str_node("", 0, 0);
    EXPECT_EQ(value_compare(null_value, zero), 0);
    EXPECT_EQ(value_compare(null_value, empty), 0);
}

TEST_F(Values, SharingAndReleasing) {
    Node *s = make_str_node("shared", 6, 0);
    Node *d = dupnode(s);
    EXPECT_EQ(d, s);
    EXPECT_EQ(s->str_refs, 2);
    release_node(d);
    EXPECT_EQ(s->str_refs, 1);
    // Duplicating a temporary keeps the same node but clears TEMP, which leaves it MALLOC-owned.
    Node *t = temp_string("tmp", 3);
    Node *kept = dupnode(t);
    EXPECT_EQ(kept, t);
    EXPECT_EQ(kept->flags & (TEMP | MALLOC), MALLOC);
    Node *shared_constant = make_str_node("k", 1, SCAN_ESCAPES);  // PERM, counted text
    EXPECT_EQ(dupnode(shared_constant), shared_constant);
    Node *constant = make_str_node("k", 1, 0);
    // With these flags the text is not reference-counted, so dupnode makes a separate copy with
    // its own text and no PERM flag.
    constant->flags = PERM | STRING | STR;  // not counted: copied
    Node *copy = dupnode(constant);
    EXPECT_NE(copy, constant);
    EXPECT_NE(copy->stptr, constant->stptr);
    EXPECT_EQ(copy->flags & PERM, 0);
    release_node(copy);
    release_node(kept);
    release_node(s);
}

// Once str_refs reaches STR_REFS_SATURATED, neither dupnode nor release_node changes it. The text
// is then never freed, however many releases follow.
TEST_F(Values, SaturatedTextIsNeverFreed) {
    Node *s = make_str_node("forever", 7, 0);
    s->str_refs = STR_REFS_SATURATED - 1;
    Node *d = dupnode(s);
    EXPECT_EQ(d->str_refs, STR_REFS_SATURATED);
    (void)dupnode(s);
    EXPECT_EQ(s->str_refs, STR_REFS_SATURATED);
    release_node(s);
    release_node(s);
    EXPECT_EQ(s->str_refs, STR_REFS_SATURATED);
    EXPECT_EQ(text_of(s), "forever");
}

// Type numbers with no name print as "unknown nodetype" followed by the number. flags_text joins
// the set flag names with "|".
TEST_F(Values, NamesForMessages) {
    EXPECT_STREQ(node_type_name(Node_K_getline), "Node_K_getline");
    EXPECT_STREQ(node_type_name(Node_final), "Node_final");
    EXPECT_STREQ(node_type_name(87), "unknown nodetype 87");
    EXPECT_STREQ(flags_text(MALLOC | STR | MAYBE_NUM), "MALLOC|STR|MAYBE_NUM");
}

// Conversions truncate toward zero, clamp out-of-range values to the type's limits, and map NaN to
// 0.
TEST_F(Values, DoubleToIntegerSaturates) {
    EXPECT_EQ(double_to_int32(-0.5), 0);
    EXPECT_EQ(double_to_int32(2.9), 2);
    EXPECT_EQ(double_to_int32(1e10), INT32_MAX);
    EXPECT_EQ(double_to_int32(-1e10), INT32_MIN);
    EXPECT_EQ(double_to_int64(NAN), 0);
    EXPECT_EQ(double_to_int64(-1e300), INT64_MIN);
}

#ifdef DORO_SANITIZE
// In sanitizer builds, released nodes are poisoned, so reading a field of a released node aborts
// with a use-after-poison report.
TEST(PoolDeathTest, UseAfterReleaseIsCaught) {
    EXPECT_DEATH(
        {
            Node *n = make_str_node("x", 1, 0);
            release_node(n);
            volatile uint32_t t = n->type;
            (void)t;
        },
        "use-after-poison");
}
#endif

}  // namespace
}  // namespace doro
