// Unit tests of the DOS and OS/2 platform layers: text-mode reads, read
// sizes, command pipes and their close statuses, the token skip.  The file
// is built twice: platform_test links the DOS layer, platform_os2_test
// (DORO_TEST_OS2_LAYER) the OS/2 layer; rows give both builds' answers
// where they differ.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace doro {
namespace {

#ifdef DORO_TEST_OS2_LAYER
constexpr bool OS2 = true;
constexpr long LARGEST_READ = 512;
#else
constexpr bool OS2 = false;
constexpr long LARGEST_READ = 16384;
#endif

// ===========================================================================
// Helpers
// ===========================================================================

// A fresh directory, removed with what it holds at the end of the test.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/doro-platform-XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path_ = name;
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const char *name) const { return path_ + "/" + name; }
    // The names in the directory.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR *d = opendir(path_.c_str())) {
            while (dirent *e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

  private:
    std::string path_;
};

// Sets (or with none, unsets) an environment variable for one test.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    const char *name_;
    std::optional<std::string> old_;
};

void write_file(const std::string &path, const std::string &bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

std::string read_file(const std::string &path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// The read end of a pipe that holds `bytes` and then ends.
int pipe_holding(const std::string &bytes) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    return ends[0];
}

// Everything platform_read delivers in reads of `size` bytes; after the
// end, two more reads must also give 0.
std::string read_all(int fd, size_t size) {
    std::string text;
    std::vector<char> buf(size);
    ssize_t n;
    while ((n = platform_read(fd, buf.data(), size)) > 0) text.append(buf.data(), static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << std::strerror(errno);
    EXPECT_EQ(platform_read(fd, buf.data(), size), 0);
    EXPECT_EQ(platform_read(fd, buf.data(), size), 0);
    return text;
}

// ===========================================================================
// Reads
// ===========================================================================

TEST(PlatformRead, TextModeOnDosPlainElsewhere) {
    using namespace std::string_literals;
    struct Row {
        const char *name;
        std::string bytes;
        size_t read_size;
        std::string dos;  // what the DOS layer delivers; OS/2 delivers the bytes
    };
    const Row rows[] = {
        {"crlf lines", "a\r\nb\r\n", 16, "a\nb\n"},
        {"every return dropped", "a\rb\r\r\n", 16, "ab\n"},
        {"ctrl-z ends the file", "ab\x1a" "cd\n", 16, "ab"},
        {"ctrl-z first", "\x1a rest\n", 16, ""},
        {"a read of only returns is not the end", "\r\r\r\rab\n", 2, "ab\n"},
        {"returns then ctrl-z in one read", "\r\r\x1ax", 4, ""},
        {"ctrl-z in a later read", "abcdef\x1agh", 3, "abcdef"},
        {"other bytes pass", "\0\xff\x1b\n"s, 16, "\0\xff\x1b\n"s},
    };
    TempDir dir;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string &want = OS2 ? row.bytes : row.dos;
        write_file(dir.file("f"), row.bytes);
        int fd = open(dir.file("f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(read_all(fd, row.read_size), want) << "file";
        close(fd);
        fd = pipe_holding(row.bytes);
        EXPECT_EQ(read_all(fd, row.read_size), want) << "pipe";
        close(fd);
    }
}

// The end met at a Ctrl-Z belongs to what was read, not to the descriptor
// number: the same file opened again, or another pipe on the same number,
// reads from its start.
TEST(PlatformRead, CtrlZEndDoesNotOutliveTheDescriptor) {
    TempDir dir;
    write_file(dir.file("f"), "x\x1ay");
    int first = open(dir.file("f").c_str(), O_RDONLY);
    EXPECT_EQ(read_all(first, 16), OS2 ? "x\x1ay" : "x");
    close(first);
    int again = open(dir.file("f").c_str(), O_RDONLY);
    ASSERT_EQ(again, first);
    EXPECT_EQ(read_all(again, 16), OS2 ? "x\x1ay" : "x");
    close(again);

    int ended = pipe_holding("p\x1aq");
    EXPECT_EQ(read_all(ended, 16), OS2 ? "p\x1aq" : "p");
    close(ended);
    int next = pipe_holding("r\n");
    ASSERT_EQ(next, ended);
    EXPECT_EQ(read_all(next, 16), "r\n");
    close(next);
}

TEST(PreferredReadSize, SmallFilesExactlyEverythingElseTheLargest) {
    constexpr long PIPE = -1, TERMINAL = -2;
    struct Row {
        const char *name;
        long size;  // of a file; PIPE or TERMINAL
        long want;
    };
    const Row rows[] = {
        {"empty file", 0, LARGEST_READ},
        {"100 bytes", 100, 100},
        {"300 bytes", 300, 300},
        {"600 bytes", 600, OS2 ? LARGEST_READ : 600},
        {"20000 bytes", 20000, LARGEST_READ},
        {"pipe", PIPE, LARGEST_READ},
        {"terminal", TERMINAL, LARGEST_READ},
    };
    TempDir dir;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int fd, master = -1;
        if (row.size >= 0) {
            write_file(dir.file("f"), std::string(static_cast<size_t>(row.size), 'x'));
            fd = open(dir.file("f").c_str(), O_RDONLY);
        } else if (row.size == PIPE) {
            fd = pipe_holding("abc");
        } else {
            master = posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(master, 0);
            ASSERT_EQ(grantpt(master), 0);
            ASSERT_EQ(unlockpt(master), 0);
            fd = open(ptsname(master), O_RDWR | O_NOCTTY);
        }
        ASSERT_GE(fd, 0);
        struct stat st;
        EXPECT_EQ(preferred_read_size(fd, &st), row.want);
        if (row.size >= 0) {
            EXPECT_EQ(st.st_size, row.size);  // the status is left for the caller
        }
        if (row.size == TERMINAL) {
            EXPECT_EQ(st.st_mode, 0u);  // cleared: a terminal's status is not asked for
            close(master);
        }
        close(fd);
    }
}

// ===========================================================================
// Command pipes
// ===========================================================================

// Opens `command` for reading, reads all it gives, closes; the status.
int read_command(const std::string &command, std::string *output) {
    int fd = -1;
    CommandPipe *p = command_pipe_open(command.c_str(), true, &fd);
    EXPECT_NE(p, nullptr) << std::strerror(errno);
    if (p == nullptr) return -2;
    output->clear();
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
    close(fd);
    return command_pipe_close(p);
}

// DOS gives 0 whatever the command did; OS/2 the wait status.
TEST(CommandPipe, CloseStatusPerBuild) {
    struct Row {
        const char *command;
        int os2;
    };
    const Row rows[] = {
        {"echo out; exit 0", 0},
        {"echo out; exit 3", 3 << 8},
        {"echo out; kill -TERM $$", SIGTERM},
    };
    ScopedEnv comspec("COMSPEC", std::nullopt);
    TempDir dir;
    ScopedEnv tmpdir("TMPDIR", dir.path());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.command);
        std::string out;
        EXPECT_EQ(read_command(row.command, &out), OS2 ? row.os2 : 0);
        EXPECT_EQ(out, "out\n");

        int fd = -1;
        std::string quiet = std::string("exec > /dev/null; ") + row.command;
        CommandPipe *p = command_pipe_open(quiet.c_str(), false, &fd);
        ASSERT_NE(p, nullptr);
        close(fd);
        EXPECT_EQ(command_pipe_close(p), OS2 ? row.os2 : 0);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});  // no temporary file left
    }
}

