// Opening names for reading as input sources: "-", ordinary files, and the
// special names under /dev/ -- the descriptor names (/dev/stdin,
// /dev/fd/N, ...) and four information files whose text the program makes
// itself (/dev/pid, /dev/ppid, /dev/pgrpid, /dev/user).
//
// Invariants:
// - Special names count only outside --traditional, and only where no real
//   file of that name exists or the platform claims the name as its own.
// - An information file's text is made on its first open and kept for the
//   run; every later open rewinds it.  Closing such a source only rewinds.
//
// Callers: the ARGV walk (main input files) and getline (`getline < file`).
#pragma once

#include <cstddef>

namespace doro {

struct InputSource;

// Opens `name` for reading ("r") as a source: built in `iop` when given (a
// special name gives its table entry's record instead), or none with errno
// telling why.  Fatal "file `%s' is a directory" for a directory.
InputSource *open_source(const char *name, const char *mode, InputSource *iop);

// Makes `iop` an internal text source.  With `allocate`, gives it a buffer
// of `length` + 2 bytes for the caller to fill; without it, rewinds the text
// it already holds (putting back the newline its last record overwrote).
void spec_setup(InputSource *iop, size_t length, bool allocate);

}  // namespace doro
