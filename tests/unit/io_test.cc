// Unit tests of redirections and output: print to files and commands, `>`
// and `>>` sharing an entry, close statuses, fflush forms, running out of
// descriptors, write failures, /dev/stdout on a redirected standard output,
// and the closing step at exit.  Statements are built as the parser builds
// them, from constant values, and run in a fresh temporary directory.
#include "io/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/builtin.h"
#include "driver/vars.h"
#include "interp/eval.h"
#include "io/getline.h"
#include "records/descriptor.h"
#include "records/field.h"
#include "records/record.h"
#include "runtime/msg.h"
#include "runtime/state.h"

namespace doro {
// ===========================================================================
// Building statements
// ===========================================================================

namespace {

Node *str(const char *text) {
    // The node is a string constant with PERM added to the flags make_str_node sets. num gives
    // numbers PERM directly.
    Node *n = make_str_node(text, std::strlen(text), 0);
    n->flags |= PERM;
    return n;
}

Node *num(double x) { return make_number_node(x, PERM | NUM | NUMBER); }

// Building from the back and putting each cell in front keeps the items in their given order.
Node *list(const std::vector<Node *> &items) {
    Node *head = nullptr;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Node *cell = newnode(Node_expression_list);
        cell->left = *it;
        cell->right = head;
        head = cell;
    }
    return head;
}

// A print or printf statement; `kind` 0 means no redirection.
Node *statement(uint32_t type, const std::vector<Node *> &items, uint32_t kind = 0, const char *target = nullptr) {
    Node *s = newnode(type);
    s->left = list(items);
    // A kind other than 0 needs a target. The target string goes under the redirection node's
    // left, where statements built by the parser also hold it.
    if (kind != 0) {
        s->right = newnode(kind);
        s->right->left = str(target);
    }
    return s;
}

void print_to(const char *target, uint32_t kind, const std::vector<Node *> &items) {
    do_print(statement(Node_K_print, items, kind, target));
}

double call(Node *(*routine)(Node *), const std::vector<Node *> &args) {
    // An empty argument vector passes a null list, which stands for a call with no arguments, such
    // as fflush(). The result is read as a number and then released with free_temp.
    Node *r = routine(args.empty() ? nullptr : list(args));
    double x = to_number(r);
    free_temp(r);
    return x;
}

std::string contents(const char *path) {
    // The file is read whole, in binary. A file with nothing written yet, or one that is missing,
    // reads as empty. FflushForms uses this to show that output is still buffered.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int entries() {
    int n = 0;
    // This counts the open redirections by walking the list from its head.
    for (Redirection *rp = redirections; rp != nullptr; rp = rp->next) n++;
    return n;
}

// This gives ERRNO's current value as text, with its exact length.
std::string errno_text() { return std::string(ERRNO_node->value->stptr, ERRNO_node->value->str_len); }

// ===========================================================================
// Environment
// ===========================================================================

class IoEnvironment : public testing::Environment {
public:
    void SetUp() override {
        init_values();
        // create_builtin_vars runs before any test reads ERRNO_node or sets ERRNO. init_fields
        // runs after it.
        create_builtin_vars();
        init_fields();
        // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array and
        // not a string literal.
        char dir[] = "/tmp/io_test.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        // The tests change into the new directory, so relative targets such as "f", and the files
        // that shell commands write, land inside it.
        ASSERT_EQ(chdir(dir), 0);
        work_dir = dir;
    }
    void TearDown() override {
        // The process first leaves the directory. It is removed only if that step worked.
        if (chdir("/") == 0) std::filesystem::remove_all(work_dir);
    }

private:
    std::string work_dir;
};
[[maybe_unused]] const testing::Environment *const io_env = testing::AddGlobalTestEnvironment(new IoEnvironment);

// Every test starts with no redirection open and default modes.
class Io : public testing::Test {
protected:
    void TearDown() override {
        while (redirections != nullptr) close_redirection(redirections, false);
        opt_lint = 0;
        opt_traditional = 0;
        current_OFS = " ";
        current_OFS_len = 1;
        current_ORS = "\n";
        current_ORS_len = 1;
        // OFMT is pointed back at the CONVFMT entry, which undoes the per-row formats set in
        // PrintJoinsWithOfsEndsWithOrsAndUsesOfmtForNumbers.
        OFMT_index = CONVFMT_index;
        OFMT_text = CONVFMT_text;
    }
};
using IoDeathTest = Io;

// ===========================================================================
// Files
// ===========================================================================

TEST_F(Io, OutputFileIsTruncatedOncePerOpenAndSharedByAppend) {
    // Old contents are written first, so the test can show that the first `>` open truncates the
    // file.
    std::FILE *old = std::fopen("f", "w");
    std::fputs("old contents\n", old);
    std::fclose(old);

    // Two `>` prints and one `>>` print all go to a single entry, and the file is truncated only
    // when that entry is opened.
    print_to("f", Node_redirect_output, {str("a")});
    print_to("f", Node_redirect_output, {str("b")});
    print_to("f", Node_redirect_append, {str("c")});
    EXPECT_EQ(entries(), 1);
    // A successful close returns 0 and takes the entry off the list.
    EXPECT_EQ(call(do_close, {str("f")}), 0);
    EXPECT_EQ(contents("f"), "a\nb\nc\n");
    EXPECT_EQ(entries(), 0);

    // After a close, `>>` opens without truncating. A later `>` on the same name reuses that entry
    // rather than truncating again.
    print_to("f", Node_redirect_append, {str("d")});  // `>>' after close appends
    print_to("f", Node_redirect_output, {str("e")});  // and `>' shares its entry
    EXPECT_EQ(call(do_close, {str("f")}), 0);
    EXPECT_EQ(contents("f"), "a\nb\nc\nd\ne\n");

    // Only a fresh `>` open on a closed name truncates the file.
    print_to("f", Node_redirect_output, {str("new")});  // a new `>' open truncates
    EXPECT_EQ(call(do_close, {str("f")}), 0);
    EXPECT_EQ(contents("f"), "new\n");
}

TEST_F(Io, PrintJoinsWithOfsEndsWithOrsAndUsesOfmtForNumbers) {
    struct Row {
        const char *name;
        const char *ofs, *ors, *ofmt;
        std::vector<Node *> items;
        const char *expected;
    };
    Row rows[] = {
        {"defaults", " ", "\n", "%.6g", {str("a"), num(3.14159265), num(42)}, "a 3.14159 42\n"},
        {"OFMT for non-integral numbers", " ", "\n", "%.2f", {num(3.14159265), num(42), num(-0.5)},
         "3.14 42 -0.50\n"},
        {"strings are never reformatted", " ", "\n", "%.2f", {str("3.14159265")}, "3.14159265\n"},
        {"empty OFS and ORS", "", "", "%.6g", {str("a"), str("b")}, "ab"},
        {"long separators", "<->", "|\n", "%.6g", {str("a"), str(""), str("b")}, "a<-><->b|\n"},
        {"more values than the frame holds", ",", "\n", "%.6g",
         {num(1), num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9), num(10), str("x")},
         "1,2,3,4,5,6,7,8,9,10,x\n"},
    };
    // Each row sets OFS, ORS and a new OFMT, writes "out" with `>` and closes it. Every row
    // therefore starts from a truncated file.
    for (Row &row : rows) {
        SCOPED_TRACE(row.name);
        current_OFS = row.ofs;
        current_OFS_len = std::strlen(row.ofs);
        current_ORS = row.ors;
        current_ORS_len = std::strlen(row.ors);
        // OFMT applies only to numbers that are not integral. Under "%.2f", 42 still prints as
        // "42", while -0.5 prints as "-0.50".
        OFMT_index = fmt_index(make_str_node(row.ofmt, std::strlen(row.ofmt), 0));
        OFMT_text = fmt_list_entry(OFMT_index)->stptr;
        print_to("out", Node_redirect_output, row.items);
        EXPECT_EQ(call(do_close, {str("out")}), 0);
        EXPECT_EQ(contents("out"), row.expected);
    }
}

