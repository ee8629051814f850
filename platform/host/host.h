// Services of the Linux host that the three platform layers share: plain
// descriptor reads, starting a command line through a command interpreter,
// real command pipes.  A layer calls these where its own platform behaves
// like the host; each layer chooses the interpreter its run time would use.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace doro {

// A command interpreter: the program and the option that precedes the
// command line ("-c" for the host's shell, "/c" for a PC command processor).
struct Interpreter {
    const char *path;
    const char *option;
};

// The host's shell, which stands in for every command processor that does
// not exist here.
inline constexpr Interpreter HOST_SHELL = {"/bin/sh", "-c"};

// read(2), retried when a signal interrupts it.
ssize_t host_read(int fd, char *buf, size_t size);

// The descriptor a name stands for when it names one of the process's own
// descriptors (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N), or -1.
// On this host those names exist as files, and reopening them by path
// would, for example, truncate a redirected standard output; the systems
// the DOS and OS/2 layers stand for have no such files at all.
int descriptor_name_number(const char *name);

// Starts `command` through `shell` with its standard input on `in_fd` and
// its standard output on `out_fd` (-1 keeps this process's own); returns the
// process id, or -1 with errno set when the interpreter cannot be started.
pid_t host_spawn(Interpreter shell, const char *command, int in_fd, int out_fd);
// Waits for a process started by host_spawn; its wait status, or -1.
int host_wait(pid_t pid);

// A command running concurrently at the other end of a real pipe.
struct HostPipe;
// Starts the command; none with errno set when the pipe or the process
// cannot be made.  `*fd` is this process's end (close-on-exec).
HostPipe *host_pipe_open(Interpreter shell, const char *command, bool for_reading, int *fd);
// Waits for the command after the caller has closed its end; the wait
// status, or -1.  Frees the pipe.
int host_pipe_close(HostPipe *pipe);
// True for the wait status of a process killed by SIGPIPE, or of a shell
// whose command was.
bool host_killed_by_sigpipe(int status);

}  // namespace doro
