// The sandbox of the fuzz targets: see sandbox.h.
#include "sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The coverage counters of the whole program, which the linker brackets.
extern "C" {
// Weak references resolve to null when the program has no counter section, so counters_size gives
// 0 and the sandbox then maps and copies no coverage.
extern uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak));

// The __real_ names reach the library functions behind the linker's --wrap, so the sandbox's own
// calls bypass its wrappers; the child's scratch stderr file, for example, is not renamed again by
// confined.
int __real_open(const char *path, int flags, ...);
int __real_posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                       const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]);
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *p, size_t size);
int __real_system(const char *command);
[[noreturn]] void __real_exit(int status);
}

namespace doro_fuzz {
namespace {

// What a child may ask of malloc, calloc and realloc in all.
constexpr size_t MEMORY_BUDGET = size_t{256} << 20;

// Set only in the forked child, and every wrapper tests it, so the fuzzer process keeps the
// library's ordinary behaviour.
bool in_child;
// Running total of the sizes the child asked for; freed memory is never subtracted, and a realloc
// counts its whole new size. The parent never adds to it, so each child starts from zero.
size_t memory_asked;
// Anonymous shared mapping made once by the parent: the child copies its counters into it on
// leaving, and the parent copies them back after a normal exit.
uint8_t *shared_counters;  // the child's counters, handed to the parent

size_t counters_size() {
    if (__start___sancov_cntrs == nullptr || __stop___sancov_cntrs == nullptr) return 0;
    return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

// Flushes stdio first because _exit skips it, so buffered messages reach the scratch stderr file;
// _exit also skips atexit handlers and static destructors in the child.
[[noreturn]] void leave_child(int status) {
    std::fflush(nullptr);
    if (shared_counters != nullptr) std::memcpy(shared_counters, __start___sancov_cntrs, counters_size());
    _exit(status);
}

// Counts each request before comparing, so the call that crosses the budget fails and so does
// every later one, however small: after 250 MiB, a 10 MiB request makes 260 MiB > 256 MiB and gets
// nullptr.
bool over_budget(size_t size) {
    if (!in_child) return false;
    memory_asked += size;
    return memory_asked > MEMORY_BUDGET;
}

// A name the child may write: /dev/null and the standard streams as they
// are, a name inside the scratch directory as it is, any other name as one
// file inside the scratch directory.
std::string confined(const char *path) {
    static const char *const allowed[] = {"/dev/null", "/dev/stdout", "/dev/stderr"};
    for (const char *name : allowed)
        if (std::strcmp(path, name) == 0) return path;
    const std::string &dir = scratch_directory();
    // Accepts a path under the directory only if the next character is '/' and no "/.." follows,
    // so a sibling such as the directory name plus "x", or dir/../etc, is rewritten instead.
    if (std::strncmp(path, dir.c_str(), dir.size()) == 0 && path[dir.size()] == '/' &&
        std::strstr(path + dir.size(), "/..") == nullptr)
        return path;
    // A rewritten name flattens '/' and '.' to '_' and stops once it is 120 bytes longer than the
    // directory: "out/a.txt" becomes dir/w_out_a_txt, and a relative "stderr" becomes
    // dir/w_stderr.
    std::string name = dir + "/w_";
    for (const char *p = path; *p != '\0' && name.size() < dir.size() + 120; p++)
        name += (*p == '/' || *p == '.') ? '_' : *p;
    return name;
}

// unlinkat with flags 0 removes files but not subdirectories; a directory that cannot be opened is
// left alone.
void empty_scratch() {
    const std::string &dir = scratch_directory();
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (struct dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            unlinkat(dirfd(d), e->d_name, 0);
    closedir(d);
}

// Copies the child's captured stderr to this process's stderr in 4096-byte pieces, and prints
// nothing when the file cannot be opened.
void print_child_messages() {
    std::string path = scratch_directory() + "/stderr";
    if (FILE *f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) std::fwrite(buf, 1, n, stderr);
        std::fclose(f);
    }
}

// Ends that are the budget's or a pipe's, not a fault.
bool quiet_signal(int sig) { return sig == SIGALRM || sig == SIGXCPU || sig == SIGPIPE || sig == SIGKILL; }

}  // namespace

const std::string &scratch_directory() {
    // The function-local static makes the directory once, on first use; a failing mkdtemp aborts,
    // because no run can work without it.
    static const std::string dir = [] {
        char name[] = "/tmp/doro-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            std::perror("doro-fuzz: mkdtemp");
            std::abort();
        }
        return std::string(name);
    }();
    return dir;
}

void write_scratch_file(const char *name, const void *data, size_t size) {
    std::string path = scratch_directory() + "/" + name;
    // __real_open keeps the parent's own writes out of the confinement, and O_CLOEXEC keeps the
    // descriptor out of spawned programs; short writes loop until every byte is written, and any
    // error aborts.
    int fd = __real_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("doro-fuzz: scratch file");
        std::abort();
    }
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) std::abort();
        p += n;
        size -= static_cast<size_t>(n);
    }
    close(fd);
}