TEST_F(Io, PrintfWritesTheFormattedText) {
    // printf takes its format from the first item, and adds neither OFS nor ORS.
    do_printf(statement(Node_K_printf, {str("%s=%5.2f|%d\n"), str("pi"), num(3.14159), num(7)},
                        Node_redirect_output, "pf"));
    // A `>>` printf on the entry opened by `>` continues the same stream, and adds no newline of
    // its own.
    do_printf(statement(Node_K_printf, {str("no newline")}, Node_redirect_append, "pf"));
    EXPECT_EQ(call(do_close, {str("pf")}), 0);
    EXPECT_EQ(contents("pf"), "pi= 3.14|7\nno newline");
}

// With only 32 descriptors, all 100 files must stay entries at once, and each must still end with
// all three lines. The engine therefore has to give descriptors back and reopen files without
// truncating them again.
TEST_F(Io, MoreFilesThanDescriptorsLoseNoOutput) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, so the saved limit can be put back at the end.
    low.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    constexpr int files = 100;
    constexpr int rounds = 3;
    std::vector<std::string> names;
    for (int i = 0; i < files; i++) names.push_back("many" + std::to_string(i));
    for (int r = 0; r < rounds; r++)
        for (int i = 0; i < files; i++)
            print_to(names[i].c_str(), Node_redirect_output, {str("line"), num(r)});
    // A command still starts: it takes descriptors from the output files too.
    print_to("cat > piped", Node_redirect_pipe, {str("through the pipe")});
    // The count is 101: one entry per file plus the pipe, none of them dropped.
    EXPECT_EQ(entries(), files + 1);
    // All entries are closed in one call. A result of 0 means none of the closes failed.
    EXPECT_EQ(close_all_at_exit(), 0);
    // The descriptor limit is restored before the files are read back, since reading needs
    // descriptors of its own.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(contents(name.c_str()), "line 0\nline 1\nline 2\n");
    }
    EXPECT_EQ(contents("piped"), "through the pipe\n");
}

