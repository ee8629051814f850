// The sandbox of the libFuzzer targets: each input runs in a child process
// that cannot run commands, writes files only inside a scratch directory,
// has a time and a memory budget, and hands its coverage back to the
// fuzzer.  A child that ends by a fatal AWK error, by its budget or by a
// closed pipe is an ordinary outcome; a child killed by any other signal
// (a sanitizer report aborts, and so does an internal error in this test
// build) is a finding: the parent prints the child's messages and aborts, so that
// libFuzzer saves the input.
//
// The linker routes doro's calls of exit, system, posix_spawn, open,
// malloc, calloc and realloc through the sandbox (--wrap):
// - system runs nothing and gives 0; posix_spawn starts `cat` instead of
//   the command (a command's output is then empty, and what is written to
//   it is read and dropped);
// - open for writing, creating or appending confines the name to the
//   scratch directory (a name outside it becomes one file inside it);
// - malloc, calloc and realloc fail once the child has asked for more than
//   its memory budget in all, which doro reports as a fatal error;
// - exit hands the coverage back and leaves at once.
#pragma once

#include <cstddef>
#include <string>

namespace doro_fuzz {

// The scratch directory (made once, emptied after every input).
const std::string &scratch_directory();

// Writes `size` bytes at `data` into the scratch file `name`.
void write_scratch_file(const char *name, const void *data, size_t size);

// Runs `body(arg)` in a sandboxed child with standard input and output on
// /dev/null and its standard error in a scratch file, and waits for it; an
// abnormal end aborts this process after printing the child's messages.
// `seconds` is the child's time budget.
void run_sandboxed(void (*body)(void *), void *arg, unsigned seconds);

}  // namespace doro_fuzz