// DOS: the command has ended when the pipe is open, and its whole output is
// there to read.  OS/2: the first line arrives while the command still
// waits for a flag file that only the reader creates.
TEST(CommandPipe, ReadingRunsFirstOnDosAlongsideOnOs2) {
    TempDir dir;
    ScopedEnv tmpdir("TMPDIR", dir.path());
    ScopedEnv comspec("COMSPEC", std::nullopt);
    std::string flag = dir.file("flag");
    // DOS gives up waiting soon: only the reader could create the flag
    std::string waits = OS2 ? "300" : "20";
    std::string command = "echo first; i=0; while [ ! -e " + flag + " ] && [ $i -lt " + waits + " ]; do sleep 0.01; " +
                          "i=$((i+1)); done; echo second; touch " + dir.file("ran");
    int fd = -1;
    CommandPipe *p = command_pipe_open(command.c_str(), true, &fd);
    ASSERT_NE(p, nullptr);
    char buf[64];
    ssize_t n = read(fd, buf, 6);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "first\n");
    EXPECT_EQ(access(dir.file("ran").c_str(), F_OK) == 0, !OS2);
    write_file(flag, "");
    std::string rest;
    while ((n = read(fd, buf, sizeof buf)) > 0) rest.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(rest, "second\n");
    close(fd);
    EXPECT_EQ(command_pipe_close(p), 0);
}

