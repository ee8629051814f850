// Redirections and output: the list of open output files, output pipes,
// input files and input pipes (keyed by the target's text), the `print`
// and `printf` statements, the write routine they share, the `close` and
// `fflush` built-ins, and the closing of everything at exit.
//
// Invariants:
// - One entry per open target text and kind; `>` and `>>` to one name share
//   an entry.  An entry moves to the front of `redirections` when it is
//   created and whenever it is (re)opened, so the last entry is the one
//   opened longest ago.
// - An entry for an output target has `stream` (or none after
//   `close_lru_file`, which sets REDIR_REOPEN_APPEND); an input entry has
//   `input`; a pipe of either direction holds the platform's handle in
//   `pipe_stream`.
// - The standard streams are shared, never closed: an entry whose `stream`
//   is one of them stays open when closed.
//
// Called by the interpreter (statements and built-ins), the driver (at
// exit), `system` (flush before a command) and the record reader (getline).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "values/node.h"

namespace doro {

struct InputSource;
struct CommandPipe;

// Output streams the run makes get a buffer of this size, and so does a
// standard output that is not a terminal: one write system call per 64 KiB
// of output instead of one per 4 KiB, the C library's choice for pipes.
constexpr size_t OUTPUT_BUFFER_SIZE = 64 * 1024;

// Redirection flags.
constexpr int REDIR_FILE = 0x1;              // target is a file
constexpr int REDIR_PIPE = 0x2;              // target is a command
constexpr int REDIR_READ = 0x4;              // opened for getline
constexpr int REDIR_WRITE = 0x8;             // opened for output
constexpr int REDIR_APPEND = 0x10;           // `>>`
constexpr int REDIR_UNBUFFERED = 0x20;       // terminal or output pipe: flush after every record
constexpr int REDIR_REOPEN_APPEND = 0x40;    // stream closed to free a descriptor; reopen appending
constexpr int REDIR_AT_EOF = 0x80;           // input reached its end; stays until close
constexpr int REDIR_WRITE_REPORTED = 0x100;  // a failed write to it was reported: not again at close

struct Redirection {
    int redir_flags;
    char *target;             // NUL-terminated copy of the target text (plus a spare byte)
    size_t target_len;
    FILE *stream;             // output files and pipes; a standard stream for /dev/stdout etc.
    CommandPipe *pipe_stream; // a command of either direction: the platform's handle
    InputSource *input;       // input files and input pipes
    char *buffer;             // `stream`'s buffer when we gave it one, else none
    Redirection *prev;
    Redirection *next;
};

// The list head; newest (re)opened first.
extern Redirection *redirections;

// ===========================================================================
// Finding and opening
// ===========================================================================

// The entry for the redirection node `redir` (Node_redirect_*, `left` =
// target expression), opened if needed.  None only when an input file
// cannot be opened; then the error number is stored in `*errslot` (when
// given).  Output failures are fatal.
Redirection *redirect(Node *redir, int *errslot);
// The first entry whose target equals the text, or none (a zero length
// never matches).
Redirection *find_redirection(const char *text, size_t len);
// Closes and frees the entry; returns the closing status (0, -1, or a pipe
// command's status).  With `warn`, warns that the program did not close it.
int close_redirection(Redirection *rp, bool warn);
// Closes the output file opened longest ago to free a descriptor; fatal
// "too many pipes or input files open" when there is none.
void close_lru_file();

// Starts the entry's command with its output as the entry's `input`; false
// with errno set when it cannot be started.
bool open_input_pipe(Redirection *rp);
// Closes the entry's input source and ends its command: the command's
// status as the platform reports it.
int close_input_pipe(Redirection *rp);

// ===========================================================================
// Writing
// ===========================================================================

// Writes `count` elements of `size` bytes to `stream`; with `flush`, flushes
// a terminal standard output or an unbuffered entry.  Ends the run with
// "%s to \"%s\" failed (%s)" (caller, target or "standard output") on failure.
void guarded_write(const void *bytes, size_t size, size_t count, FILE *stream, const char *caller,
                   Redirection *rp, bool flush);
// Flushes standard output, standard error and every output entry; returns
// the number that failed (each one warned about).
int flush_all_output();
// Closes every entry, then flushes the standard streams; returns the number
// of failures.  Under --lint, names every entry the program left open.
int close_all_at_exit();
// Finds out whether standard output is a terminal and gives it, when not,
// its large buffer; start-up calls it once, before anything is printed.
void init_output();

// ===========================================================================
// Statements and built-ins
// ===========================================================================

// The `print` statement (Node_K_print: `left` = expression list, `right` =
// redirection or none).
void do_print(Node *tree);
// The `printf` statement (Node_K_printf, same shape).
void do_printf(Node *tree);
// The built-ins `close(name)` and `fflush([name])`, with the routine shape
// of builtins/builtin.h.
Node *do_close(Node *args);
Node *do_fflush(Node *args);

// ERRNO := text (a new string value).
void set_ERRNO(const char *text);

}  // namespace doro
