// Unit tests of the formatted-output engine: conversions, flags, widths and
// precisions, rejected directives, the output buffer's growth, the
// fatal messages and the lint warnings.
#include "values/format.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "builtins/builtin.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {
namespace {

// One argument expression: a number, a program string, or user input that
// may turn out numeric.
struct Arg {
    enum Kind { number, string, input } kind;
    double num;
    const char *text;
};
Arg N(double x) { return {Arg::number, x, nullptr}; }
Arg S(const char *text) { return {Arg::string, 0, text}; }
Arg In(const char *text) { return {Arg::input, 0, text}; }

// Argument lists are program text: like the tree, they stay for the run.
std::vector<Node *> *const program_lists = new std::vector<Node *>;

// An expression list of constant value nodes.
Node *make_args(const std::vector<Arg> &args) {
    // Walking the arguments from the back and putting each new cell in front keeps the given
    // order. For {N(1), S("a")}, the cell for "a" is made first, and the cell for 1 then points to
    // it.
    Node *head = nullptr;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        Node *value;
        if (it->kind == Arg::number) {
            // Number arguments get the MALLOC | NUM | NUMBER flags. Their text field stays null
            // and is never read.
            value = make_number_node(it->num, MALLOC | NUM | NUMBER);
        } else {
            // The length comes from char_traits, so the text stops at its first NUL. Argument
            // strings cannot hold NUL bytes, but formats passed to run can.
            value = make_str_node(it->text, std::char_traits<char>::length(it->text), 0);
            // Input arguments drop STRING and gain MAYBE_NUM, so the engine judges from the text
            // whether the value is numeric. With %c, In("65") gives "A" and In("abc") gives "a".
            if (it->kind == Arg::input) value->flags = (value->flags & ~STRING) | MAYBE_NUM;
        }
        Node *cell = newnode(Node_expression_list);
        cell->left = value;
        cell->right = head;
        head = cell;
    }
    // Every list is pushed onto program_lists, which is never emptied or freed. Argument nodes
    // therefore outlive the call, the same way the program's tree does.
    program_lists->push_back(head);
    return head;
}

// Runs the engine over the first `length` bytes of `format` and gives the
// result's bytes.
std::string run(const char *format, size_t length, const std::vector<Arg> &args) {
    Node *list = make_args(args);
    // format_tree gets an explicit byte count, not a C string. This lets a format hold NUL bytes,
    // or be cut short before its end.
    Node *r = format_tree(format, length, list, value_as_is);
    // Each result must be a TEMP node whose byte just past str_len is NUL. This holds even when
    // the result itself contains NUL bytes, as %c of 0 does.
    EXPECT_TRUE(r->flags & TEMP);
    EXPECT_EQ(r->stptr[r->str_len], '\0');
    std::string out(r->stptr, r->str_len);
    // The bytes are copied into out before the node is released, so the returned string does not
    // depend on the node.
    release_node(r);
    return out;
}

// The whole of `format`, NUL bytes included.
std::string run(const std::string &format, const std::vector<Arg> &args) {
    // The string's size() is passed rather than a strlen, so embedded NUL bytes in a format reach
    // the engine. The NUL rows of SpecificationScanning depend on this.
    return run(format.data(), format.size(), args);
}

class FormatEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // init_values runs first, before any node is made, because the CONVFMT entry below is
        // built from a string node.
        init_values();
        // CONVFMT "%.6g" as the first entry of the format list.
        CONVFMT_index = fmt_index(make_str_node("%.6g", 4, 0));
        // CONVFMT_text points into the format-list entry. %s of a non-integral number then uses
        // "%.6g", so 3.14159265 prints as "3.14159".
        CONVFMT_text = fmt_list_entry(CONVFMT_index)->stptr;
    }
};
// Registering at namespace scope installs the environment before the test runner starts. The
// variable exists only so that the call is made during static initialisation.
[[maybe_unused]] const testing::Environment *const format_env = testing::AddGlobalTestEnvironment(new FormatEnvironment);