void run_sandboxed(void (*body)(void *), void *arg, unsigned seconds) {
    size_t size = counters_size();
    // The mapping is made on the first call and reused; zeroing it before each fork makes only
    // this run's counters come back.
    if (shared_counters == nullptr && size > 0) {
        void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        shared_counters = static_cast<uint8_t *>(p);
    }
    if (shared_counters != nullptr) std::memset(shared_counters, 0, size);
    // Flushing before fork keeps the child from writing a second copy of the parent's buffered
    // output.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("doro-fuzz: fork");
        std::abort();
    }
    if (pid == 0) {
        in_child = true;
        const std::string &dir = scratch_directory();
        int null = __real_open("/dev/null", O_RDWR);
        std::string err = dir + "/stderr";
        int errfd = __real_open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // If the standard streams cannot be set up, the child leaves with status 0, which the
        // parent treats as an ordinary end.
        if (null < 0 || errfd < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(errfd, 2) < 0) _exit(0);
        // Closes every inherited descriptor above 2, the fuzzer's among them, so the body can
        // reach none of them.
        close_range(3, ~0U, 0);
        if (chdir(dir.c_str()) != 0) _exit(0);
        setenv("TMPDIR", dir.c_str(), 1);
        // Restores the default action so the alarm kills the child even if the fuzzer installed a
        // handler; SIGALRM counts as a quiet end.
        signal(SIGALRM, SIG_DFL);
        alarm(seconds);
        body(arg);
        leave_child(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) std::abort();
    // Any exit status is ordinary; only a signal outside quiet_signal is a finding: SIGABRT from a
    // sanitizer report aborts the parent, SIGALRM after a timeout does not.
    bool fault = WIFSIGNALED(status) && !quiet_signal(WTERMSIG(status));  // internal errors abort too
    if (fault) {
        std::fprintf(stderr, "doro-fuzz: the run ended by %s %d; its messages:\n",
                     WIFSIGNALED(status) ? "signal" : "status", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        print_child_messages();
        std::abort();
    }
    // Coverage comes back only after a normal exit; a child killed by its budget contributes none.
    if (WIFEXITED(status) && shared_counters != nullptr) std::memcpy(__start___sancov_cntrs, shared_counters, size);
    empty_scratch();
}

}  // namespace doro_fuzz

using doro_fuzz::in_child;

extern "C" {

[[noreturn]] void __wrap_exit(int status) {
    // In the child an exit, including one after a fatal error, goes through leave_child so that
    // its coverage is kept.
    if (in_child) doro_fuzz::leave_child(status);
    __real_exit(status);
}

// libFuzzer itself runs commands (merging corpora): only a child's are
// replaced.
int __wrap_system(const char *command) {
    if (!in_child) return __real_system(command);
    // In the child, system(NULL) reports that a shell exists, and any command gives 0 without
    // running.
    return command == nullptr ? 1 : 0;
}

int __wrap_posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                       const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]) {
    if (!in_child) return __real_posix_spawn(pid, path, actions, attributes, argv, envp);
    static char cat[] = "cat";
    static char *const cat_argv[] = {cat, nullptr};
    // The caller's file actions and environment are kept, so pipes it set up still connect to
    // /bin/cat; only the path and argv are replaced.
    return __real_posix_spawn(pid, "/bin/cat", actions, attributes, cat_argv, envp);
}

int __wrap_open(const char *path, int flags, ...) {
    mode_t mode = 0;
    // The mode argument exists only with O_CREAT or O_TMPFILE, and it is read as int because
    // variadic arguments are promoted.
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    // O_RDONLY is 0, so read-only opens match none of these flags and pass through unchanged.
    if (in_child && (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)))
        return __real_open(doro_fuzz::confined(path).c_str(), flags, mode);
    return __real_open(path, flags, mode);
}

void *__wrap_malloc(size_t size) { return doro_fuzz::over_budget(size) ? nullptr : __real_malloc(size); }

void *__wrap_calloc(size_t count, size_t size) {
    return doro_fuzz::over_budget(count * size) ? nullptr : __real_calloc(count, size);
}

void *__wrap_realloc(void *p, size_t size) { return doro_fuzz::over_budget(size) ? nullptr : __real_realloc(p, size); }

// A sanitizer report aborts, so the parent sees it as a signal.
const char *__asan_default_options() { return "abort_on_error=1"; }
// With halt_on_error and abort_on_error, a UBSan report ends the child by SIGABRT, which
// quiet_signal does not list.
const char *__ubsan_default_options() { return "halt_on_error=1:abort_on_error=1:print_stacktrace=1"; }
}