// DOS: nothing runs until the close, which runs the command on everything
// written.  OS/2: the command reads while the writer writes.
TEST(CommandPipe, WritingRunsAtCloseOnDosAlongsideOnOs2) {
    TempDir dir;
    ScopedEnv tmpdir("TMPDIR", dir.path());
    ScopedEnv comspec("COMSPEC", std::nullopt);
    std::string out = dir.file("out");
    std::string command = "cat > " + out + "; exit 7";
    int fd = -1;
    CommandPipe *p = command_pipe_open(command.c_str(), false, &fd);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(write(fd, "hello\n", 6), 6);
    if (OS2) {  // cat copies the line while the pipe is still open
        for (int i = 0; i < 300 && read_file(out) != "hello\n"; i++) usleep(10000);
        EXPECT_EQ(read_file(out), "hello\n");
    } else {
        usleep(50000);
        EXPECT_EQ(read_file(out), "<missing>");
    }
    ASSERT_EQ(write(fd, "world\n", 6), 6);
    close(fd);
    EXPECT_EQ(command_pipe_close(p), OS2 ? 7 << 8 : 0);
    EXPECT_EQ(read_file(out), "hello\nworld\n");
}

// An environment string longer than the kernel takes (128 KiB) makes every
// command fail to start.  DOS: the open succeeds and the close gives -1;
// OS/2: the open fails.
TEST(CommandPipe, CommandThatCannotStart) {
    TempDir dir;
    ScopedEnv tmpdir("TMPDIR", dir.path());
    ScopedEnv comspec("COMSPEC", std::nullopt);
    ScopedEnv big("DORO_TOO_BIG", std::string(200000, 'x'));
    for (bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "reading" : "writing");
        int fd = -1;
        errno = 0;
        CommandPipe *p = command_pipe_open("echo x", reading, &fd);
        if (OS2) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(errno, E2BIG);
            continue;
        }
        ASSERT_NE(p, nullptr);
        close(fd);
        errno = 0;
        EXPECT_EQ(command_pipe_close(p), -1);
        EXPECT_EQ(errno, E2BIG);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    }
}

TEST(RunCommand, GivesTheWaitStatus) {
    ScopedEnv comspec("COMSPEC", std::nullopt);
    EXPECT_EQ(run_command("exit 0"), 0);
    EXPECT_EQ(run_command("exit 5"), 5 << 8);
}

#ifndef DORO_TEST_OS2_LAYER