// One table case: a name for the trace, the whole format, the argument list and the exact expected
// bytes.
struct Row {
    const char *name;
    std::string format;
    std::vector<Arg> args;
    std::string expected;
};

// Each row is its own EXPECT, so a failing row does not stop the rows after it. SCOPED_TRACE adds
// the row's name to any failure message.
void run_table(const std::vector<Row> &rows) {
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.format, row.args), row.expected);
    }
}

// A precision turns off zero fill and pads with blanks. For %08.5d of -42, precision 5 gives
// "-00042", and width 8 then adds two blanks. Values are truncated toward zero. Values outside
// [-2147483648, 4294967295] are printed with %g instead, which keeps the width, the left flag and
// the precision. 1e10 gives "1e+10", and with %.3d, 123456789012 gives "1.23e+11".
TEST(FormatTree, IntegerConversions) {
    // In the "long" rows, precisions and widths of 40 give results longer than the work area. The
    // zero digits must still come out in full, with the sign or 0x prefix placed before them.
    run_table({
        // decimal: sign, width, zero fill, precision
        {"plain", "%d", {N(42)}, "42"},
        {"i is d", "%i", {N(-7)}, "-7"},
        {"left", "%-5d|", {N(42)}, "42   |"},
        {"zero fill after sign", "%05d", {N(-42)}, "-0042"},
        {"plus zero fill", "%+05d", {N(42)}, "+0042"},
        {"blank zero fill", "% 05d", {N(42)}, " 0042"},
        {"blank sign", "% d", {N(42)}, " 42"},
        {"plus beats blank", "%+ d", {N(42)}, "+42"},
        {"plus beats blank, other order", "% +d", {N(42)}, "+42"},
        {"plus on negative", "%+d", {N(-3)}, "-3"},
        {"precision zeros", "%.5d", {N(42)}, "00042"},
        {"precision and width", "%8.5d", {N(-42)}, "  -00042"},
        {"zero flag ignored with precision", "%08.5d", {N(-42)}, "  -00042"},
        {"left, sign, precision", "%-+8.3d|", {N(5)}, "+005    |"},
        {"minus zero is minus", "%-05d|", {N(7)}, "7    |"},
        {"width after minus", "%5-d|", {N(42)}, "42   |"},
        // zero with a zero precision
        {"empty text", "%.0d", {N(0)}, ""},
        {"only fill", "%5.0d|", {N(0)}, "     |"},
        {"only fill, left", "%-3.0d|", {N(0)}, "   |"},
        {"zero flag, only blanks", "%05.0d|", {N(0)}, "     |"},
        {"zero precision, nonzero", "%.0d", {N(3)}, "3"},
        // truncation and range
        {"sign before the fraction goes", "%d", {N(-0.5)}, "-0"},
        {"truncated", "%d", {N(2.9)}, "2"},
        {"negative truncated", "%d", {N(-2.9)}, "-2"},
        {"above int32", "%d", {N(3000000000.0)}, "3000000000"},
        {"largest", "%d", {N(4294967295.0)}, "4294967295"},
        {"smallest", "%d", {N(-2147483648.0)}, "-2147483648"},
        {"too large is %g", "%d", {N(1e10)}, "1e+10"},
        {"too small is %g", "%d", {N(-2147483649.0)}, "-2.14748e+09"},
        {"%g keeps width", "%12d|", {N(1e10)}, "       1e+10|"},
        {"%g keeps left", "%-12i|", {N(1e10)}, "1e+10       |"},
        {"%g keeps precision", "%.3d", {N(123456789012.0)}, "1.23e+11"},
        {"infinity", "%d", {N(HUGE_VAL)}, "inf"},
        {"minus infinity", "%d", {N(-HUGE_VAL)}, "-inf"},
        {"not a number", "%d", {N(std::numeric_limits<double>::quiet_NaN())}, "nan"},
        {"string argument", "%d", {S("12abc")}, "12"},
        // unsigned, octal, hexadecimal
        {"u of -1", "%u", {N(-1)}, "4294967295"},
        {"o of -1", "%o", {N(-1)}, "37777777777"},
        {"x of -1", "%x", {N(-1)}, "ffffffff"},
        {"x of smallest", "%x", {N(-2147483648.0)}, "80000000"},
        {"u ignores sign flags", "%+ u", {N(5)}, "5"},
        {"u too large", "%u", {N(4294967296.0)}, "4.29497e+09"},
        {"x too small", "%x", {N(-2147483649.0)}, "-2.14748e+09"},
        {"u of -0.5", "%u", {N(-0.5)}, "0"},
        {"octal", "%o", {N(8)}, "10"},
        {"hex", "%x", {N(255)}, "ff"},
        {"upper hex", "%X", {N(255)}, "FF"},
        {"alt hex", "%#x", {N(255)}, "0xff"},
        {"alt upper hex", "%#X", {N(255)}, "0XFF"},
        {"alt hex, zero fill", "%#08x", {N(255)}, "0x0000ff"},
        {"alt hex, blank fill", "%#8x|", {N(255)}, "    0xff|"},
        {"alt hex, left", "%-#8x|", {N(255)}, "0xff    |"},
        {"alt hex of zero", "%#x", {N(0)}, "0"},
        {"alt octal", "%#o", {N(8)}, "010"},
        {"alt octal, width", "%#5o", {N(8)}, "  010"},
        {"alt octal, zero fill", "%#05o", {N(8)}, "00010"},
        {"alt octal with precision", "%#.4o", {N(8)}, "00010"},
        {"alt octal of zero, zero precision", "%#.0o", {N(0)}, "0"},
        {"alt u has no prefix", "%#u", {N(8)}, "8"},
        {"zero precision hex", "%.0x", {N(0)}, ""},
        {"zero precision hex, width", "%3.0x|", {N(0)}, "   |"},
        {"hex precision", "%.6x", {N(255)}, "0000ff"},
        {"alt hex precision", "%#.6x", {N(255)}, "0x0000ff"},
        {"hex width and precision", "%10.6X|", {N(255)}, "    0000FF|"},
        // precisions longer than the work area
        {"long decimal precision", "%.40d", {N(-7)}, "-" + std::string(39, '0') + "7"},
        {"long hex precision", "%#.40x", {N(255)}, "0x" + std::string(38, '0') + "ff"},
        {"long octal precision", "%#.40o", {N(8)}, "0" + std::string(38, '0') + "10"},
        {"long width", "%40d", {N(1)}, std::string(39, ' ') + "1"},
        {"long zero fill", "%040d", {N(-1)}, "-" + std::string(38, '0') + "1"},
    });
}