// ===========================================================================
// Commands
// ===========================================================================

TEST_F(Io, OutputPipeGetsEveryLineAndCloseGivesTheCommandsStatus) {
    // Both prints share one entry. sort writes "sorted" only once its input closes, so the file is
    // read after do_close.
    print_to("sort > sorted", Node_redirect_pipe, {str("b")});
    print_to("sort > sorted", Node_redirect_pipe, {str("a")});
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(call(do_close, {str("sort > sorted")}), 0);
    EXPECT_EQ(contents("sorted"), "a\nb\n");

    print_to("cat > /dev/null; exit 3", Node_redirect_pipe, {str("x")});
    // close returns the raw wait status, so exit 3 comes back as 3 << 8 = 768.
    EXPECT_EQ(call(do_close, {str("cat > /dev/null; exit 3")}), 3 << 8);  // the wait status
}

TEST_F(Io, FilesAreFlushedBeforeACommandStarts) {
    print_to("shared", Node_redirect_append, {str("first")});
    // (the command reads its input: writing to one that has ended would
    // raise SIGPIPE)
    print_to("cat > /dev/null; echo second >> shared", Node_redirect_pipe, {str("")});
    // "shared" must read first, second, third. If "first" were still buffered when the command
    // started, "second" would land before it.
    EXPECT_EQ(call(do_close, {str("cat > /dev/null; echo second >> shared")}), 0);
    print_to("shared", Node_redirect_append, {str("third")});
    EXPECT_EQ(call(do_close, {str("shared")}), 0);
    EXPECT_EQ(contents("shared"), "first\nsecond\nthird\n");
}

// ===========================================================================
// Input entries
// ===========================================================================

// `getline var < target` or `target | getline var`: the result and the text.
std::pair<double, std::string> getline_from(uint32_t kind, const char *target) {
    // Each call makes a fresh variable holding null_value, so a read that stores nothing leaves it
    // empty.
    Node *var = newnode(Node_var);
    var->value = null_value;
    Node *g = newnode(Node_K_getline);
    g->left = var;
    g->right = newnode(kind);
    g->right->left = str(target);
    // rs_first_char is set to a newline, so each getline reads one line.
    rs_first_char = '\n';
    Node *r = do_getline(g);
    // 1 means a record was read, 0 means end of input, and -1 means an error.
    double result = to_number(r);
    free_temp(r);
    Node *v = to_string(var->value);
    return {result, std::string(v->stptr, v->str_len)};
}

