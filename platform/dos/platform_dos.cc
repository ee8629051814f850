// The DOS platform layer, emulated on the Linux host: the program names
// itself by its command's base name without extension, lower-cased; reads
// are at most 16384 bytes; program files are searched along a ';'-separated
// path; ':', '\' and '/' separate directories; the user and group ids are
// 42 and the parent process and process group numbers 0.
//
// The run-time library's text-mode reads and temporary-file command pipes
// are emulated in `platform_read` and `command_pipe_open`/`_close`; today
// they still pass through to the host's.
#include "platform/platform.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/host/host.h"
#include "platform/pc/pc.h"

namespace doro {

const char default_search_path[] = ".;c:/lib/awk;c:/veza/lib/awk";
const char search_path_separator = ';';

// Largest read area: the run-time library's transfer buffer.
constexpr long DOS_READ_SIZE = 16384;

char *derive_program_name(char *argv0) { return pc_program_name(argv0); }

void platform_arg_fixup(int *, char ***) {}

bool is_path_name(const char *name) { return pc_is_path_name(name); }

bool is_directory_separator(int c) { return pc_is_directory_separator(c); }

// No special names of its own: the special-file layer handles /dev names.
int platform_open_hook(const char *, int) { return -1; }

bool platform_owns_descriptor_name(const char *) { return false; }

long preferred_read_size(int fd, struct stat *st) { return pc_read_size(fd, st, DOS_READ_SIZE); }

ssize_t platform_read(int fd, char *buf, size_t size) { return host_read(fd, buf, size); }

struct CommandPipe {
    HostPipe *host;
};

CommandPipe *command_pipe_open(const char *command, bool for_reading, int *fd) {
    HostPipe *h = host_pipe_open(command, for_reading, fd);
    return h == nullptr ? nullptr : new CommandPipe{h};
}

int command_pipe_close(CommandPipe *p) {
    int status = host_pipe_close(p->host);
    delete p;
    return status;
}

int run_command(const char *command) { return std::system(command); }

constexpr long DOS_ID = 42;

long process_number() { return getpid(); }
long parent_process_number() { return 0; }
long process_group_number() { return 0; }
long user_id() { return DOS_ID; }
long effective_user_id() { return DOS_ID; }
long group_id() { return DOS_ID; }
long effective_group_id() { return DOS_ID; }
int group_list(long *, int) { return 0; }

size_t platform_strftime(char *buf, size_t size, const char *format, const struct tm *tm) {
    return std::strftime(buf, size, format, tm);
}

}  // namespace doro