// %c of a number keeps the low 8 bits of its truncated value: 321 is 256 + 65, so it gives "A",
// and -191 also wraps to 65. %c of a string takes its first character, or as many characters as
// the precision asks for. An empty string gives no character, only padding.
TEST(FormatTree, CharacterAndStringConversions) {
    run_table({
        {"c of a number", "%c", {N(65)}, "A"},
        {"c of a string", "%c", {S("hello")}, "h"},
        {"c with precision", "%.3c", {S("hello")}, "hel"},
        {"c precision past the end", "%.9c|", {S("hi")}, "hi|"},
        {"c of 256 is NUL", "%c", {N(256)}, std::string(1, '\0')},
        {"c of 0 is NUL", "<%c>", {N(0)}, std::string("<") + '\0' + ">"},
        {"c low 8 bits", "%c", {N(321)}, "A"},
        {"c of negative", "%c", {N(-191)}, "A"},
        {"c truncates", "%c", {N(65.9)}, "A"},
        {"c ignores precision for numbers", "%.3c", {N(66)}, "B"},
        {"c of numeric input", "%c", {In("65")}, "A"},
        {"c of other input", "%c", {In("abc")}, "a"},
        {"c of empty string", "<%c>", {S("")}, "<>"},
        {"c of empty string, width", "%3c|", {S("")}, "   |"},
        {"c zero fill", "%05c", {N(65)}, "0000A"},
        {"c left", "%-3c|", {N(65)}, "A  |"},
        {"s", "%s", {S("hello")}, "hello"},
        {"s zero fill", "%05s", {S("ab")}, "000ab"},
        {"s zero fill ignored when left", "%-05s|", {S("ab")}, "ab   |"},
        {"s precision", "%.2s", {S("hello")}, "he"},
        {"s width and precision", "%10.3s|", {S("hello")}, "       hel|"},
        {"s precision past the end", "%.10s", {S("hi")}, "hi"},
        {"s zero precision", "%.0s|", {S("hi")}, "|"},
        {"s of integer", "%s", {N(17)}, "17"},
        {"s of fraction uses CONVFMT", "%s", {N(3.14159265)}, "3.14159"},
        {"s of large integer uses CONVFMT", "%s", {N(2147483648.0)}, "2.14748e+09"},
        {"s of empty string", "%s|", {S("")}, "|"},
    });
}

