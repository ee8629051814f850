// Tests of parser/symbol: entries and their order, variables, ENVIRON,
// parameters and function definitions, function-use lint, call checks.
#include "parser/symbol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/main.h"
#include "interp/arrays.h"
#include "runtime/state.h"
#include "values/array.h"

namespace doro {
namespace {

class SymbolEnv : public ::testing::Environment {
public:
    // With environ_loader set, ENVIRON is not made at start but filled the first time a program
    // names it.
    void SetUp() override {
        init_values();
        environ_loader = load_ENVIRON;
    }
};
const auto *const symbol_env = ::testing::AddGlobalTestEnvironment(new SymbolEnv);

// The table keeps the name pointer it is given, so each name passed to it is a fresh heap copy.
char *dup(const char *s) { return strdup(s); }

// The texts of the messages of one kind ("warning: ", "error: ") in captured
// standard error, without the message head (program name, position).
std::vector<std::string> message_texts(const std::string &err, const std::string &kind = "warning: ") {
    // Each line of the captured text is cut after the kind; a line without it is kept with an
    // "unexpected: " prefix so the comparison fails visibly; text after the last newline is
    // ignored.
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = err.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = err.substr(start, nl - start);
        size_t at = line.find(kind);
        out.push_back(at == std::string::npos ? "unexpected: " + line : line.substr(at + kind.size()));
    }
    return out;
}

// The header `function name(params...)` as the grammar builds it.
Node *function_head(const char *name, std::vector<const char *> params) {
    // next_param_index is reset so parameters number from 0; make_param_node puts each parameter
    // into the table, and they are chained through right in order.
    next_param_index = 0;
    Node *chain = nullptr, **tail = &chain;
    for (const char *p : params) {
        *tail = make_param_node(dup(p));
        tail = &(*tail)->right;
    }
    // The function's own node is made last, after the parameters, and flagged FUNC, with the
    // parameter chain hanging from its right.
    Node *head = make_param_node(dup(name));
    head->flags |= FUNC;
    head->right = chain;
    return head;
}

// A single return node serves as the smallest function body.
Node *body() { return newnode(Node_K_return); }

// ===========================================================================
// Entries
// ===========================================================================

TEST(SymbolTable, NewerEntryHidesOlderUntilRemoved) {
    Node *older = newnode(Node_var);
    Node *newer = newnode(Node_var);
    EXPECT_EQ(symbol_lookup("sym_x"), nullptr);
    char *name1 = dup("sym_x");
    // Installing returns the node and makes the given text its var_name.
    EXPECT_EQ(symbol_install(name1, older), older);
    EXPECT_EQ(older->var_name, name1) << "var_name is the table's text";
    symbol_install(dup("sym_x"), newer);
    EXPECT_EQ(symbol_lookup("sym_x"), newer);
    // With a length of 5, "sym_xy" is read as "sym_x" and finds the newer entry.
    EXPECT_EQ(symbol_lookup("sym_xy", 5), newer) << "the length-taking lookup reads only that many bytes";
    EXPECT_EQ(symbol_lookup("sym_"), nullptr);
    EXPECT_EQ(symbol_lookup(""), nullptr);

    // symbol_remove takes a parameter node as key and drops the newest entry with its name, so the
    // first removal uncovers the older entry and the second leaves none.
    Node *key = newnode(Node_param_list);
    key->param_name = dup("sym_x");
    symbol_remove(key, true);
    EXPECT_EQ(symbol_lookup("sym_x"), older);
    symbol_remove(key, true);
    EXPECT_EQ(symbol_lookup("sym_x"), nullptr);
    symbol_remove(key, true);  // not found: ignored
    // The key's name is the test's own copy and is freed here.
    std::free(key->param_name);

    // Names in one bucket stay apart.
    const char *same_bucket[] = {"sym_a", nullptr};
    std::string other;
    // Tries "s0", "s1" and so on until one hashes into the same bucket as "sym_a"; the loop ends
    // only when such a name is found.
    for (int i = 0; other.empty(); i++) {
        std::string cand = "s" + std::to_string(i);
        if (hash_string(cand.data(), cand.size(), SYMBOL_TABLE_SIZE) ==
            hash_string(same_bucket[0], 5, SYMBOL_TABLE_SIZE))
            other = cand;
    }
    Node *n1 = newnode(Node_var), *n2 = newnode(Node_var);
    symbol_install(dup("sym_a"), n1);
    symbol_install(dup(other.c_str()), n2);
    EXPECT_EQ(symbol_lookup("sym_a"), n1);
    EXPECT_EQ(symbol_lookup(other.c_str()), n2);
}

TEST(VariableNode, CreatesOnceAsTheFirstUseSays) {
    // The first use creates the variable with the kind it asks for; a scalar starts with
    // null_value.
    Node *v = variable_node(dup("vn_scalar"), true, Node_var);
    EXPECT_EQ(v->type, Node_var);
    EXPECT_EQ(v->value, null_value);
    // A later use asking for another kind gets the existing node unchanged.
    EXPECT_EQ(variable_node(dup("vn_scalar"), true, Node_var_array), v) << "found whatever the kind asked";

    Node *a = variable_node(dup("vn_array"), true, Node_var_array);
    EXPECT_EQ(a->type, Node_var_array);
    EXPECT_EQ(a->buckets, nullptr) << "a new array is empty";
    // Asking whether an element exists must not allocate buckets for an empty array.
    EXPECT_EQ(array_contains(a, make_str_node("x", 1, 0)), 0);
    EXPECT_EQ(a->buckets, nullptr);
    EXPECT_EQ(symbol_lookup("vn_array"), a);
}

TEST(VariableNode, EnvironIsFilledWhenFirstMet) {
    setenv("DORO_SYMBOL_TEST", "42", 1);
    // ENVIRON does not exist until a program uses that exact name.
    EXPECT_EQ(symbol_lookup("ENVIRON"), nullptr) << "nobody read the environment yet";
    variable_node(dup("ENVIRONMENT"), true, Node_var);
    EXPECT_EQ(symbol_lookup("ENVIRON"), nullptr) << "only the exact name";
    Node *env = variable_node(dup("ENVIRON"), true, Node_var_array);
    ASSERT_EQ(env, symbol_lookup("ENVIRON"));
    // 16 is the length of "DORO_SYMBOL_TEST".
    Node *idx = temp_string("DORO_SYMBOL_TEST", 16);
    Node **slot = array_lookup(env, idx);
    ASSERT_TRUE((*slot)->flags & STR);
    EXPECT_EQ(std::string((*slot)->stptr, (*slot)->str_len), "42");
    // A variable set after the first fill must not appear, since the environment is read only
    // once.
    size_t count = env->table_size;
    setenv("DORO_SYMBOL_TEST_2", "x", 1);
    EXPECT_EQ(variable_node(dup("ENVIRON"), true, Node_var_array), env);
    EXPECT_EQ(env->table_size, count) << "filled only once";
}

// ===========================================================================
// Parameters and definitions
// ===========================================================================

TEST(FunctionDefinition, ParametersHideGlobalsOnlyInsideTheBody) {
    // make_param_node enters each parameter into the table, hiding the global fd_x while the body
    // is parsed; indices follow parameter order from 0.
    Node *global_x = variable_node(dup("fd_x"), true, Node_var);
    Node *head = function_head("fd_f", {"fd_x", "fd_y"});
    EXPECT_EQ(head->param_count, 2);
    Node *px = symbol_lookup("fd_x");
    ASSERT_EQ(px->type, Node_param_list);
    EXPECT_EQ(px->param_index, 0);
    EXPECT_EQ(symbol_lookup("fd_y")->param_index, 1);
    EXPECT_EQ(symbol_lookup("fd_f"), head) << "the function's own name, inside its body";
    // Distinct parameter names are not a problem.
    EXPECT_FALSE(dup_parms(head));

    Node *b = body();
    // Installing removes the parameter entries, so the global fd_x is found again, and puts a
    // Node_func in the function's entry with the head on the left and the body on the right.
    install_function(head, b);
    EXPECT_EQ(symbol_lookup("fd_x"), global_x);
    EXPECT_EQ(symbol_lookup("fd_y"), nullptr);
    Node *f = symbol_lookup("fd_f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, Node_func);
    EXPECT_EQ(f->left, head);
    EXPECT_EQ(f->right, b);
    EXPECT_STREQ(head->param_name, "fd_f");
    EXPECT_EQ(head->right, px) << "the parameters stay in the definition";
    EXPECT_EQ(px->param_index, 0);
}

TEST(DupParms, ReportsEachDuplicatePair) {
    struct Case {
        const char *name;
        std::vector<const char *> params;
        bool result;
        std::vector<std::string> errors;
    } cases[] = {
        {"no parameters", {}, false, {}},
        {"distinct", {"dp_a", "dp_b"}, false, {}},
        {"third repeats first", {"dp_a", "dp_b", "dp_a"}, true,
         {"function `dp_f': parameter #3, `dp_a', duplicates parameter #1"}},
        {"three alike", {"dp_a", "dp_a", "dp_a"}, true,
         {"function `dp_f': parameter #2, `dp_a', duplicates parameter #1",
          "function `dp_f': parameter #3, `dp_a', duplicates parameter #1",
          "function `dp_f': parameter #3, `dp_a', duplicates parameter #2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Node *head = function_head("dp_f", c.params);
        // One message is given for each equal pair, by later then earlier parameter, numbered from
        // 1; three alike give three messages.
        testing::internal::CaptureStderr();
        EXPECT_EQ(dup_parms(head), c.result);
        EXPECT_EQ(message_texts(testing::internal::GetCapturedStderr(), "error: "), c.errors);
        install_function(head, body());
        // Every parameter entry is gone; only the function remains.
        EXPECT_EQ(symbol_lookup("dp_a"), nullptr);
        EXPECT_EQ(symbol_lookup("dp_b"), nullptr);
        Node *key = newnode(Node_param_list);
        key->param_name = dup("dp_f");
        // The function entry is removed so the next row may define dp_f again without the fatal
        // "previously defined".
        symbol_remove(key, true);  // make room for the next row
        std::free(key->param_name);
    }
}

TEST(DupParms, DamagedDefinitionIsAProblemWithoutMessages) {
    // A chain of one parameter while next_param_index says 2 gives a head whose count disagrees
    // with its chain.
    next_param_index = 0;
    Node *p = make_param_node(dup("dd_a"));
    next_param_index = 2;  // a second parameter was lost to a syntax error
    Node *head = make_param_node(dup("dd_f"));
    head->right = p;
    testing::internal::CaptureStderr();
    // A count mismatch is reported as a problem, and so is a parameter with no name, both without
    // any message.
    EXPECT_TRUE(dup_parms(head));
    p->param_name = nullptr;
    head->param_count = 1;
    EXPECT_TRUE(dup_parms(head));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FunctionDefinitionDeathTest, FatalMessages) {
    // Each definition runs in a child process, which must exit with status 2 and whose standard
    // error must match the message: a parameter named like the function, a name already used by a
    // variable, and a second definition.
    EXPECT_EXIT(install_function(function_head("dt_f", {"dt_a", "dt_f"}), body()), testing::ExitedWithCode(2),
                "fatal: function `dt_f': can't use function name as parameter name\n");
    variable_node(dup("dt_g"), true, Node_var);
    EXPECT_EXIT(install_function(function_head("dt_g", {"dt_a"}), body()), testing::ExitedWithCode(2),
                "fatal: function name `dt_g' previously defined\n");
    install_function(function_head("dt_h", {}), body());
    EXPECT_EXIT(install_function(function_head("dt_h", {}), body()), testing::ExitedWithCode(2),
                "fatal: function name `dt_h' previously defined\n");
}

// ===========================================================================
// Function uses and call checks
// ===========================================================================

TEST(CheckFunctionUses, LintWarnsAboutUnbalancedUses) {
    // Expected order: buckets up, newest first within a bucket.
    auto bucket = [](const char *n) { return hash_string(n, std::strlen(n), FUNC_USE_TABLE_SIZE); };
    ASSERT_LT(bucket("fu_g"), bucket("fu_h"));
    // Clearing the counts first means only the uses below are checked.
    check_function_uses();  // forget the definitions made by other tests
    // The second argument marks a definition (0) or a call (1); fu_ok has both, so it draws no
    // warning.
    func_use("fu_h", 0);
    func_use("fu_g", 1);
    func_use("fu_g", 1);
    func_use("fu_ok", 0);
    func_use("fu_ok", 1);
    opt_lint = 1;
    testing::internal::CaptureStderr();
    check_function_uses();
    // The first check clears the counts, so the second check adds nothing.
    check_function_uses();  // the counts are gone
    std::vector<std::string> got = message_texts(testing::internal::GetCapturedStderr());
    opt_lint = 0;
    EXPECT_EQ(got, (std::vector<std::string>{"function `fu_g' called but never defined",
                                             "function `fu_h' defined but never called"}));

    // A call with no definition gives no message when lint is off.
    func_use("fu_g", 1);
    testing::internal::CaptureStderr();
    check_function_uses();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "silent without lint";
}

TEST(CheckCallArgs, RegexpLiteralArgumentsWarnAlways) {
    Node *args = nullptr, **tail = &args;
    // Argument cells of the kinds variable, regexp, value and regexp; only the regexp kinds are
    // reported, by 1-based position, and an empty list gives nothing.
    for (uint32_t type : {Node_var, Node_regex, Node_val, Node_regex}) {
        Node *cell = newnode(Node_expression_list);
        cell->left = newnode(type);
        *tail = cell;
        tail = &cell->right;
    }
    testing::internal::CaptureStderr();
    check_call_args(args);
    check_call_args(nullptr);
    EXPECT_EQ(message_texts(testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"regexp constant for parameter #2 yields boolean value",
                                        "regexp constant for parameter #4 yields boolean value"}));
}

}  // namespace
}  // namespace doro
