// Start-up, the run of BEGIN, the record loop and END, and the exit status.
#pragma once

#include <cstdio>

namespace doro {

// The whole run; ends the process.
[[noreturn]] int main_program(int argc, char **argv);

// Writes the usage text to `stream` and ends the process with `status`.
[[noreturn]] void print_usage(int status, FILE *stream);
// The licence notice on standard output, then status 0.
[[noreturn]] void print_licence();
// "Veza Awk 3.0.6", then the licence notice.
[[noreturn]] void print_version();

// Runs the parsed program: BEGIN, the record loop, END, the closing step;
// ends the process with the exit status.
[[noreturn]] void run_program();

// Enters ARGV (the given name, then the operands from `first` on) and ARGC.
void build_ARGV(int first, int argc, const char *name, char **argv);

// Creates and fills ENVIRON from the process environment; the symbol table
// calls it the first time the name ENVIRON is met.
void load_ENVIRON();

// Performs a `name=value` command-line assignment; false when the text has
// no "=" or the name is not valid (the operand is then a file name).
bool command_line_assign(char *text);

}  // namespace doro