// Floating conversions follow the C library's rules. "%.1f" of the string "2.25x" shows that the
// leading number is read from the text. "%.-3f" shows that a negative written precision is
// dropped, which leaves the default of six digits.
TEST(FormatTree, FloatingPointConversions) {
    run_table({
        {"f", "%5.2f", {N(3.14159)}, " 3.14"},
        {"default precision", "%f", {N(1.5)}, "1.500000"},
        {"e", "%e", {N(1234.5)}, "1.234500e+03"},
        {"E", "%E", {N(1234.5)}, "1.234500E+03"},
        {"g", "%g", {N(0.0001)}, "0.0001"},
        {"G", "%G", {N(1e-10)}, "1E-10"},
        {"alt f", "%#.0f", {N(3)}, "3."},
        {"alt g keeps zeros", "%#g", {N(1.5)}, "1.50000"},
        {"plus", "%+.2e", {N(12.5)}, "+1.25e+01"},
        {"blank", "% .1f", {N(2)}, " 2.0"},
        {"zero fill", "%010.3f", {N(-3.14159)}, "-00003.142"},
        {"left", "%-10.2f|", {N(3.14159)}, "3.14      |"},
        {"left beats zero", "%-010.2f|", {N(3.14159)}, "3.14      |"},
        {"star width and precision", "%*.*f", {N(8), N(2), N(3.14159)}, "    3.14"},
        {"string argument", "%.1f", {S("2.25x")}, "2.2"},
        {"infinity", "%f", {N(HUGE_VAL)}, "inf"},
        {"negative precision discarded", "%.-3f", {N(1)}, "1.000000"},
    });
}

