// Tests of the lexer and the grammar: the keyword table, tokens, program
// sources, tree shapes of the precedence cases, statements and their
// checks, built-in calls, and the syntax-error display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "driver/vars.h"
#include "parser/awkgram.h"
#include "parser/lexer.h"
#include "parser/symbol.h"
#include "parser/tree.h"
#include "platform/platform.h"
#include "regex/re.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {
namespace {

class ParserEnv : public ::testing::Environment {
public:
    // Runs once before any test: the values, the built-in variables and the regexp syntax are set
    // up a single time, and every parse in this binary shares them.
    void SetUp() override {
        init_values();
        create_builtin_vars();
        regexp_select_syntax();
    }
};
// Registering from a static initializer adds the environment before the tests run; gtest takes
// ownership of the pointer.
const auto *const parser_env = ::testing::AddGlobalTestEnvironment(new ParserEnv);

// ===========================================================================
// Helpers
// ===========================================================================

// Program sources for one parse.  The texts stay alive for the whole run:
// the lexer may keep pointers into them.
void set_sources(const std::vector<std::pair<int, std::string>> &sources) {
    // texts is a deque because push_back there never moves existing strings, so pointers handed
    // out earlier stay valid; it is never cleared. entries is rebuilt on each call, and srcfiles
    // points into it until the next call.
    static std::deque<std::string> texts;
    static std::vector<SourceEntry> entries;
    entries.clear();
    for (const auto &[kind, text] : sources) {
        texts.push_back(text);
        entries.push_back({kind, texts.back().data()});
    }
    srcfiles = entries.data();
    // This is the index of the last entry: three sources give 2.
    srcfiles_last = static_cast<int>(entries.size()) - 1;
}

struct ParseResult {
    int status;
    int errors;
    std::string err;  // standard error
};

ParseResult parse_sources(const std::vector<std::pair<int, std::string>> &sources) {
    set_sources(sources);
    // error_count is global, so it is zeroed before each parse; only the parse itself runs with
    // standard error captured.
    error_count = 0;
    testing::internal::CaptureStderr();
    int status = parse_program();
    return {status, error_count, testing::internal::GetCapturedStderr()};
}

ParseResult parse(const std::string &program) { return parse_sources({{SOURCE_TEXT, program}}); }

// For death tests: parses without capturing standard error.
int parse_uncaptured(const std::string &program) {
    // Death tests match the child's standard error themselves, so it must not be captured here.
    set_sources({{SOURCE_TEXT, program}});
    return parse_program();
}

// Compact text of a tree: `(type left right)` with the `Node_` prefix
// dropped, "-" for an absent child before a present one; lists as
// `[item ...]`; variables by name; numbers with %g; strings quoted;
// regexp literals as /text/ and dynamic regexps as (regex expr).
std::string shape(const Node *n);

// Cells chain through right, with each item in left. An absent item prints "-", so the two empty
// statements of "; ;" show as "[- -]".
std::string list_shape(const Node *n) {
    std::string s = "[";
    for (const Node *cell = n; cell != nullptr; cell = cell->right) {
        if (cell != n) s += " ";
        s += shape(cell->left);
    }
    return s + "]";
}

std::string shape(const Node *n) {
    if (n == nullptr) return "-";
    std::string name = node_type_name(n->type);
    // "Node_assign_quotient", for example, prints as "assign_quotient".
    if (name.rfind("Node_", 0) == 0) name = name.substr(5);
    char buf[64];
    switch (n->type) {
    case Node_val:
        // Numbers use %g, so 100000 prints in full but a million would print as 1e+06. Strings are
        // cut by str_len, not by a terminator.
        if (n->flags & NUMBER) {
            std::snprintf(buf, sizeof buf, "%g", n->num_value);
            return buf;
        }
        return "\"" + std::string(n->stptr, n->str_len) + "\"";
    case Node_var:
    case Node_var_array:
        return n->var_name;
    case Node_param_list:  // names are gone once the definition is complete
        return "param" + std::to_string(n->param_index);
    case Node_regex:
        // A literal keeps its source text in regex_expr. A dynamic regexp shows the expression it
        // is built from, as in (regex "a+") for match(s, "a+").
        if (n->regex_flags & REGEX_CONST) return "/" + std::string(n->regex_expr->stptr) + "/";
        return "(regex " + shape(n->regex_expr) + ")";
    case Node_expression_list:
    case Node_statement_list:
    case Node_rule_list:
        return list_shape(n);
    case Node_builtin:
        // A builtin node holds only its routine, so the name comes from the keyword row with the
        // same routine. Rows without a routine are passed over, so a null routine never matches
        // one; "(builtin ?)" marks a routine no row carries.
        for (const KeywordRow &row : keyword_table)
            if (row.routine == n->builtin_routine && row.routine != nullptr)
                return std::string("(") + row.name + " " + list_shape(n->left) + ")";
        return "(builtin ?)";
    case Node_func_call:
        // The called name is a string node on the right, and the argument list is on the left.
        return "(call " + std::string(n->right->stptr) + " " + list_shape(n->left) + ")";
    case Node_K_for:
    case Node_K_arrayfor: {
        // The loop header lives in the ForLoop. for (k in a) prints as (for k - a): the variable
        // in init and the array in incr.
        const ForLoop *f = n->right->for_loop;
        return "(" + name + " " + shape(n->left) + " (for " + shape(f->init) + " " + shape(f->cond) + " " +
               shape(f->incr) + "))";
    }
    case Node_line_range:
        return "(line_range " + shape(n->left) + ")";
    default:
        break;
    }
    // Special variables such as NR and NF print by name, like plain variables.
    if (is_special_var_type(n->type)) return n->var_name;
    std::string s = "(" + name;
    // The left child prints whenever either child exists, so an absent left before a present right
    // shows as "-", as in (K_getline - (redirect_input f)). A node with no children prints as
    // (K_return).
    if (n->left != nullptr || n->right != nullptr) s += " " + shape(n->left);
    if (n->right != nullptr) s += " " + shape(n->right);
    return s + ")";
}

// The action of the only BEGIN rule of `program`.
std::string begin_action(const std::string &program) {
    ParseResult r = parse(program);
    // EXPECT rather than ASSERT, since the function returns a value; the shape is still returned,
    // so the caller's comparison also reports.
    EXPECT_EQ(r.errors, 0) << r.err;
    // With one BEGIN rule, begin_rules is that rule_node itself, as the one-rule end_rules check
    // in FilesAndTextsMixInOrder shows, so its right child is the action; several rules would make
    // it a list.
    if (begin_rules == nullptr) return "no BEGIN rule";
    return shape(begin_rules->right);
}

// Tokens of `program` as text: single characters as themselves, named
// tokens by name, constants by value.
std::string tokens(const std::string &program) {
    set_sources({{SOURCE_TEXT, program}});
    // start_program_text readies the lexer on the sources just set, and yylex then returns 0 once
    // they are used up. Every expected token list ends in NL, even for texts without a newline.
    start_program_text();
    std::string out;
    YYSTYPE v;
    for (int t; (t = yylex(&v)) != 0;) {
        if (!out.empty()) out += " ";
        char buf[64];
        switch (t) {
        case TK_NUMBER:
            std::snprintf(buf, sizeof buf, "%g", v.node->num_value);
            out += buf;
            break;
        case TK_STRING:
            out += "\"" + std::string(v.node->stptr, v.node->str_len) + "\"";
            break;
        case TK_NAME:
        case TK_CALL_NAME:
            out += std::string(t == TK_NAME ? "name:" : "call:") + v.name;
            std::free(v.name);  // the token's value belongs to its receiver
            break;
        case TK_NEWLINE:
            out += "NL";
            break;
        case TK_ASSIGN_OP:
            out += std::string("assign:") + node_type_name(v.ntype);
            break;
        case TK_BUILTIN:
        case TK_LENGTH:
            // v.row is an index into keyword_table, so the printed name is that row's.
            out += std::string("builtin:") + keyword_table[v.row].name;
            break;
        case TK_AND:
            out += "&&";
            break;
        case TK_OR:
            out += "||";
            break;
        default:
            // Single-character tokens come back as their own code, below 256.
            if (t < 256)
                out += static_cast<char>(t);
            else  // a keyword: its node type
                out += std::string("kw:") + node_type_name(v.ntype);
        }
    }
    return out;
}

struct ShapeCase {
    const char *name;
    const char *program;
    const char *expected;
};

void check_shapes(const std::vector<ShapeCase> &cases) {
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each program is wrapped in "BEGIN { ... }", so the expected shape is that action alone.
        EXPECT_EQ(begin_action(std::string("BEGIN { ") + c.program + " }"), c.expected);
    }
}

