// The OS/2 platform layer, emulated on the Linux host: as the DOS layer
// (names, paths, search path), but reads are at most 512 bytes (the run
// time's standard buffer), the process and parent process numbers are real,
// the other ids and the process group are 0, commands run concurrently
// through real pipes, and strftime is the build's own formatter.
//
// Commands go to the command interpreter named by COMSPEC, which takes the
// command line after "/c"; without COMSPEC the run time would use cmd.exe,
// which does not exist here, so the host's shell stands in for it.  A
// pipe's close waits for the command and gives its status as the host
// reports it.  The lexer asks at every token start whether an "extproc "
// line is to be skipped (see platform_token_skip).
#include "platform/platform.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/host/host.h"
#include "platform/os2/os2_strftime.h"
#include "platform/pc/pc.h"

namespace doro {


// Largest read area: the run time's standard buffer size.
constexpr long OS2_READ_SIZE = 512;

long preferred_read_size(int fd, struct stat *st) { return pc_read_size(fd, st, OS2_READ_SIZE); }

ssize_t platform_read(int fd, char *buf, size_t size) { return host_read(fd, buf, size); }

Interpreter command_interpreter() {
    const char *comspec = std::getenv("COMSPEC");
    if (comspec == nullptr || *comspec == '\0') return HOST_SHELL;  // cmd.exe does not exist here
    return {comspec, "/c"};
}

int run_command(const char *command) {
    pid_t pid = host_spawn(command_interpreter(), command, -1, -1);
    return pid < 0 ? -1 : host_wait(pid);
}

// A command file run as a program starts with an "extproc " line naming
// its interpreter; it is skipped wherever a token starts with those 8
// bytes, up to the end of the line (the newline is left for the lexer).
size_t platform_token_skip(const char *text, size_t available) {
    static constexpr char EXTPROC[] = "extproc ";
    constexpr size_t EXTPROC_LENGTH = sizeof EXTPROC - 1;
    if (available < EXTPROC_LENGTH || std::memcmp(text, EXTPROC, EXTPROC_LENGTH) != 0) return 0;
    const void *newline = std::memchr(text + EXTPROC_LENGTH, '\n', available - EXTPROC_LENGTH);
    return newline != nullptr ? static_cast<size_t>(static_cast<const char *>(newline) - text) : available;
}

long process_number() { return getpid(); }
long parent_process_number() { return getppid(); }
long process_group_number() { return 0; }
long user_id() { return 0; }
long effective_user_id() { return 0; }
long group_id() { return 0; }
long effective_group_id() { return 0; }
int group_list(long *, int) { return 0; }

size_t platform_strftime(char *buf, size_t size, const char *format, const struct tm *tm) {
    return os2_strftime(buf, size, format, tm);
}

}  // namespace doro