// A directive that cannot be parsed is copied to the output as written, and takes no argument.
// Scanning then goes on after it, so "%z%d" with 7 gives "%z7". A format that ends inside a
// directive copies the unfinished directive as text. Size letters l, h and L are skipped once
// each, and a repeated letter, as in "%lld", rejects the directive.
TEST(FormatTree, SpecificationScanning) {
    // The "*0" rows show that a zero after a star is read as a width digit. "%*0d" with 5 ends up
    // with width 0 and gives "7". Under the left flag that zero is skipped instead.
    run_table({
        {"empty format", "", {}, ""},
        {"literal text", "hello, world", {}, "hello, world"},
        {"percent", "100%% done", {}, "100% done"},
        {"percent ignores width", "%5%", {}, "%"},
        {"percent ignores flags", "[%-+ #05.3%]", {}, "[%]"},
        {"unknown letter", "%z", {}, "%z"},
        {"rejected then valid", "%z%d", {N(7)}, "%z7"},
        {"rejected, text goes on", "a%5qb%dc", {N(1)}, "a%5qb1c"},
        {"second dot", "%5.2.3f", {}, "%5.2.3f"},
        {"flag after precision", "%.5-d", {}, "%.5-d"},
        {"blank after dot", "%. d", {}, "%. d"},
        {"digit after precision", "%.*5d", {N(3)}, "%.*5d"},
        {"star after precision", "%.5*d", {}, "%.5*d"},
        {"minus twice in precision", "%.--5d", {}, "%.--5d"},
        {"negative precision", "%.-5d", {N(42)}, "42"},
        {"ends inside a directive", "abc%", {}, "abc%"},
        {"ends after width", "abc%5", {}, "abc%5"},
        {"ends after flags", "x%-#", {}, "x%-#"},
        {"NUL in literal text", std::string("a\0b%d", 5), {N(4)}, std::string("a\0b4", 4)},
        {"NUL rejects", std::string("%\0d", 3), {}, std::string("%\0d", 3)},
        {"byte 0xff is ignored", "%\xff" "d", {N(4)}, "4"},
        {"byte 0xff after precision", "%.1\xff" "d", {}, "%.1\xff" "d"},
        {"size modifiers ignored", "%ld %hd %Lf", {N(1), N(2), N(3)}, "1 2 3.000000"},
        {"modifiers mixed", "%lhd", {N(5)}, "5"},
        {"modifier after precision", "%.2lf", {N(1)}, "1.00"},
        {"modifier twice", "%lld", {}, "%lld"},
        {"width read again", "%5 3d|", {N(1)}, "  1|"},
        // "*" widths and precisions
        {"star width", "%*d", {N(5), N(42)}, "   42"},
        {"negative star width is left", "%*d|", {N(-5), N(42)}, "42   |"},
        {"star precision", "%.*d", {N(4), N(42)}, "0042"},
        {"negative star precision", "%.*d", {N(-1), N(42)}, "42"},
        {"star width is truncated", "%*d", {N(3.9), N(1)}, "  1"},
        {"star width from string", "%*s|", {S("4"), S("ab")}, "  ab|"},
        {"star then digits", "%*5d|", {N(9), N(1)}, "    1|"},
        {"zero after star is a digit", "%*0d|", {N(5), N(7)}, "7|"},
        {"zero after star skipped when left", "%-*0d|", {N(5), N(7)}, "7    |"},
        {"zero after star precision skipped when left", "%-.*0d", {N(3), N(7)}, "007"},
        {"zero after star precision rejects", "%.*0d", {N(3)}, "%.*0d"},
    });
}