// Writes `text` to a new temporary file; returns its name.
std::string temp_file(const std::string &text) {
    char name[] = "/tmp/parser_test_XXXXXX";
    // mkstemp creates the file and replaces the X's in name in place; the returned string is that
    // name, and each caller unlinks it.
    int fd = mkstemp(name);
    // EXPECT lets a failed create or a short write be reported while the test goes on.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return name;
}

// ===========================================================================
// Keyword table
// ===========================================================================

TEST(KeywordTable, EveryRowIsFoundByItsName) {
    for (int row = 0; row < KEYWORD_COUNT; row++) {
        SCOPED_TRACE(keyword_table[row].name);
        // Comparing with the row number also shows that no name appears in two rows, since a
        // lookup can return only one of them.
        EXPECT_EQ(keyword_lookup(keyword_table[row].name), row);
    }
    // The near misses are an empty word, wrong case, a prefix and an extension, none of which may
    // match.
    for (const char *word : {"", "A", "BEGINX", "Begin", "awk", "lengt", "zzz", "whilex", "_"})
        EXPECT_EQ(keyword_lookup(word), -1) << word;
}

TEST(KeywordTable, BuiltinRowsCarryRoutinesAndArgumentCounts) {
    int builtins = 0;
    for (const KeywordRow &row : keyword_table) {
        bool builtin = row.token == TK_BUILTIN || row.token == TK_LENGTH;
        // Exactly the rows whose token is TK_BUILTIN or TK_LENGTH carry a routine.
        EXPECT_EQ(builtin, row.routine != nullptr) << row.name;
        builtins += builtin;
    }
    EXPECT_EQ(builtins, 25);
    struct {
        const char *name;
        uint16_t counts;
    } expected[] = {{"atan2", 0x04}, {"fflush", 0x03}, {"gensub", 0x18}, {"length", 0x03},
                    {"rand", 0x01}, {"sprintf", 0x00}, {"strftime", 0x07}, {"substr", 0x0c}};
    for (const auto &e : expected)
        EXPECT_EQ(keyword_table[keyword_lookup(e.name)].flags & ARG_COUNTS, e.counts) << e.name;
}

