// The host platform layer: Linux conventions.  The program names itself by
// the base name of its command, paths use '/', AWKPATH entries are separated
// by ':', reads are sized from the file system, pipes and ids are real, and
// the descriptor names under /dev always mean this process's own
// descriptors (on Linux they exist as files, and reopening them by path
// would, for example, truncate a redirected standard output).
#include "platform/platform.h"

#include "platform/host/host.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace doro {

const char default_search_path[] = ".:/usr/local/share/doro:/usr/share/doro";
const char search_path_separator = ':';

// Reads of a large file use this many bytes: big enough that the system
// call cost disappears, small enough to stay in the cache.
constexpr long LARGE_READ_SIZE = 128 * 1024;
// Pipes and terminals deliver what is there; 64 KiB is the Linux pipe size.
constexpr long STREAM_READ_SIZE = 64 * 1024;

char *derive_program_name(char *argv0) {
    if (argv0 == nullptr || *argv0 == '\0') return const_cast<char *>("doro");
    char *slash = std::strrchr(argv0, '/');
    return slash != nullptr && slash[1] != '\0' ? slash + 1 : argv0;
}

bool is_path_name(const char *name) { return std::strchr(name, '/') != nullptr; }

bool is_directory_separator(int c) { return c == '/'; }

long preferred_read_size(int fd, struct stat *st) {
    std::memset(st, 0, sizeof *st);
    if (isatty(fd)) return STREAM_READ_SIZE;
    if (fstat(fd, st) != 0) return -1;
    if (!S_ISREG(st->st_mode)) return STREAM_READ_SIZE;
    if (st->st_size > 0 && st->st_size < LARGE_READ_SIZE) return static_cast<long>(st->st_size);
    return LARGE_READ_SIZE;
}

ssize_t platform_read(int fd, char *buf, size_t size) { return host_read(fd, buf, size); }

Interpreter command_interpreter() { return HOST_SHELL; }

int run_command(const char *command) { return std::system(command); }

size_t platform_token_skip(const char *, size_t) { return 0; }

long process_number() { return getpid(); }
long parent_process_number() { return getppid(); }
long process_group_number() { return getpgrp(); }
long user_id() { return getuid(); }
long effective_user_id() { return geteuid(); }
long group_id() { return getgid(); }
long effective_group_id() { return getegid(); }

int group_list(long *groups, int max) {
    gid_t ids[256];
    int n = getgroups(256, ids);
    if (n < 0) return 0;
    if (n > max) n = max;
    for (int i = 0; i < n; i++) groups[i] = ids[i];
    return n;
}

size_t platform_strftime(char *buf, size_t size, const char *format, const struct tm *tm) {
    return std::strftime(buf, size, format, tm);
}

}  // namespace doro