// Results past the first 512 bytes: the buffer grows and is adopted whole.
TEST(FormatTree, LongResults) {
    // Pieces past the first 512 bytes, many times over.
    std::string format, expected;
    std::vector<Arg> args;
    // Each of the 300 pieces "<text|%5d>" gives 12 bytes: 6 for "<text|", 5 for the padded number
    // and 1 for ">". The total of 3600 bytes is far past the first 512, so the buffer has to grow
    // several times.
    for (int i = 0; i < 300; i++) {
        format += "<%s|%5d>";
        args.push_back(S("text"));
        args.push_back(N(i));
        char piece[32];
        // The expected piece is built with snprintf and the same %5d, so the engine's padding is
        // compared with the C library's.
        std::snprintf(piece, sizeof piece, "<text|%5d>", i);
        expected += piece;
    }
    EXPECT_EQ(run(format, args), expected);

    // Here one conversion's width alone is larger than the first buffer. 2000 columns hold 1999
    // blanks and the digit.
    EXPECT_EQ(run("%2000d", {N(7)}), std::string(1999, ' ') + "7");
    EXPECT_EQ(run("%-2000s|", {S("x")}), "x" + std::string(1999, ' ') + "|");
    EXPECT_EQ(run("%.600f", {N(1)}), "1." + std::string(600, '0'));
    // A precision of 3000 on the value 1 gives 2999 zeros followed by "1".
    EXPECT_EQ(run("%.3000d", {N(1)}), std::string(2999, '0') + "1");

    // %f of huge values: far longer than width + precision + 9.
    for (double v : {1e300, -1.7976931348623157e308}) {
        // 400 bytes is enough, because %f of -1.797e308 is a sign, 309 integer digits, a point and
        // six decimals: 317 bytes.
        char expected_f[400];
        int len = std::snprintf(expected_f, sizeof expected_f, "%f", v);
        SCOPED_TRACE(expected_f);
        // This stops the loop if the premise fails, namely that the %f text is far longer than
        // width + precision + 9.
        ASSERT_GT(len, 300);
        EXPECT_EQ(run("%f", {N(v)}), expected_f);
        // %f ends in ".000000", while %5.1f keeps the same integer digits with ".0". That is len -
        // 5 bytes, and the width of 5 adds no padding.
        EXPECT_EQ(run("%5.1f|", {N(v)}), std::string(expected_f, static_cast<size_t>(len - 5)) + "|");
    }
    // Right at the edge of the first buffer: 509, 510 and 511 bytes.
    for (int width = 509; width <= 511; width++) {
        SCOPED_TRACE(width);
        // A width w gives w - 1 blanks and "x", so w from 509 to 511 puts the result's end, with
        // its NUL, just before or at the 512-byte mark.
        EXPECT_EQ(run("%*s", {N(width), S("x")}), std::string(static_cast<size_t>(width - 1), ' ') + "x");
        // "%.1f" of 1 is the 3 bytes "1.0", so the width leaves w - 3 blanks in front.
        EXPECT_EQ(run("%*.1f", {N(width), N(1)}), std::string(static_cast<size_t>(width - 3), ' ') + "1.0");
    }
}

TEST(FormatTree, FormatIsTakenByItsLength) {
    // A length of 2 covers only "%d". The second directive and its argument are never reached, and
    // lint is off, so the unused argument draws no warning.
    EXPECT_EQ(run("%d-%d", 2, {N(1), N(2)}), "1");
    // A length of 4 covers "%d-%", which ends inside a directive, so the trailing "%" is copied as
    // text.
    EXPECT_EQ(run("%d-%d", 4, {N(1), N(2)}), "1-%");
}

TEST(FormatTree, ArgumentsAreConsumedInOrder) {
    // The first two numbers are the width 6 and precision 3 of %s, giving three blanks and "abc".
    // 66 is "B", and 3 is the precision of 7, giving "007".
    EXPECT_EQ(run("%*.*s|%c|%.*d", {N(6), N(3), S("abcdef"), N(66), N(3), N(7)}), "   abc|B|007");
}