// ===========================================================================
// Tokens
// ===========================================================================

TEST(Lexer, NumbersFollowTheScanRules) {
    struct {
        const char *text, *expected;
    } cases[] = {
        {"1.2.3", "1.2 0.3 NL"},        // a second dot ends the number
        {"1e5e3", "100000 name:e3 NL"},  // a second exponent ends it
        {"1e5.5", "100000 NL"},          // one token: the conversion stops at the dot
        {"1e+2x", "100 name:x NL"},
        {".5+1", "0.5 + 1 NL"},
        {"1e", "1 NL"},
    };
    for (const auto &c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(Lexer, OperatorsAndNames) {
    // "f(x)" gives a call token only when the parenthesis follows the name directly. Newlines
    // after && are skipped, and a backslash-newline joins lines both in code and inside a string.
    struct {
        const char *text, *expected;
    } cases[] = {
        {"x /= 2", "name:x assign:Node_assign_quotient 2 NL"},
        {"(x) /= 2", "( name:x ) / assign:Node_assign 2 NL"},  // `)` clears divide_assign_ok
        {"2**3", "2 ^ 3 NL"},
        {"x **= 2", "name:x assign:Node_assign_exp 2 NL"},
        {"f(x) f (x)", "call:f ( name:x ) name:f ( name:x ) NL"},
        {"length(x) substr", "builtin:length ( name:x ) builtin:substr NL"},
        {"a && \n\n b", "name:a && name:b NL"},
        {"{ x }", "{ name:x NL } NL"},
        {"a = 1 \\\n+ 2", "name:a assign:Node_assign 1 + 2 NL"},
        {"\"a\\tb\" # comment", "\"a\tb\" NL"},
        {"\"a\\\nb\"", "\"ab\" NL"},
        {"x.y & z", "name:x . name:y & name:z NL"},
    };
    for (const auto &c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(Lexer, PosixAndTraditionalDemoteWords) {
    // opt_posix and opt_traditional are global and are put back to 0, since later tests lex with
    // neither set. Under posix, ** is two * tokens and func a plain name; under traditional,
    // gensub, nextfile and systime are ordinary names.
    opt_posix = 1;
    EXPECT_EQ(tokens("2**3"), "2 * * 3 NL");
    EXPECT_EQ(tokens("func"), "name:func NL");
    opt_posix = 0;
    opt_traditional = 1;
    EXPECT_EQ(tokens("gensub(a) nextfile systime"), "call:gensub ( name:a ) name:nextfile name:systime NL");
    opt_traditional = 0;
    EXPECT_EQ(tokens("func nextfile"), "kw:Node_K_function kw:Node_K_nextfile NL");
}

TEST(Lexer, LintWarnsOncePerRunAboutPowerOperators) {
    opt_lint = 1;
    testing::internal::CaptureStderr();
    // Each of ** and **= appears twice, yet each gives its two warnings only once.
    tokens("a ** b ** c; d **= 2; e **= 3");
    std::string err = testing::internal::GetCapturedStderr();
    opt_lint = 0;
    EXPECT_EQ(err,
              "doro: cmd. line:1: warning: ** is not allowed by POSIX\n"
              "doro: cmd. line:1: warning: operator `**' is not supported in old awk\n"
              "doro: cmd. line:1: warning: **= is not allowed by POSIX\n"
              "doro: cmd. line:1: warning: operator `**=' is not supported in old awk\n");
}

TEST(Lexer, RegexpTextKeepsBracketsAndEscapes) {
    // Inside a bracket expression, ] as the first member, or right after ^, is literal, and / does
    // not end the regexp. /=/ where an operand is expected is a regexp, not a divide-assign.
    struct {
        const char *program, *expected;
    } cases[] = {
        {"BEGIN { x = /[]a]/ }", "(assign x /[]a]/)"},
        {"BEGIN { x = /[^]a]/ }", "(assign x /[^]a]/)"},
        {"BEGIN { x = /a\\/b/ }", "(assign x /a\\/b/)"},
        {"BEGIN { x = /[/]/ }", "(assign x /[/]/)"},
        {"BEGIN { x = /[[:alpha:]/]/ }", "(assign x /[[:alpha:]/]/)"},
        {"BEGIN { x = /=/ }", "(assign x /=/)"},
        {"BEGIN { print /=/ }", "(K_print [/=/])"},
    };
    for (const auto &c : cases) EXPECT_EQ(begin_action(c.program), c.expected) << c.program;
}

// ===========================================================================
// Program sources
// ===========================================================================

TEST(Sources, EachCommandLineTextEndsItsOwnLine) {
    // Three one-line texts, none ending in a newline, still become separate rules; NR==1 has no
    // action and gets a print of $0.
    ParseResult r = parse_sources({{SOURCE_TEXT, "BEGIN { n = 0 }"}, {SOURCE_TEXT, "NR==1"}, {SOURCE_TEXT, "{ print }"}});
    EXPECT_EQ(r.errors, 0) << r.err;
    EXPECT_EQ(shape(begin_rules->right), "(assign n 0)");
    EXPECT_EQ(shape(main_rules),
              "[(rule_node (equal NR 1) (K_print [(field_spec 0)])) (rule_node - (K_print [(field_spec 0)]))]");
}

TEST(Sources, FilesAndTextsMixInOrder) {
    std::string first = temp_file("BEGIN { a = 1 }\n");
    std::string last = temp_file("END { c = 3 }");  // no final newline
    // Files and texts are read in the order given, so both BEGIN rules appear in that order in
    // begin_rules.
    ParseResult r = parse_sources({{SOURCE_PATH, first}, {SOURCE_TEXT, "BEGIN { b = 2 }"}, {SOURCE_PATH, last}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, 0) << r.err;
    EXPECT_EQ(shape(begin_rules), "[(rule_node - (assign a 1)) (rule_node - (assign b 2))]");
    EXPECT_EQ(shape(end_rules), "(rule_node - (assign c 3))");
    unlink(first.c_str());
    unlink(last.c_str());
}

TEST(Sources, FileWithoutFinalNewlineRunsIntoTheNextFile) {
    // The first file stops inside "x = 1" and the second starts with "2", giving x = 12: without a
    // final newline, a file's last line joins the next file's first.
    std::string a = temp_file("BEGIN { x = 1");
    std::string b = temp_file("2 }\n");
    ParseResult r = parse_sources({{SOURCE_PATH, a}, {SOURCE_PATH, b}});
    EXPECT_EQ(r.errors, 0) << r.err;
    EXPECT_EQ(shape(begin_rules->right), "(assign x 12)");
    unlink(a.c_str());
    unlink(b.c_str());
}

TEST(Sources, ProgramFileFoundAlongAwkpath) {
    char dir[] = "/tmp/parser_test_dirXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/lib.awk";
    FILE *f = std::fopen(path.c_str(), "w");
    std::fputs("BEGIN { found = 1 }\n", f);
    std::fclose(f);
    // An empty element and a missing directory come first; the search goes on.
    std::string awkpath = std::string("/nonexistent") + search_path_separator + search_path_separator + dir;
    setenv("AWKPATH", awkpath.c_str(), 1);
    int fd = find_program_file("lib.awk");
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    EXPECT_LT(find_program_file("missing.awk"), 0);
    unlink(path.c_str());
    rmdir(dir);
}

TEST(Sources, LongLineSpanningARefillIsShownFromTheCarryArea) {
    // The read size of a large program file; the line below straddles the
    // first refill.
    constexpr long probe_size = 1 << 20;
    std::string probe = temp_file(std::string(probe_size, '\n'));
    int fd = open(probe.c_str(), O_RDONLY);
    struct stat st;
    // The answer for a 1 MiB file must fall between 100 bytes and that size, so the program below
    // needs more than one read.
    long read_size = preferred_read_size(fd, &st);
    close(fd);
    unlink(probe.c_str());
    ASSERT_GT(read_size, 100);
    ASSERT_LT(read_size, probe_size);

    std::string text = "BEGIN {\n";
    while (text.size() < static_cast<size_t>(read_size) - 20) text += "x = 1\n";
    // Six-byte lines fill the text to within about 20 bytes of the first read's end, so this
    // 31-byte line starts in the first read and ends in the second.
    std::string line = "y = 123456789 + 987654321 + ) }";
    text += line + "\n";
    std::string name = temp_file(text);
    ParseResult r = parse_sources({{SOURCE_PATH, name}});
    EXPECT_GT(r.errors, 0);
    // The caret goes under ')', at offset 28 of the line, and both the whole line and the caret
    // line must appear in the message.
    size_t pos = line.find(')');
    std::string caret(pos, ' ');
    EXPECT_NE(r.err.find(": " + line + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": " + caret + "^ parse error\n"), std::string::npos) << r.err;
    unlink(name.c_str());
}

// ===========================================================================
// Tree shapes
// ===========================================================================

TEST(Precedence, ConcatenationComparisonAndArithmetic) {
    // "f (x)" with a blank is the variable f concatenated with x, not a call. A call after a
    // comparison starts a concatenation with it, and the right side of ~ becomes a dynamic regexp.
    check_shapes({
        {"concat before less", "x = a b < c", "(assign x (less (concat a b) c))"},
        {"less before concat", "x = a < b c", "(assign x (less a (concat b c)))"},
        {"plus inside concat", "x = a b + c", "(assign x (concat a (plus b c)))"},
        {"blank minus one", "x = x \" \" -1", "(assign x (concat x (minus \" \" 1)))"},
        {"subtraction", "x = x -1", "(assign x (minus x 1))"},
        {"call ends comparison", "x = a < b f(x)", "(assign x (concat (less a b) (call f [x])))"},
        {"match over less", "x = a ~ b < c", "(assign x (match a (regex (less b c))))"},
        {"less then match", "x = a < b ~ c", "(assign x (match (less a b) (regex c)))"},
        {"regexp plus one", "x = /re/ + 1", "(assign x (concat /re/ (plus 0 1)))"},
        {"name blank paren", "x = f (x)", "(assign x (concat f x))"},
        {"match concat", "x = y ~ /re/ z", "(assign x (match y (regex (concat /re/ z))))"},
        {"in after concat", "x = a b in c", "(assign x (in_array c (concat a b)))"},
        {"grouped in", "x = (a, b) in c", "(assign x (in_array c [a b]))"},
    });
}

TEST(Precedence, UnaryPowerFieldsAndAssignment) {
    // Negating a constant folds at parse time, so - -3 is 3, while a string operand keeps its
    // unary_minus node. In -2 ^ 2 the minus applies after the power.
    check_shapes({
        {"minus power", "x = -2 ^ 2", "(assign x (unary_minus (exp 2 2)))"},
        {"power right", "x = 2 ^ 3 ^ 2", "(assign x (exp 2 (exp 3 2)))"},
        {"not plus", "x = ! a + b", "(assign x (plus (not a) b))"},
        {"field increment", "$i++", "(postincrement (field_spec i))"},
        {"field minus", "x = $NF - 1", "(assign x (minus (field_spec NF) 1))"},
        {"field of negative", "x = $ -1", "(assign x (field_spec -1))"},
        {"conditional right", "x = a ? b : c ? d : e",
         "(assign x (cond_exp a (if_branches b (cond_exp c (if_branches d e)))))"},
        {"assignment right", "x = y = 0", "(assign x (assign y 0))"},
        {"folded minus", "x = -3", "(assign x -3)"},
        {"double minus folded", "x = - -3", "(assign x 3)"},
        {"string minus at run time", "x = -\"3\"", "(assign x (unary_minus \"3\"))"},
        {"divide assign", "x = 10; x /= 2", "[(assign x 10) (assign_quotient x 2)]"},
        {"subscript divide assign", "a[1] /= 2; $1 /= 2",
         "[(assign_quotient (subscript a 1) 2) (assign_quotient (field_spec 1) 2)]"},
        {"two subscripts", "x = a[1, 2]", "(assign x (subscript a [1 2]))"},
    });
}

TEST(Precedence, GetlineForms) {
    // In getline < "a" "b", only "a" names the file and the concatenation takes the getline
    // result. In "a" "b" | getline, the whole concatenation is the command.
    check_shapes({
        {"target", "getline x", "(K_getline x)"},
        {"from file", "getline < f", "(K_getline - (redirect_input f))"},
        {"file then concat", "x = getline < \"a\" \"b\"", "(assign x (concat (K_getline - (redirect_input \"a\")) \"b\"))"},
        {"assigned pipe", "x = \"cmd\" | getline", "(assign x (K_getline - (redirect_pipein \"cmd\")))"},
        {"pipe compared", "x = \"cmd\" | getline > 0", "(assign x (greater (K_getline - (redirect_pipein \"cmd\")) 0))"},
        {"concat command", "\"a\" \"b\" | getline", "(K_getline - (redirect_pipein (concat \"a\" \"b\")))"},
        {"match getline", "x = y ~ \"cmd\" | getline", "(assign x (match y (regex (K_getline - (redirect_pipein \"cmd\")))))"},
        {"target then concat", "x = \"cmd\" | getline z y", "(assign x (concat (K_getline z (redirect_pipein \"cmd\")) y))"},
    });
}

TEST(Precedence, PrintLists) {
    // In print, > and >> redirect, so their target takes a whole concatenation. print ! /x/ tests
    // $0 against the regexp.
    check_shapes({
        {"redirect concat", "print a > b c", "(K_print [a] (redirect_output (concat b c)))"},
        {"parenthesised operand", "print (a)", "(K_print [a])"},
        {"parenthesised list", "print (a, b) >> \"f\"", "(K_print [a b] (redirect_append \"f\"))"},
        {"pipe", "printf \"%s\", a | \"cat\"", "(K_printf [\"%s\" a] (redirect_pipe \"cat\"))"},
        {"not regexp", "print ! /x/", "(K_print [(nomatch (field_spec 0) /x/)])"},
        {"plain print", "print", "(K_print [(field_spec 0)])"},
        {"assignment in list", "print x = 1, y", "(K_print [(assign x 1) y])"},
    });
}

TEST(Precedence, NonAssociativeOperatorsAreParseErrors) {
    // Each program chains non-associative operators or mixes them in a way the grammar refuses,
    // and each must give a parse error with a caret line.
    for (const char *program : {"BEGIN { x = a < b < c }", "BEGIN { x = a == b != c }", "BEGIN { x = a ~ b ~ c }",
                                "BEGIN { x = a < b | getline }", "BEGIN { print a < b }", "BEGIN { x = 1 + /x/ }"}) {
        ParseResult r = parse(program);
        EXPECT_GT(r.errors, 0) << program;
        EXPECT_NE(r.err.find("^ parse error"), std::string::npos) << program << r.err;
    }
}

TEST(Statements, Shapes) {
    // else goes with the nearest if. for (k in a) delete a[k] becomes one delete_loop node only
    // when the loop's array is deleted with the loop variable as its single subscript; other
    // deletes keep the arrayfor loop.
    check_shapes({
        {"dangling else", "if (a) if (b) x; else y", "(K_if a (if_branches (K_if b (if_branches x y))))"},
        {"while", "while (i < 3) i++", "(K_while (less i 3) (postincrement i))"},
        {"do", "do i++; while (i < 3)", "(K_do (less i 3) (postincrement i))"},
        {"for", "for (i = 0; i < 3; i++) s = s i",
         "(K_for (assign s (concat s i)) (for (assign i 0) (less i 3) (postincrement i)))"},
        {"for without condition", "for (;;) break", "(K_for (K_break) (for - - -))"},
        {"for header across lines", "for (i = 0;\n i < 3;\n i++) s = s i",
         "(K_for (assign s (concat s i)) (for (assign i 0) (less i 3) (postincrement i)))"},
        {"for without condition across lines", "for (;\n;\n) break", "(K_for (K_break) (for - - -))"},
        {"delete loop", "for (k in a) delete a[k]", "(K_delete_loop a [k])"},
        {"delete two subscripts", "for (k in a) delete a[k, 1]", "(K_arrayfor (K_delete a [k 1]) (for k - a))"},
        {"delete other array", "for (k in a) delete b[k]", "(K_arrayfor (K_delete b [k]) (for k - a))"},
        {"delete whole array", "delete arr", "(K_delete arr)"},
        {"exit", "exit 3", "(K_exit 3)"},
        {"block", "{ a = 1; b = 2 } c = 3", "[(assign a 1) (assign b 2) (assign c 3)]"},
        {"empty statements", "; ;", "[- -]"},  // a list of two absent statements
    });
}

TEST(Statements, RulesAndRanges) {
    // A range without an action gets print $0; { } becomes a rule node with no children at all.
    ParseResult r = parse("/a/, /b/\nNR > 1 { n++ }\n{ }\nEND { print }\n");
    EXPECT_EQ(r.errors, 0) << r.err;
    EXPECT_EQ(shape(main_rules),
              "[(rule_node (line_range (cond_pair /a/ /b/)) (K_print [(field_spec 0)])) "
              "(rule_node (greater NR 1) (postincrement n)) (rule_node)]");
    EXPECT_EQ(shape(end_rules), "(rule_node - (K_print [(field_spec 0)]))");
}

TEST(Statements, ManyRulesOfSeveralStatements) {
    // Each rule's statements were appended between two rules, and appending
    // a rule walked the whole rule list again: 40,000 rules took 12 s and
    // this program would take many minutes (ctest stops it after 120 s).
    constexpr int rules = 300000;
    // Every one of the 300000 rules must come out with its own two statements in order, and the
    // count must match.
    std::string program;
    for (int i = 0; i < rules; i++) program += "{ s++; t++ }\n";
    ParseResult r = parse(program);
    ASSERT_EQ(r.errors, 0) << r.err;
    int count = 0;
    for (Node *cell = main_rules; cell != nullptr; cell = cell->right) {
        ASSERT_EQ(shape(cell->left), "(rule_node - [(postincrement s) (postincrement t)])");
        count++;
    }
    EXPECT_EQ(count, rules);
}

TEST(Statements, FunctionsAndCalls) {
    ParseResult r = parse("function pf1(a, b) { return a + b }\nfunction pf2() { }\nBEGIN { x = pf1(1, 2) }\n");
    EXPECT_EQ(r.errors, 0) << r.err;
    Node *f = symbol_lookup("pf1");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->type, Node_func);
    EXPECT_EQ(f->left->param_count, 2);
    // Parameters print by position, param0 and param1. The empty body of pf2 still holds a
    // K_return.
    EXPECT_EQ(shape(f->right), "(K_return (plus param0 param1))");
    EXPECT_EQ(shape(symbol_lookup("pf2")->right), "(K_return)");
    EXPECT_EQ(shape(begin_rules->right), "(assign x (call pf1 [1 2]))");
}

TEST(Statements, NextAndNextfileChecks) {
    // "next file" is only a warning in a main rule but an error in BEGIN. Some checks report with
    // the source line and a caret, others as a plain error line.
    struct {
        const char *program, *err;
        int errors;
    } cases[] = {
        {"{ next file }",
         "doro: cmd. line:1: warning: `next file' is obsolete; use `nextfile'\n", 0},
        {"BEGIN { next file }", "doro: cmd. line:1: error: `next file' used in BEGIN or END action\n", 1},
        {"{ next x }", "doro: cmd. line:1: error: illegal expression after `next'\n", 1},
        {"END { nextfile }", "doro: cmd. line:1: error: `nextfile' used in BEGIN or END action\n", 1},
        {"BEGIN { next }",
         "doro: cmd. line:1: BEGIN { next }\n"
         "doro: cmd. line:1:              ^ `next' used in BEGIN or END action\n", 1},
        {"{ return }",
         "doro: cmd. line:1: { return }\n"
         "doro: cmd. line:1:   ^ `return' used outside function context\n", 1},
    };
    for (const auto &c : cases) {
        ParseResult r = parse(c.program);
        EXPECT_EQ(r.errors, c.errors) << c.program;
        EXPECT_EQ(r.err, c.err) << c.program;
    }
}

TEST(Statements, LintWarnings) {
    opt_lint = 1;
    // Lint warnings go to standard error in statement order and add nothing to error_count.
    ParseResult r = parse("BEGIN { x + 1; print; print; getline; n = length }");
    opt_lint = 0;
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.err,
              "doro: cmd. line:1: warning: statement may have no effect\n"
              "doro: cmd. line:1: warning: plain `print' in BEGIN or END rule should probably be `print \"\"'\n"
              "doro: cmd. line:1: warning: non-redirected getline undefined inside BEGIN or END action\n"
              "doro: cmd. line:1: warning: call of `length' without parentheses is not portable\n");
}

TEST(Statements, BeginWithoutActionIsCounted) {
    ParseResult r = parse("BEGIN\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.err, "doro: cmd. line:2: warning: BEGIN blocks must have an action part\n");
}

// ===========================================================================
// Built-in calls
// ===========================================================================

TEST(BuiltinCall, ArgumentRewriting) {
    // Missing arguments are filled in at parse time: length and sub get $0, split gets FS, and a
    // string pattern becomes a dynamic regexp.
    check_shapes({
        {"length alone", "n = length", "(assign n (length [(field_spec 0)]))"},
        {"length empty", "n = length()", "(assign n (length [(field_spec 0)]))"},
        {"length of x", "n = length(x)", "(assign n (length [x]))"},
        {"match", "n = match(s, \"a+\")", "(assign n (match [s (regex \"a+\")]))"},
        {"sub two", "sub(/a/, \"b\")", "(sub [/a/ \"b\" (field_spec 0)])"},
        {"gsub three", "gsub(\"a\", \"b\", t)", "(gsub [(regex \"a\") \"b\" t])"},
        {"gensub three", "x = gensub(/a/, \"b\", \"g\")", "(assign x (gensub [/a/ \"b\" \"g\" (field_spec 0)]))"},
        {"split two", "n = split(s, arr)", "(assign n (split [s arr (regex FS)]))"},
        {"split three", "n = split(s, arr, \":\")", "(assign n (split [s arr (regex \":\")]))"},
    });
    ASSERT_EQ(parse("BEGIN { n = split(s, arr) }").errors, 0);
    // begin_rules->right is the assign node, whose right is the split call. The call's left is the
    // argument list, and two steps along right reach the third cell, whose left is the added
    // regexp.
    Node *third = begin_rules->right->right->left->right->right->left;
    EXPECT_EQ(third->regex_flags, REGEX_FS_DEFAULT);
    // The added regexp refers to FS_node itself and carries REGEX_FS_DEFAULT.
    EXPECT_EQ(third->regex_expr, FS_node);
}

TEST(BuiltinCall, SubstituteTargetChecks) {
    // A call result is not a changeable target, so it is an error with a caret. A string constant
    // is accepted with no message at all.
    ParseResult r = parse("BEGIN { sub(/a/, \"b\", f(x)) }");
    EXPECT_EQ(r.errors, 1);
    EXPECT_NE(r.err.find("^ sub third parameter is not a changeable object\n"), std::string::npos) << r.err;
    r = parse("BEGIN { sub(/a/, \"b\", \"c\") }");
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.err, "");
}

TEST(BuiltinCallDeathTest, ArgumentCountsAreFatal) {
    // Wrong argument counts end the process with status 2 during the parse. The patterns escape
    // the parentheses, and atan2's message has a space before its newline.
    EXPECT_EXIT(parse_uncaptured("BEGIN { x = substr(s, 1, 2, 3) }"), testing::ExitedWithCode(2),
                "fatal: substr\\(\\) cannot have 4 arguments");
    EXPECT_EXIT(parse_uncaptured("BEGIN { x = gensub(a, b, c, d, e) }"), testing::ExitedWithCode(2),
                "fatal: gensub\\(\\) cannot have 5 arguments");
    EXPECT_EXIT(parse_uncaptured("BEGIN { x = atan2(1) }"), testing::ExitedWithCode(2), "fatal: atan2\\(\\) cannot have 1 argument \n");
}

// ===========================================================================
// Syntax errors
// ===========================================================================

TEST(SyntaxError, CaretUnderTheToken) {
    struct {
        const char *program, *err;
    } cases[] = {
        {"BEGIN { x = 1 +\n}",
         "doro: cmd. line:2: BEGIN { x = 1 +\n"
         "doro: cmd. line:2:                ^ unexpected newline\n"},
        {"BEGIN {\n\tx = ) }",
         "doro: cmd. line:2: \tx = ) }\n"
         "doro: cmd. line:2: \t    ^ parse error\n"},
        {"function length() { }",
         "doro: cmd. line:1: function length() { }\n"
         "doro: cmd. line:1:          ^ length() is a built-in function, it cannot be redefined\n"},
        {"BEGIN { x = /abc\n}",
         "doro: cmd. line:1: BEGIN { x = /abc\n"
         "doro: cmd. line:1:             ^ unterminated regexp\n"
         "doro: cmd. line:2: BEGIN { x = /abc\n"
         "doro: cmd. line:2:                 ^ unexpected newline\n"},
        {"BEGIN { if (x\n",
         "doro: cmd. line:2: BEGIN { if (x\n"
         "doro: cmd. line:2:              ^ unexpected newline\n"},
        {"BEGIN { x = (1",
         "doro: cmd. line:2: BEGIN { x = (1\n"
         "doro: cmd. line:2:               ^ unexpected newline\n"},
    };
    for (const auto &c : cases) {
        ParseResult r = parse(c.program);
        EXPECT_GT(r.errors, 0) << c.program;
        EXPECT_EQ(r.err, c.err) << c.program;
    }
}

TEST(SyntaxError, EndOfFileIsShownWhenTheTextIsUsedUp) {
    ParseResult r = parse("BEGIN {\n");
    // Running out of text inside a block gives status 1 and shows "(END OF FILE)" where a source
    // line would go.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "doro: cmd. line:2: (END OF FILE)\ndoro: cmd. line:2: parse error\n");
}

TEST(SyntaxError, FileEndingInAnOperatorIsNotReread) {
    std::string name = temp_file("BEGIN { x = 1 +");
    ParseResult r = parse_sources({{SOURCE_PATH, name}});
    EXPECT_GT(r.errors, 0);
    std::string head = "doro: " + name + ":1: ";
    // The shown line stops before the final "+", and the caret sits 14 columns in, just past
    // "BEGIN { x = 1 ".
    EXPECT_EQ(r.err, head + "BEGIN { x = 1 \n" + head + "              ^ parse error\n");
    unlink(name.c_str());
}

TEST(SyntaxError, InvalidSubscriptAfterErrorIsFatal) {
    // The parse error is printed first, and the subscript then ends the run with status 2; ".*"
    // lets other output lie between.
    EXPECT_EXIT(parse_uncaptured("BEGIN { x = a[=] }"), testing::ExitedWithCode(2), "parse error\n.*fatal: invalid subscript expression");
}

TEST(SyntaxError, LexicalErrorsEndTheRun) {
    // Lexical errors end the process with status 1, not 2, and the $ requires each message to be
    // the last output.
    EXPECT_EXIT(parse_uncaptured("BEGIN { x = \"abc\n}"), testing::ExitedWithCode(1), "\\^ unterminated string\n$");
    EXPECT_EXIT(parse_uncaptured("BEGIN { x = 1 \\ \n}"), testing::ExitedWithCode(1), "\\^ backslash not last character on line\n$");
    EXPECT_EXIT(parse_uncaptured("BEGIN { x = 1 @ 2 }"), testing::ExitedWithCode(1), "\\^ Invalid char '@' in expression\n\n$");
}

TEST(SyntaxError, ParserStackOverflow) {
    // 10000 nested parentheses overflow the parser stack and give status 2, while 2000 still parse
    // with status 0.
    std::string deep = "BEGIN { x = " + std::string(10000, '(') + "1" + std::string(10000, ')') + " }";
    ParseResult r = parse(deep);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("^ parser stack overflow\n"), std::string::npos);
    std::string fine = "BEGIN { x = " + std::string(2000, '(') + "1" + std::string(2000, ')') + " }";
    EXPECT_EQ(parse(fine).status, 0);
}

}  // namespace
}  // namespace doro
