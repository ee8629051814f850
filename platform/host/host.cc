// Services of the Linux host shared by the platform layers.
#include "platform/host/host.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace doro {

// ===========================================================================
// Names and arguments, the same on every layer
// ===========================================================================

int descriptor_name_number(const char *name) {
    if (std::strncmp(name, "/dev/", 5) != 0) return -1;
    const char *rest = name + 5;
    if (std::strcmp(rest, "stdin") == 0) return 0;
    if (std::strcmp(rest, "stdout") == 0) return 1;
    if (std::strcmp(rest, "stderr") == 0) return 2;
    if (std::strncmp(rest, "fd/", 3) != 0) return -1;
    char *end;
    double number = std::strtod(rest + 3, &end);
    if (end == rest + 3 || !(number >= 0)) return -1;  // no digits, negative or not a number
    return number >= 2147483647.0 ? 2147483647 : static_cast<int>(number);
}

bool platform_owns_descriptor_name(const char *name) { return descriptor_name_number(name) >= 0; }

int platform_open_hook(const char *, int) { return -1; }

size_t platform_block_size(void *block) { return malloc_usable_size(block); }

void platform_arg_fixup(int *, char ***) {}

ssize_t host_read(int fd, char *buf, size_t size) {
    ssize_t n;
    do {
        n = read(fd, buf, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// posix_spawn reports an interpreter that cannot be executed as an error
// instead of a child that exits with 127, so callers can tell "the command
// failed" from "the command could not be run".
pid_t host_spawn(Interpreter shell, const char *command, int in_fd, int out_fd) {
    posix_spawn_file_actions_t actions;
    int err = posix_spawn_file_actions_init(&actions);
    if (err == 0 && in_fd >= 0) err = posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    if (err == 0 && out_fd >= 0) err = posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    pid_t pid = -1;
    if (err == 0) {
        const char *slash = std::strrchr(shell.path, '/');
        const char *name = slash != nullptr ? slash + 1 : shell.path;  // as the shell's $0
        char *args[] = {const_cast<char *>(name), const_cast<char *>(shell.option), const_cast<char *>(command),
                        nullptr};
        err = posix_spawn(&pid, shell.path, &actions, nullptr, args, environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return pid;
}

int host_wait(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : status;
}

// ===========================================================================
// Stacks
// ===========================================================================

// A stack is only reserved: its pages are committed as it grows, so a
// program that never recurses deeply pays nothing for its size.  Below this
// size a stack of our own is not worth a thread.
constexpr size_t STACK_MIN = 16u << 20;
// Room for the handler of a segmentation fault once the stack is used up.
constexpr size_t FAULT_STACK_SIZE = 64u << 10;

struct StackStart {
    int (*body)(int, char **);
    int argc;
    char **argv;
    int result;
};

static void *start_on_stack(void *arg) {
    auto *start = static_cast<StackStart *>(arg);
    start->result = start->body(start->argc, start->argv);
    return nullptr;
}

// The room the program's own stack has: its limit, or 8 MiB when there is
// none, less what start-up has used (counted generously).
static size_t own_stack_room() {
    constexpr size_t used_by_start_up = 256u << 10;
    struct rlimit limit;
    size_t size = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) size = limit.rlim_cur;
    return size > 2 * used_by_start_up ? size - used_by_start_up : size / 2;
}

int run_with_stack(size_t size, size_t *granted, int (*body)(int, char **), int argc, char **argv) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *base = MAP_FAILED;
    for (; size >= STACK_MIN; size /= 2) {
        base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                    -1, 0);
        if (base != MAP_FAILED) break;
    }
    if (base != MAP_FAILED) {
        mprotect(base, page, PROT_NONE);  // a guard page: running off the end faults
        StackStart start{body, argc, argv, 0};
        pthread_attr_t attr;
        pthread_t thread;
        bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstack(&attr, base, size) == 0;
        *granted = size - page;
        started = started && pthread_create(&thread, &attr, start_on_stack, &start) == 0;
        pthread_attr_destroy(&attr);
        if (started) {
            pthread_join(thread, nullptr);
            munmap(base, size);
            return start.result;
        }
        munmap(base, size);
    }
    *granted = own_stack_room();
    return body(argc, argv);
}

void install_fault_stack() {
    alignas(16) static char fault_stack[FAULT_STACK_SIZE];
    stack_t alt{};
    alt.ss_sp = fault_stack;
    alt.ss_size = sizeof fault_stack;
    sigaltstack(&alt, nullptr);
}

}  // namespace doro
