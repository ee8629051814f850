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

// Starts `command` through `shell` with its standard input on `in_fd` and
// its standard output on `out_fd` (-1 keeps this process's own); returns the
// process id, or -1 with errno set when the interpreter cannot be started.
pid_t host_spawn(Interpreter shell, const char *command, int in_fd, int out_fd);
// Waits for a process started by host_spawn; its wait status, or -1.
int host_wait(pid_t pid);

// The layers whose commands run concurrently at the other end of a real
// pipe (host and OS/2) share platform/host/pipes.cc for the command-pipe
// routines; each names the interpreter its run time would use.
Interpreter command_interpreter();

}  // namespace doro