TEST_F(Io, InputEntriesShareTheListAndCloseWithTheirStatus) {
    std::FILE *f = std::fopen("in", "w");
    std::fputs("one\ntwo\n", f);
    std::fclose(f);
    using Result = std::pair<double, std::string>;
    EXPECT_EQ(getline_from(Node_redirect_input, "in"), Result(1, "one"));
    testing::internal::CaptureStderr();
    // Flushing an input entry fails with 1 and a warning, and the entry stays open.
    EXPECT_EQ(call(do_fflush, {str("in")}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: warning: fflush: cannot flush: file `in' opened for reading, not writing\n");
    EXPECT_EQ(call(do_close, {str("in")}), 0);
    // After a close, the same name opens again and reads from the first line.
    EXPECT_EQ(getline_from(Node_redirect_input, "in"), Result(1, "one"));  // from the start again

    EXPECT_EQ(getline_from(Node_redirect_pipein, "echo hi; exit 2"), Result(1, "hi"));
    // The command's output is used up, so 0 comes back and the fresh variable stays empty.
    EXPECT_EQ(getline_from(Node_redirect_pipein, "echo hi; exit 2"), Result(0, ""));
    // close gives the command's wait status: exit 2 is 2 << 8 = 512.
    EXPECT_EQ(call(do_close, {str("echo hi; exit 2")}), 2 << 8);

    // A missing input file gives -1 and sets ERRNO to the system's message.
    EXPECT_EQ(getline_from(Node_redirect_input, "missing").first, -1);
    EXPECT_EQ(errno_text(), "No such file or directory");
}

// ===========================================================================
// close, fflush, ERRNO
// ===========================================================================

TEST_F(Io, CloseOfAnUnknownNameReturnsZeroAndWarnsUnderLint) {
    testing::internal::CaptureStderr();
    // Without lint, closing an unknown name is silent. The lint run below adds exactly one
    // warning.
    EXPECT_EQ(call(do_close, {str("never-opened")}), 0);
    opt_lint = 1;
    EXPECT_EQ(call(do_close, {str("never-opened")}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: warning: close: `never-opened' is not an open file or pipe\n");
}

TEST_F(Io, CloseFailureSaysOutputWasLostSetsErrnoAndWarnsUnderLint) {
    // (capturing flushes every stream: start it before the write)
    testing::internal::CaptureStderr();
    // Opening /dev/full works, but every write to it fails with ENOSPC. The line stays buffered
    // until the close tries to write it.
    print_to("/dev/full", Node_redirect_output, {str("lost")});
    opt_lint = 1;
    // close returns -1 and prints two warnings: one for the write failure, and one, under lint,
    // for the close status.
    EXPECT_EQ(call(do_close, {str("/dev/full")}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: warning: error writing file \"/dev/full\" (No space left on device)\n"
              "doro: warning: failure status (-1) on file close of \"/dev/full\" (No space left on device)\n");
    EXPECT_EQ(errno_text(), "No space left on device");

    // In traditional mode ERRNO keeps the value set just before, even though the close fails.
    opt_traditional = 1;  // ERRNO is an extension
    set_ERRNO("unchanged");
    testing::internal::CaptureStderr();
    print_to("/dev/full", Node_redirect_output, {str("lost")});
    // With lint off, only the write failure is reported.
    opt_lint = 0;
    EXPECT_EQ(call(do_close, {str("/dev/full")}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: warning: error writing file \"/dev/full\" (No space left on device)\n");
    EXPECT_EQ(errno_text(), "unchanged");
}

TEST_F(Io, FflushForms) {
    print_to("ff", Node_redirect_output, {str("pending")});
    // The print is still in the buffer, so the file is empty until the fflush.
    EXPECT_EQ(contents("ff"), "");
    EXPECT_EQ(call(do_fflush, {str("ff")}), 0);
    EXPECT_EQ(contents("ff"), "pending\n");
    print_to("ff", Node_redirect_output, {str("more")});
    // An empty name flushes every output entry and returns 0 when none fails.
    EXPECT_EQ(call(do_fflush, {str("")}), 0);  // everything: no failures
    EXPECT_EQ(contents("ff"), "pending\nmore\n");
    // No argument also returns 0, as do the names /dev/stdout and /dev/stderr.
    EXPECT_EQ(call(do_fflush, {}), 0);
    EXPECT_EQ(call(do_fflush, {str("/dev/stdout")}), 0);
    EXPECT_EQ(call(do_fflush, {str("/dev/stderr")}), 0);

    testing::internal::CaptureStderr();
    // Unknown names return 1 with a warning. "/dev/stdoutx" is not treated as a special name
    // despite its prefix.
    EXPECT_EQ(call(do_fflush, {str("nothing")}), 1);
    EXPECT_EQ(call(do_fflush, {str("/dev/stdoutx")}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: warning: fflush: `nothing' is not an open file or pipe\n"
              "doro: warning: fflush: `/dev/stdoutx' is not an open file or pipe\n");

    testing::internal::CaptureStderr();
    print_to("/dev/full", Node_redirect_output, {str("lost")});
    // Flushing the /dev/full entry by name returns -1. Flushing all entries then returns 1. The
    // two failures together print only the one warning line expected below.
    EXPECT_EQ(call(do_fflush, {str("/dev/full")}), -1);
    print_to("/dev/full", Node_redirect_output, {str("lost again")});
    EXPECT_EQ(call(do_fflush, {str("")}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: warning: file flush of \"/dev/full\" failed (No space left on device).\n");
}

// At exit every entry is closed and its output written out. Under lint each unclosed entry is
// named, and the pipe, opened second, is named first.
TEST_F(Io, CloseAllAtExitNamesUnclosedEntriesUnderLint) {
    print_to("left-open", Node_redirect_output, {str("x")});
    print_to("cat > /dev/null", Node_redirect_pipe, {str("y")});
    opt_lint = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(close_all_at_exit(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: warning: no explicit close of pipe `cat > /dev/null' provided\n"
              "doro: warning: no explicit close of file `left-open' provided\n");
    EXPECT_EQ(contents("left-open"), "x\n");
    EXPECT_EQ(entries(), 0);

    print_to("cat > /dev/null; exit 1", Node_redirect_pipe, {str("")});  // (starting it flushes every stream)
    testing::internal::CaptureStderr();  // (so does capturing)
    print_to("/dev/full", Node_redirect_output, {str("lost")});
    opt_lint = 0;
    // A command that exits 1 and a file whose write fails together make close_all_at_exit return
    // 2, and lint being off leaves only the write warning.
    EXPECT_EQ(close_all_at_exit(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: warning: error writing file \"/dev/full\" (No space left on device)\n");
}

// ===========================================================================
// Special names
// ===========================================================================

// Runs `body` in a child whose standard output is `path` opened with
// `flags`; the child's exit status.
template <typename Body>
int with_stdout(const char *path, int flags, Body body) {
    // The parent's stdout is flushed before the fork, so text still buffered is not written twice.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        // The child's descriptor 1 becomes the file, opened with the row's flags, either O_APPEND
        // or plain O_WRONLY.
        int fd = open(path, flags);
        // Exit code 99 marks a setup failure, as distinct from anything body() or the closing step
        // returns.
        if (fd < 0 || dup2(fd, 1) < 0) _exit(99);
        close(fd);
        body();
        std::fflush(stdout);
        // _exit hands back close_all_at_exit's result and skips the child's exit handlers and the
        // test framework's teardown.
        _exit(close_all_at_exit());
    }
    int status;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Io, DevStdoutIsTheProcesssOwnStandardOutput) {
    struct Row {
        const char *name;
        int flags;
    };
    const Row rows[] = {
        {"appending shell redirection", O_WRONLY | O_APPEND},
        {"standard output positioned after earlier output", O_WRONLY},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::FILE *f = std::fopen("so", "w");
        std::fputs("already there\n", f);
        std::fclose(f);
        int status = with_stdout("so", row.flags, [] {
            // Seeking to the end makes a plain O_WRONLY descriptor write after the existing text,
            // as a shell's earlier output would leave it.
            lseek(1, 0, SEEK_END);  // as after the shell's own earlier output
            // Output through /dev/stdout, plain print and /dev/fd/1 all goes to descriptor 1. The
            // expected text requires it to land in order b, c, d.
            print_to("/dev/stdout", Node_redirect_output, {str("b")});
            do_print(statement(Node_K_print, {str("c")}));
            print_to("/dev/fd/1", Node_redirect_output, {str("d")});
            // Closing the /dev/stdout entry must succeed (otherwise exit 97) and must leave
            // descriptor 1 usable, since "e" still has to land after it.
            if (close_redirection(find_redirection("/dev/stdout", 11), false) != 0) _exit(97);
            print_to("/dev/stdout", Node_redirect_append, {str("e")});
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(contents("so"), "already there\nb\nc\nd\ne\n");
    }
}

TEST_F(Io, DescriptorNames) {
    struct Row {
        const char *name;
        const char *mode;
        int traditional;
        int expected;  // -1: fails; -2: opened as an ordinary file
    };
    const Row rows[] = {
        {"/dev/stdout", "w", 0, 1},  {"/dev/stderr", "a", 0, 2},       {"/dev/stdin", "r", 0, 0},
        {"/dev/fd/1", "w", 0, 1},    {"/dev/stdout", "r", 0, -1},      {"/dev/stdin", "w", 0, -1},
        {"-", "w", 1, 1},            {"-", "r", 1, 0},                 {"-", "w", 0, -2},
        {"/dev/stdin", "r", 1, -2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.mode);
        // "-" names standard input or output only in traditional mode. "/dev/stdin" is special
        // only outside it, and in other cases both are opened as ordinary files.
        opt_traditional = row.traditional;
        int fd = open_descriptor(row.name, row.mode);
        if (row.expected == -2) {
            // An ordinary file gets a descriptor above 2, and it is closed here. The file "-" that
            // the "w" row creates is removed after the loop.
            EXPECT_GT(fd, 2);
            if (fd > 2) close(fd);
        } else {
            EXPECT_EQ(fd, row.expected);
        }
    }
    unlink("-");
}

// ===========================================================================
// Fatal paths
// ===========================================================================

TEST_F(IoDeathTest, FailuresThatEndTheRun) {
    // A real directory makes the `>>` open fail with "Is a directory".
    mkdir("adir", 0777);
    struct Row {
        const char *name;
        void (*run)();
        const char *stderr_text;
    };
    const Row rows[] = {
        {"empty target", [] { print_to("", Node_redirect_output, {str("x")}); },
         "doro: fatal: expression for `>' redirection has null string value\n"},
        {"directory", [] { print_to("adir", Node_redirect_append, {str("x")}); },
         "doro: fatal: can't redirect to `adir' (Is a directory)\n"},
        {"write fails once the buffer fills",
         [] {
             // Three prints of OUTPUT_BUFFER_SIZE bytes each overrun the buffer, so a write to
             // /dev/full happens during a print. That failure is fatal, unlike a failure at close.
             std::string big(OUTPUT_BUFFER_SIZE, 'x');
             for (int i = 0; i < 3; i++) print_to("/dev/full", Node_redirect_output, {str(big.c_str())});
         },
         "doro: fatal: print to \"/dev/full\" failed (No space left on device)\n"},
        {"printf to an entry flushed after every record",
         [] {
             print_to("/dev/full", Node_redirect_output, {str("")});
             // REDIR_UNBUFFERED makes the entry flush after each output, so the printf itself
             // meets the write failure.
             find_redirection("/dev/full", 9)->redir_flags |= REDIR_UNBUFFERED;
             do_printf(statement(Node_K_printf, {str("x")}, Node_redirect_output, "/dev/full"));
         },
         "doro: fatal: printf to \"/dev/full\" failed (No space left on device)\n"},
        {"printf without arguments", [] { do_printf(statement(Node_K_printf, {})); },
         "doro: fatal: printf: no arguments\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row runs in a child and must exit with status 2 and exactly its message.
        EXPECT_EXIT(row.run(), testing::ExitedWithCode(2), testing::Eq(row.stderr_text));
    }
}

// Under lint, a target of "1" looks like the result of a logical expression, and a target that
// only has a numeric value draws its own warning. Both prints still write their files.
TEST_F(Io, LintWarnsAboutSuspiciousTargets) {
    opt_lint = 1;
    testing::internal::CaptureStderr();
    do_print(statement(Node_K_print, {str("x")}, Node_redirect_output, "1"));
    Node *s = statement(Node_K_print, {str("y")});
    // The redirection is built by hand because statement() only takes string targets, and this one
    // is a number node.
    s->right = newnode(Node_redirect_append);
    s->right->left = num(7);
    do_print(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "doro: warning: filename `1' for `>' redirection may be result of logical expression\n"
              "doro: warning: expression in `>>' redirection only has numeric value\n");
    opt_lint = 0;
    // Lint is turned off first, so closing the two entries adds no "no explicit close" warnings.
    // The files are named "1" and "7".
    EXPECT_EQ(close_all_at_exit(), 0);
    EXPECT_EQ(contents("1"), "x\n");
    EXPECT_EQ(contents("7"), "y\n");

    opt_traditional = 1;
    opt_lint = 1;
    testing::internal::CaptureStderr();
    // In traditional mode, printf with no arguments is not fatal. Under lint it only prints this
    // warning.
    do_printf(statement(Node_K_printf, {}));  // no arguments: nothing in compatibility mode
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "doro: warning: printf: no arguments\n");
}

}  // namespace
}  // namespace doro