// The sprintf built-in: the format is the first argument.
TEST(DoSprintf, FormatIsTheFirstArgument) {
    struct {
        const char *name;
        std::vector<Arg> args;
        const char *expected;
    } rows[] = {
        {"format and arguments", {S("%d-%s|%5.1f"), N(3), S("x"), N(2.25)}, "3-x|  2.2"},
        {"format alone", {S("100%%")}, "100%"},
        {"numeric format", {N(12.5)}, "12.5"},
        {"format from input", {In("1e3%%"), N(1)}, "1e3%"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // do_sprintf takes the whole list: its first cell is the format, and the remaining cells
        // are the arguments.
        Node *r = do_sprintf(make_args(row.args));
        EXPECT_EQ(r->flags & TEMP, TEMP);
        // A numeric format is first turned into text, so 12.5 prints as the literal "12.5". A
        // format from input keeps its text "1e3%%", which gives "1e3%" and leaves the argument 1
        // unused.
        EXPECT_EQ(std::string(r->stptr, r->str_len), row.expected);
        release_node(r);
    }
    // A TEMP format is released; an absent list formats the empty text.
    Node *list = make_args({N(7)});
    Node *fmt = temp_string("<%03d>", 6);
    // The list is built by hand so that its first element is the TEMP node from temp_string, not a
    // value from make_args.
    Node *cell = newnode(Node_expression_list);
    cell->left = fmt;
    cell->right = list;
    Node *r = do_sprintf(cell);
    EXPECT_EQ(std::string(r->stptr, r->str_len), "<007>");
    release_node(r);
    // A null list has no format at all. The result is still a TEMP node, with length 0.
    r = do_sprintf(nullptr);
    EXPECT_EQ(r->str_len, 0u);
    EXPECT_EQ(r->flags & TEMP, TEMP);
    release_node(r);
}

// ===========================================================================
// Fatal messages
// ===========================================================================

struct FatalRow {
    const char *name;
    const char *format;
    std::vector<Arg> args;
    std::string stderr_text;
};

// Each row must exit with status 2 and print exactly this text. In the caret line, a tab and some
// blanks place "^" one byte before the character that needed the missing argument. In the last
// row, the "s" of %-10s is at offset 21, so there are 20 blanks.
TEST(FormatTreeDeathTest, NotEnoughArguments) {
    const FatalRow rows[] = {
        {"second conversion", "%d %d", {N(1)},
         "doro: fatal: not enough arguments to satisfy format string\n"
         "\t`%d %d'\n"
         "\t   ^ ran out for this one\n"},
        {"first conversion", "%s", {},
         "doro: fatal: not enough arguments to satisfy format string\n"
         "\t`%s'\n"
         "\t^ ran out for this one\n"},
        {"star width", "ab %*d", {},
         "doro: fatal: not enough arguments to satisfy format string\n"
         "\t`ab %*d'\n"
         "\t   ^ ran out for this one\n"},
        {"after literal text", "value: %5.2f and %-10s", {N(1)},
         "doro: fatal: not enough arguments to satisfy format string\n"
         "\t`value: %5.2f and %-10s'\n"
         "\t" + std::string(20, ' ') + "^ ran out for this one\n"},
    };
    for (const FatalRow &row : rows) {
        SCOPED_TRACE(row.name);
        // The cast discards run's result, since the child is expected to end inside the call.
        EXPECT_EXIT((void)run(row.format, row.args), testing::ExitedWithCode(2),
                    testing::Eq(row.stderr_text));
    }
}

// opt_posix is set inside the death-test statement, so only the child process sees it. The parent
// keeps the default for the tests that follow, including the lint test that expects these letters
// to be ignored.
TEST(FormatTreeDeathTest, SizeModifierInPosixMode) {
    const FatalRow rows[] = {
        {"l", "%ld", {N(1)}, "doro: fatal: 'l' is not permitted in POSIX awk formats\n"},
        {"L", "%5Lf", {N(1)}, "doro: fatal: 'L' is not permitted in POSIX awk formats\n"},
        {"h", "%.2hd", {N(1)}, "doro: fatal: 'h' is not permitted in POSIX awk formats\n"},
    };
    for (const FatalRow &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                opt_posix = 1;
                (void)run(row.format, row.args);
            },
            testing::ExitedWithCode(2), testing::Eq(row.stderr_text));
    }
}

#ifndef DORO_SANITIZE
// Both the soft and the hard address-space limits are lowered. An unprivileged process cannot
// raise the hard limit again, so this is called only inside a death-test child.
void limit_address_space(rlim_t bytes) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
}
#endif

// A width of 2147483647 needs a buffer of about 2 GB. Under a 1 GB address-space limit that
// allocation fails, and the engine ends with the exact obuf message and status 2.
TEST(FormatTreeDeathTest, OutputBufferAllocationFailure) {
#ifdef DORO_SANITIZE
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    // A width of 2^31 - 1 doubles the buffer to 2 GB, past a 1 GB limit.
    EXPECT_EXIT(
        {
            limit_address_space(1L << 30);
            (void)run("%*d", {N(2147483647.0), N(1)});
        },
        testing::ExitedWithCode(2),
        testing::Eq(std::string("doro: fatal: format_tree: obuf: can't allocate memory (Cannot allocate memory)\n")));
#endif
}

