// Unit tests of the option scanner, run against the start-up long-option
// table with its flags pointing at test variables.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace doro {
namespace {

// The leading + makes the scan stop at the first operand, as the cases under "Where scanning
// stops" expect. A letter followed by : takes an argument, attached or in the next element. W;
// looks -W's text up in the long-option table, and returns W with that text as the argument when
// no row matches.
constexpr const char *OPTION_STRING = "+F:f:v:W;m:";

// Values returned by the rows without a flag (the flag rows store 1).
constexpr int32_t LICENCE = 'C';
// Rows without a flag return their value unchanged, so the trace shows these letters: --copyl
// gives "C#6", --v gives "V#13" and --h gives "u#15".
constexpr int32_t SOURCE = 's';
constexpr int32_t VERSION = 'V';
constexpr int32_t USAGE = 'u';

// A writable copy of an argument vector, argv[0] being "doro".
struct Arguments {
    // texts owns the characters; pointers holds one pointer per text plus a final null, and is
    // what the scanner receives as argv.
    std::vector<std::string> texts;
    std::vector<char *> pointers;

    explicit Arguments(std::initializer_list<const char *> args) {
        texts.emplace_back("doro");
        texts.insert(texts.end(), args.begin(), args.end());
        // The pointers are taken only after every text is in place, because growing texts could
        // move the strings and leave earlier pointers dangling.
        for (std::string &text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    // argv[0] "doro" is counted, so {"-f", "prog"} gives argc 3, with argv[3] being the null
    // pushed last.
    int argc() const { return static_cast<int>(texts.size()); }
    char **argv() { return pointers.data(); }
};

// Shows a return value or error character as a letter when it is one.
std::string show_code(int code) {
    // Codes strictly between space and 127 print as one character. So 'f' gives "f", while 0, the
    // value flag rows return, gives "0", and a space would give "32".
    if (code > ' ' && code < 127)
        return std::string(1, static_cast<char>(code));
    return std::to_string(code);
}

class OptionScan : public testing::Test {
protected:
    // Each flag row of the table points at one of these. A match stores the row's 1 here and the
    // call returns 0, which the trace shows as "0#n".
    int32_t traditional = 0, lint = 0, lint_old = 0, posix = 0, nostalgia = 0, intervals = 0;
    // The row index is what next_option stores through long_index, so "#9" in a trace means the
    // file row; the final all-null row ends the table. compat and traditional share one flag,
    // which flags_set reports as traditional.
    const LongOption table[17] = {
        {"compat", 0, &traditional, 1},
        {"traditional", 0, &traditional, 1},
        {"lint", 0, &lint, 1},
        {"lint-old", 0, &lint_old, 1},
        {"posix", 0, &posix, 1},
        {"nostalgia", 0, &nostalgia, 1},
        {"copyleft", 0, nullptr, LICENCE},
        {"copyright", 0, nullptr, LICENCE},
        {"field-separator", 1, nullptr, 'F'},
        {"file", 1, nullptr, 'f'},
        {"re-interval", 0, &intervals, 1},
        {"source", 1, nullptr, SOURCE},
        {"assign", 1, nullptr, 'v'},
        {"version", 0, nullptr, VERSION},
        {"usage", 0, nullptr, USAGE},
        {"help", 0, nullptr, USAGE},
        {nullptr, 0, nullptr, 0},
    };

    // Both are process-wide, so a case that set POSIXLY_CORRECT or left the scanner part way
    // through a vector would otherwise reach the next test.
    void TearDown() override {
        unsetenv("POSIXLY_CORRECT");
        reset_option_scanner();
    }

    // Runs one whole scan and describes every call as
    // <return>[(opt_arg)][#long_index][!opt_error_char]@opt_index.
    std::string scan(Arguments &args, const LongOption *options) {
        // Each call appends one word. For {"-vx=1", "-f", "prog", "file"} the words are v(x=1)@2,
        // f(prog)@4 and -1@4, opt_index 4 being "file", the first operand.
        std::string trace;
        // At most 20 calls, so a scanner that never returns -1 shows up as " ... never ended"
        // instead of hanging the test.
        for (int calls = 0; calls < 20; ++calls) {
            // Both are reset before every call, so a "#n" or an error character in the trace comes
            // from that call alone and not from an earlier one.
            int long_index = -1;
            opt_error_char = -1;
            int code = next_option(args.argc(), args.argv(), OPTION_STRING, options, &long_index);
            if (!trace.empty())
                trace += ' ';
            trace += code == -1 ? "-1" : show_code(code);
            // The expected traces carry no argument on calls that take none, such as the final -1,
            // so each of those calls must leave opt_arg null.
            if (opt_arg != nullptr)
                trace += "(" + std::string(opt_arg) + ")";
            if (long_index != -1)
                trace += "#" + std::to_string(long_index);
            if (code == '?')
                trace += "!" + show_code(opt_error_char);
            // This is opt_index after the call, counting argv[0]. An unknown letter inside a
            // cluster such as -xf leaves it at 1, since the rest of that element is still to be
            // scanned.
            trace += "@" + std::to_string(opt_index);
            if (code == -1)
                return trace;
        }
        return trace + " ... never ended";
    }

    // The flags that were set, by name.
    std::string flags_set() const {
        // The order of this list, not the order of the scan, decides the output: --posix --trad
        // --nostalgia yields "traditional posix nostalgia".
        const struct {
            const char *name;
            int32_t value;
        } flags[] = {{"traditional", traditional}, {"lint", lint}, {"lint-old", lint_old},
                     {"posix", posix}, {"nostalgia", nostalgia}, {"re-interval", intervals}};
        std::string set;
        for (const auto &flag : flags) {
            if (flag.value == 0)
                continue;
            if (!set.empty())
                set += ' ';
            set += flag.name;
            // A stored value other than 1 is shown as name=value, so a row that stored something
            // else cannot pass as simply set.
            if (flag.value != 1)
                set += "=" + std::to_string(flag.value);
        }
        return set;
    }

    void clear_flags() { traditional = lint = lint_old = posix = nostalgia = intervals = 0; }
};

struct ScanCase {
    const char *name;
    std::initializer_list<const char *> args;
    const char *trace;     // calls as shown by OptionScan::scan
    const char *flags;     // flags set by the scan
    const char *messages;  // standard error with messages on
    // When true, POSIXLY_CORRECT is set before the first call, and the unknown-letter message then
    // reads "illegal option" instead of "invalid option".
    bool posixly_correct = false;
};

// Every case runs twice, with messages on and off: the calls and flags must
// not change, and only the first run may write to standard error.
TEST_F(OptionScan, CasesWithTheStartUpTable) {
    // In a trace, "?!x" is an error return with opt_error_char x. An ambiguous or unknown long
    // name gives "?!0", while an argument refused or missing gives the row's value as the error
    // character, such as 1, V or f.
    const ScanCase cases[] = {
        // Short options, attached and detached arguments, clusters.
        {"assign and file then operand", {"-vx=1", "-f", "prog", "file"},
         "v(x=1)@2 f(prog)@4 -1@4", "", ""},
        {"attached argument", {"-fprog", "-Ft"}, "f(prog)@2 F(t)@3 -1@3", "", ""},
        {"cluster after an unknown letter", {"-xf", "prog", "data"}, "?!x@1 f(prog)@3 -1@3", "",
         "doro: invalid option -- x\n"},
        {"cluster ending in an argument", {"-xvx=1"}, "?!x@1 v(x=1)@2 -1@2", "",
         "doro: invalid option -- x\n"},
        {"-m with detached number", {"-mr", "100", "prog"}, "m(r)@2 -1@2", "", ""},
        {"-f as last argument", {"-f"}, "?!f@2 -1@2", "",
         "doro: option requires an argument -- f\n"},
        {"-f takes -- as its argument", {"-f", "--", "x"}, "f(--)@3 -1@3", "", ""},
        {"-f takes an empty argument", {"-f", "", "x"}, "f()@3 -1@3", "", ""},
        {"unknown letter", {"-x", "prog"}, "?!x@2 -1@2", "", "doro: invalid option -- x\n"},
        {"unknown letter with POSIXLY_CORRECT", {"-x", "prog"}, "?!x@2 -1@2", "",
         "doro: illegal option -- x\n", true},
        {"colon is no letter", {"-:"}, "?!:@2 -1@2", "", "doro: invalid option -- :\n"},
        {"semicolon is no letter", {"-;"}, "?!;@2 -1@2", "", "doro: invalid option -- ;\n"},
        {"plus is no letter", {"-+"}, "?!+@2 -1@2", "", "doro: invalid option -- +\n"},

        // Where scanning stops.
        {"no arguments", {}, "-1@1", "", ""},
        {"-- ends the options", {"-f", "prog", "--", "-x"}, "f(prog)@3 -1@4", "", ""},
        {"-- alone", {"--"}, "-1@2", "", ""},
        {"program text ends the options", {"{ print }", "-v", "x=1"}, "-1@1", "", ""},
        {"program text before --", {"{ print }", "--", "-x"}, "-1@1", "", ""},
        {"- is an operand", {"-", "-v", "x=1"}, "-1@1", "", ""},
        {"empty argument is an operand", {"", "-v", "x=1"}, "-1@1", "", ""},
        {"options until the first operand", {"-v", "x=1", "{ print }", "-v", "y=2"},
         "v(x=1)@3 -1@3", "", ""},

        // Long options: exact names first, then unique prefixes.
        {"--lint is exact", {"--lint"}, "0#2@2 -1@2", "lint", ""},
        {"--lint-old", {"--lint-old"}, "0#3@2 -1@2", "lint-old", ""},
        {"--l is ambiguous", {"--l", "prog"}, "?!0@2 -1@2", "",
         "doro: option `--l' is ambiguous\n"},
        {"--comp is compat", {"--comp"}, "0#0@2 -1@2", "traditional", ""},
        {"--fi is ambiguous", {"--fi", "prog"}, "?!0@2 -1@2", "",
         "doro: option `--fi' is ambiguous\n"},
        {"ambiguous quotes the whole argument", {"--fi=prog"}, "?!0@2 -1@2", "",
         "doro: option `--fi=prog' is ambiguous\n"},
        {"--fil with detached argument", {"--fil", "prog", "data"}, "f(prog)#9@3 -1@3", "", ""},
        {"--fil= with attached argument", {"--fil=prog", "data"}, "f(prog)#9@2 -1@2", "", ""},
        {"--file= with empty argument", {"--file="}, "f()#9@2 -1@2", "", ""},
        {"rows doing the same thing are still ambiguous", {"--cop"}, "?!0@2 -1@2", "",
         "doro: option `--cop' is ambiguous\n"},
        {"--copyl is copyleft", {"--copyl"}, "C#6@2 -1@2", "", ""},
        {"--v is version", {"--v"}, "V#13@2 -1@2", "", ""},
        {"--h is help", {"--h"}, "u#15@2 -1@2", "", ""},
        {"--re is re-interval", {"--re"}, "0#10@2 -1@2", "re-interval", ""},
        {"--so with program text", {"--so={ print }"}, "s({ print })#11@2 -1@2", "", ""},
        {"--assign keeps the second =", {"--assign", "x=1"}, "v(x=1)#12@3 -1@3", "", ""},
        {"flags and options in order", {"--posix", "--trad", "-F:", "--nostalgia", "prog"},
         "0#4@2 0#1@3 F(:)@4 0#5@5 -1@5", "traditional posix nostalgia", ""},
        {"unknown long option", {"--nosuch", "prog"}, "?!0@2 -1@2", "",
         "doro: unrecognized option `--nosuch'\n"},
        {"unknown long option with a value", {"--nosuch=1"}, "?!0@2 -1@2", "",
         "doro: unrecognized option `--nosuch'\n"},
        {"empty name matches every row", {"--=x"}, "?!0@2 -1@2", "",
         "doro: option `--=x' is ambiguous\n"},
        {"value on a row without argument", {"--nost=1", "prog"}, "?!1@2 -1@2", "",
         "doro: option `--nostalgia' doesn't allow an argument\n"},
        {"value on a row without flag or argument", {"--version=2"}, "?!V@2 -1@2", "",
         "doro: option `--version' doesn't allow an argument\n"},
        {"missing argument quotes the option as written", {"--fil"}, "?!f@2 -1@2", "",
         "doro: option `--fil' requires an argument\n"},
        {"long option's argument may be --", {"--file", "--", "x"}, "f(--)#9@3 -1@3", "", ""},

        // -W forms behave like the -- forms.
        {"-W lint", {"-W", "lint", "prog"}, "0#2@3 -1@3", "lint", ""},
        {"-Wlint", {"-Wlint", "prog"}, "0#2@2 -1@2", "lint", ""},
        {"-W lint-old", {"-W", "lint-old"}, "0#3@3 -1@3", "lint-old", ""},
        {"-W source= with program text", {"-W", "source={ print }"}, "s({ print })#11@3 -1@3",
         "", ""},
        {"-Wsource= with program text", {"-Wsource={ print }"}, "s({ print })#11@2 -1@2", "", ""},
        {"-W source with detached program text", {"-W", "source", "{ print }", "data"},
         "s({ print })#11@4 -1@4", "", ""},
        {"-W prefix with value", {"-Wfil=prog"}, "f(prog)#9@2 -1@2", "", ""},
        {"-W in a cluster", {"-xWcomp"}, "?!x@1 0#0@2 -1@2", "traditional",
         "doro: invalid option -- x\n"},
        {"-W unknown name goes back to the caller", {"-W", "nosuch=1", "prog"},
         "W(nosuch=1)@3 -1@3", "", ""},
        {"-W ambiguous", {"-W", "l", "prog"}, "?!0@3 -1@3", "",
         "doro: option `-W l' is ambiguous\n"},
        {"-W ambiguous quotes the whole text", {"-Wco=1"}, "?!0@2 -1@2", "",
         "doro: option `-W co=1' is ambiguous\n"},
        {"-W value on a row without argument", {"-W", "posi=1"}, "?!1@3 -1@3", "",
         "doro: option `-W posix' doesn't allow an argument\n"},
        {"-W missing argument", {"-Wsource"}, "?!s@2 -1@2", "",
         "doro: option `source' requires an argument\n"},
        {"-W as last argument", {"-W"}, "?!W@2 -1@2", "",
         "doro: option requires an argument -- W\n"},
    };

    for (const ScanCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (int messages : {1, 0}) {
            SCOPED_TRACE(messages ? "messages on" : "messages off");
            // Resetting before each run makes every run a new scan, whose first call reads
            // POSIXLY_CORRECT afresh.
            reset_option_scanner();
            // The variable is set before the first next_option call, because the scanner reads it
            // only then, as PosixlyCorrectIsReadAtTheFirstCall checks.
            if (c.posixly_correct)
                setenv("POSIXLY_CORRECT", "", 1);
            else
                unsetenv("POSIXLY_CORRECT");
            clear_flags();
            opt_messages = messages;
            // A fresh Arguments for each run, so nothing of the earlier run's vector remains.
            Arguments args(c.args);
            testing::internal::CaptureStderr();
            std::string trace = scan(args, table);
            std::string errors = testing::internal::GetCapturedStderr();
            EXPECT_EQ(trace, c.trace);
            EXPECT_EQ(flags_set(), c.flags);
            // With messages off, the scan must write nothing at all to standard error.
            EXPECT_EQ(errors, messages ? c.messages : "");
        }
    }
}

// An exact name wins even over earlier rows that begin with it, and those
// rows alone are ambiguous under a shorter prefix.
TEST_F(OptionScan, ExactNameWinsOverEarlierCandidates) {
    // Rows 0 and 1 both begin with "ab"; row 2 is exactly "ab".
    const LongOption prefixes[] = {
        {"ab-x", 0, nullptr, 'x'},
        {"ab-y", 0, nullptr, 'y'},
        {"ab", 0, nullptr, 'a'},
        {nullptr, 0, nullptr, 0},
    };
    opt_messages = 1;
    Arguments args{"--ab", "-Wab", "--ab-", "--ab-y", "prog"};
    testing::internal::CaptureStderr();
    std::string trace = scan(args, prefixes);
    // --ab and -Wab both land on row 2, though rows 0 and 1 start with ab. --ab- is a prefix of
    // rows 0 and 1 only, so it is ambiguous, and --ab-y is row 1 exactly. opt_index rises 2, 3, 4,
    // 5 and the scan stops at "prog".
    EXPECT_EQ(trace, "a#2@2 a#2@3 ?!0@4 y#1@5 -1@5");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "doro: option `--ab-' is ambiguous\n");
}

// POSIXLY_CORRECT counts as it was at the first call of a scan.
TEST_F(OptionScan, PosixlyCorrectIsReadAtTheFirstCall) {
    opt_messages = 1;
    Arguments args{"-x", "-y", "prog"};
    int long_index = -1;
    testing::internal::CaptureStderr();
    // The first call of this scan runs with POSIXLY_CORRECT unset, which fixes "invalid" for the
    // whole scan.
    EXPECT_EQ(next_option(args.argc(), args.argv(), OPTION_STRING, table, &long_index), '?');
    // Setting the variable between calls of the same scan changes nothing: the second message
    // still says invalid.
    setenv("POSIXLY_CORRECT", "1", 1);
    EXPECT_EQ(next_option(args.argc(), args.argv(), OPTION_STRING, table, &long_index), '?');
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: invalid option -- x\ndoro: invalid option -- y\n");

    // After a reset, the next call starts a new scan, which sees the variable still set and says
    // "illegal"; TearDown unsets it afterwards.
    reset_option_scanner();
    opt_messages = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(next_option(args.argc(), args.argv(), OPTION_STRING, table, &long_index), '?');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "doro: illegal option -- x\n");
}

// The caller may turn messages on part way, as start-up does after --posix,
// and may leave out the row number.
TEST_F(OptionScan, MessagesFollowTheFlagAndLongIndexIsOptional) {
    // opt_messages is not set before the first call, and the expected standard error has no line
    // for -x, so messages are off when this test begins.
    Arguments args{"-x", "--fil", "prog", "-y", "-q"};
    testing::internal::CaptureStderr();
    // A null long_index is accepted. The long match below still works; only the row number goes
    // unreported.
    EXPECT_EQ(next_option(args.argc(), args.argv(), OPTION_STRING, table, nullptr), '?');
    // --fil is a unique prefix of file and takes prog, the next element, as its argument.
    EXPECT_EQ(next_option(args.argc(), args.argv(), OPTION_STRING, table, nullptr), 'f');
    EXPECT_STREQ(opt_arg, "prog");
    opt_messages = 1;
    EXPECT_EQ(next_option(args.argc(), args.argv(), OPTION_STRING, table, nullptr), '?');
    opt_messages = 0;
    // -q, an unknown letter with messages off again, writes nothing.
    EXPECT_EQ(next_option(args.argc(), args.argv(), OPTION_STRING, table, nullptr), '?');
    EXPECT_EQ(next_option(args.argc(), args.argv(), OPTION_STRING, table, nullptr), -1);
    // 6 is argc: every element after "doro" was an option or an argument, so none is left.
    EXPECT_EQ(opt_index, 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "doro: invalid option -- y\n");
}

}  // namespace
}  // namespace doro
