// The run-time services whose behaviour differs between the builds.  The
// host (POSIX), DOS and OS/2 layers each implement every routine here; the
// core calls them and never asks which layer it has.  Platform code knows
// nothing of Node: it takes bytes and descriptors and returns integers and
// error numbers.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>

namespace doro {

// ===========================================================================
// Names and paths
// ===========================================================================

// The name used in messages, derived from the command name as given; may
// rewrite `argv0` in place and return a pointer into it.
char *derive_program_name(char *argv0);
// Adjusts the argument vector at start-up.
void platform_arg_fixup(int *argc, char ***argv);
// Program-file search path used when AWKPATH is unset or empty, and the
// separator of its entries.
extern const char default_search_path[];
extern const char search_path_separator;
// True when a program-file name is opened directly instead of searched.
bool is_path_name(const char *name);
// True for the bytes that end a directory part of a path.
bool is_directory_separator(int c);

// ===========================================================================
// Descriptors
// ===========================================================================

// Consulted first when a name is opened: a descriptor for a name the layer
// handles itself, or -1.  `flags` are the open(2) flags.  (No layer here
// has such names.)
int platform_open_hook(const char *name, int flags);
// The descriptor a descriptor name stands for: 0 for /dev/stdin, 1 for
// /dev/stdout, 2 for /dev/stderr, N for /dev/fd/ followed by a decimal
// number N (read as a number, its fraction dropped), or -1 for any other
// name, a negative number and a /dev/fd/ without digits.
int descriptor_name_number(const char *name);
// True when `name` stands for one of the process's own descriptors here
// (a descriptor name, above), even though a file of that name may exist:
// such names must never be reopened by path.  On this host they exist as
// files, and reopening one would, for example, truncate a redirected
// standard output; the systems the DOS and OS/2 layers stand for have no
// such files at all.
bool platform_owns_descriptor_name(const char *name);
// Size of the read area for a new input on `fd`; leaves the file's status in
// `st` (cleared, not filled, for a terminal).  Returns -1 with errno set
// when the status cannot be obtained.
long preferred_read_size(int fd, struct stat *st);
// Reads from a descriptor as the run-time library does (the DOS layer's
// text mode drops carriage returns and stops at Ctrl-Z).
ssize_t platform_read(int fd, char *buf, size_t size);

// ===========================================================================
// Commands
// ===========================================================================

// A command pipe: for reading, the descriptor delivers the command's
// output; for writing, what is written becomes its input.
struct CommandPipe;
// Starts `command`; returns the pipe and its descriptor in `*fd`, or none
// with errno set.
CommandPipe *command_pipe_open(const char *command, bool for_reading, int *fd);
// Ends the pipe after the caller has closed its descriptor (or the stream
// over it): waits for the command and returns the status the platform
// reports for it.
int command_pipe_close(CommandPipe *pipe);
// True when `status`, from command_pipe_close of a pipe read from, says the
// command was ended for writing to the pipe after this process had closed
// its end: the program stopped reading early, no failure of the command.
bool command_ended_by_closed_pipe(int status);
// Runs a command line through the command interpreter; returns the status
// word (the command's exit status is in bits 8 to 15).
int run_command(const char *command);

// ===========================================================================
// Program text
// ===========================================================================

// How many bytes of program text the lexer skips at the start of a token,
// given the `available` bytes from there (0: nothing to skip).  The OS/2
// build skips a line's rest from "extproc " on, so that a command file's
// extproc line is ignored; the other builds skip nothing.  The answer is
// exact when the text runs to the end of its line or of the program.
size_t platform_token_skip(const char *text, size_t available);

// ===========================================================================
// Process identity
// ===========================================================================

long process_number();
long parent_process_number();
long process_group_number();
long user_id();
long effective_user_id();
long group_id();
long effective_group_id();
// Supplementary groups: up to `max` ids stored in `groups`; the count.
int group_list(long *groups, int max);

// ===========================================================================
// Memory
// ===========================================================================

// The bytes usable in a block from malloc or realloc (at least the size
// asked for).
size_t platform_block_size(void *block);

// ===========================================================================
// Stack
// ===========================================================================

// Runs `body(argc, argv)` on a stack of `size` bytes, or of the largest size
// below it that the platform can give, and returns what `body` returns (a
// body that ends the process never returns).  Before `body` starts,
// `*granted` holds the bytes it may use, measured down from its own frame;
// that is the room of the program's own stack when no stack could be made.
// A segmentation fault on that stack is still delivered to the handler
// installed with an alternate signal stack (`install_fault_stack`).
int run_with_stack(size_t size, size_t *granted, int (*body)(int, char **), int argc, char **argv);
// Gives the calling thread an alternate signal stack, so that a handler can
// run when its stack is used up.
void install_fault_stack();

// ===========================================================================
// Time
// ===========================================================================

// Formats `tm` as strftime does; 0 when the result does not fit in `size`.
size_t platform_strftime(char *buf, size_t size, const char *format, const struct tm *tm);

}  // namespace doro