// ===========================================================================
// Lint warnings
// ===========================================================================

// Runs the engine with `--lint` on and gives what it wrote to stderr.
std::string lint_output(const std::string &format, const std::vector<Arg> &args, std::string *result = nullptr) {
    // Lint is on only around this one run, so tests that call run directly see it off.
    opt_lint = 1;
    // Capturing begins before the run, so every warning the engine writes during formatting is
    // collected.
    testing::internal::CaptureStderr();
    std::string out = run(format, args);
    std::string err = testing::internal::GetCapturedStderr();
    opt_lint = 0;
    // The formatted text is handed back only when asked for. Callers that check just the warnings
    // pass nothing.
    if (result != nullptr) *result = out;
    return err;
}

// "Too many arguments" is warned only when arguments remain after the format ends. "No control
// letter" is warned when the format ends inside a directive, or when its last directive was
// rejected, as with "%z". A rejected directive followed by a valid one, as in "%z%d", draws no
// warning.
TEST(FormatTreeLint, EndOfFormatWarnings) {
    struct {
        const char *name;
        const char *format;
        std::vector<Arg> args;
        const char *result;
        const char *stderr_text;
    } rows[] = {
        {"clean", "%d %s", {N(1), S("a")}, "1 a", ""},
        {"too many", "%d", {N(1), N(2)}, "1", "doro: warning: too many arguments supplied for format string\n"},
        {"no letter at the end", "abc%", {}, "abc%", "doro: warning: printf format specifier does not have control letter\n"},
        {"no letter after width", "%-5", {}, "%-5", "doro: warning: printf format specifier does not have control letter\n"},
        {"rejected last", "%z", {}, "%z", "doro: warning: printf format specifier does not have control letter\n"},
        {"rejected, then a conversion", "%z%d", {N(1)}, "%z1", ""},
        {"both", "x%", {N(1)},  "x%",
         "doro: warning: printf format specifier does not have control letter\n"
         "doro: warning: too many arguments supplied for format string\n"},
        {"percent is a letter", "%%", {}, "%", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::string result;
        EXPECT_EQ(lint_output(row.format, row.args, &result), row.stderr_text);
        EXPECT_EQ(result, row.result);
    }
    // Without --lint nothing is said.
    testing::internal::CaptureStderr();
    // Without lint, "x%" with two unused arguments still gives "x%" and writes nothing to stderr.
    EXPECT_EQ(run("x%", {N(1), N(2)}), "x%");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The only test that gives the size-modifier warnings: they come once per
// run and letter.
TEST(FormatTreeLint, SizeModifierWarnedOncePerLetter) {
    // Each letter's warning is remembered across calls in this process. The lint-off run first
    // shows that a silent run does not use up the one warning for "l".
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("%ld", {N(1)}), "1");  // lint off: no warning, and none used up
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The second %ld in the same format adds no second line.
    EXPECT_EQ(lint_output("%ld %ld", {N(1), N(2)}), "doro: warning: `l' is meaningless in awk formats; ignored\n");
    // "l" was already warned in the previous call, so this run says nothing.
    EXPECT_EQ(lint_output("%ld", {N(1)}), "");
    // "h" and "L" are each warned the first time they appear, and the second %hd is silent.
    EXPECT_EQ(lint_output("%hd %Lf %hd", {N(1), N(2), N(3)}),
              "doro: warning: `h' is meaningless in awk formats; ignored\n"
              "doro: warning: `L' is meaningless in awk formats; ignored\n");
    // All three letters are now used up, so even "l" in a new conversion, %lg, is silent.
    EXPECT_EQ(lint_output("%Lf%lg%hd", {N(1), N(2), N(3)}), "");
}

}  // namespace
}  // namespace doro
