// Command-line option scanner: single-letter options (clustered or apart,
// with attached or detached arguments) and long options written `--name`,
// `--name=value` or as the argument of `-W`, abbreviated to any prefix that
// names one row of the caller's table.
//
// Start-up calls `next_option` until it returns -1 and then takes
// argv[opt_index] onwards as operands. Scanning stops at the first operand or
// after `--`; arguments are never reordered. The state lives in the globals
// below and serves the one scan of the command line; nothing restarts it but
// `reset_option_scanner`. Diagnostics go to standard error, headed by argv[0],
// and only while `opt_messages` is non-zero.
#pragma once

#include <cstdint>

namespace doro {

// One row of a long-option table; a row whose `name` is null ends the table.
struct LongOption {
    const char *name;
    int takes_arg;      // 0: no argument; 1: an argument is required
    int32_t *set_flag;  // when not null, receives `value` and the option returns 0
    int32_t value;      // stored through `set_flag`, or returned
};

extern int opt_index;       // next argument to examine; starts at 1
extern char *opt_arg;       // argument of the option just returned, or null
extern int opt_error_char;  // after `?`: the letter or the row's `value` concerned
                            // (0 for an unknown or ambiguous long option)
extern int opt_messages;    // non-zero: print diagnostics; starts at 0

// Scans the next option of argv. `option_string` lists the letters: a
// following ':' means the letter needs an argument, a following ';' means its
// argument names a long option (`-W name`); a leading '+' is allowed and
// changes nothing (scanning always stops at the first operand). Returns the
// letter, or for a long option the row's `value` (0 when `set_flag` received
// it; `long_index`, when not null, receives the row number), or the -W letter
// with `opt_arg` = its text when that names no row, or '?' on any error (with
// `opt_error_char` set), or -1 when no options remain.
[[nodiscard]] int next_option(int argc, char *const *argv, const char *option_string,
                              const LongOption *long_options, int *long_index);

// Puts every part of the scanner back as it was before its first call
// (`opt_messages` included), so the next call reads POSIXLY_CORRECT again.
// For start-up and unit tests only.
void reset_option_scanner();

}  // namespace doro