// The command's standard output is the temporary file: /proc shows where it
// was made, that it is already unlinked, and its permissions.
TEST(CommandPipe, DosTempFileIsPrivateAndAlreadyGone) {
    TempDir a, b, c;
    struct Row {
        const char *name;
        std::optional<std::string> tmpdir, temp, tmp;
        std::string want_dir;
    };
    const Row rows[] = {
        {"TMPDIR first", a.path(), b.path(), c.path(), a.path()},
        {"then TEMP", std::nullopt, b.path(), c.path(), b.path()},
        {"then TMP", std::nullopt, std::nullopt, c.path() + "/", c.path()},
        {"an empty value is skipped", "", std::nullopt, c.path(), c.path()},
        {"else the host's", std::nullopt, std::nullopt, std::nullopt, P_tmpdir},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnv e1("TMPDIR", row.tmpdir), e2("TEMP", row.temp), e3("TMP", row.tmp);
        std::string out;
        ASSERT_EQ(read_command("readlink /proc/self/fd/1; stat -L -c %a /proc/self/fd/1", &out), 0);
        std::string prefix = row.want_dir + "/doro";
        EXPECT_EQ(out.compare(0, prefix.size(), prefix), 0) << out;
        EXPECT_NE(out.find(" (deleted)\n600\n"), std::string::npos) << out;
        for (const TempDir *d : {&a, &b, &c}) EXPECT_EQ(d->entries(), std::vector<std::string>{});
    }
}

TEST(CommandPipe, DosMissingTempDirectoryFailsTheOpen) {
    ScopedEnv tmpdir("TMPDIR", "/nonexistent/doro-dir");
    for (bool reading : {true, false}) {
        int fd = -1;
        errno = 0;
        EXPECT_EQ(command_pipe_open("echo x", reading, &fd), nullptr);
        EXPECT_EQ(errno, ENOENT);
    }
}

TEST(ProcessIdentity, DosAnswers) {
    EXPECT_EQ(process_number(), getpid());
    EXPECT_EQ(parent_process_number(), 0);
    EXPECT_EQ(process_group_number(), 0);
    for (long id : {user_id(), effective_user_id(), group_id(), effective_group_id()}) EXPECT_EQ(id, 42);
}

TEST(PlatformTokenSkip, DosSkipsNothing) {
    EXPECT_EQ(platform_token_skip("extproc doro -f\nBEGIN", 21), 0u);
}

#else

TEST(CommandPipe, Os2RunsCommandsThroughComspec) {
    {
        ScopedEnv comspec("COMSPEC", "/bin/echo");
        std::string out;
        EXPECT_EQ(read_command("a  b", &out), 0);
        EXPECT_EQ(out, "/c a  b\n");
    }
    ScopedEnv comspec("COMSPEC", "/nonexistent/cmd.exe");
    int fd = -1;
    errno = 0;
    EXPECT_EQ(command_pipe_open("echo x", true, &fd), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(run_command("exit 0"), -1);
}

TEST(ProcessIdentity, Os2Answers) {
    EXPECT_EQ(process_number(), getpid());
    EXPECT_EQ(parent_process_number(), getppid());
    EXPECT_EQ(process_group_number(), 0);
    for (long id : {user_id(), effective_user_id(), group_id(), effective_group_id()}) EXPECT_EQ(id, 0);
}

TEST(PlatformTokenSkip, Os2SkipsAnExtprocLine) {
    struct Row {
        const char *name;
        const char *text;
        size_t available;  // 0: the whole text
        size_t want;
    };
    const Row rows[] = {
        {"first line", "extproc doro -f\nBEGIN { print 1 }\n", 0, 15},
        {"to the end of the text", "extproc doro -f", 0, 15},
        {"the 8 bytes alone", "extproc ", 0, 8},
        {"an empty rest", "extproc \n", 0, 8},
        {"anywhere a token starts", "extproc x = 1; y\nz", 0, 16},
        {"only the available bytes", "extproc doro -f\n", 12, 12},
        {"too few bytes to tell", "extproc doro", 7, 0},
        {"a tab is not the blank", "extproc\tdoro\n", 0, 0},
        {"no blank", "extproc\n", 0, 0},
        {"upper case", "EXTPROC doro\n", 0, 0},
        {"a longer name", "extprocs doro\n", 0, 0},
        {"a different token", "BEGIN { }\n", 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        size_t available = row.available != 0 ? row.available : std::strlen(row.text);
        EXPECT_EQ(platform_token_skip(row.text, available), row.want);
    }
}

#endif

}  // namespace
}  // namespace doro
