// Opening names: the mode texts, and the descriptor names under /dev/ that
// stand for the process's own standard streams and inherited descriptors.
// Special names count only outside --traditional, and only where no real
// file of that name exists -- unless the platform layer claims the name as
// its own (on the host, /dev/stdout exists as a file, yet reopening it by
// path would truncate a redirected standard output).
//
// Called by the redirections (output files), the program-file search and
// the record reader (input files).
#pragma once

namespace doro {

// Permission bits of every file created by name, less the process's mask.
constexpr int CREATE_PERMISSIONS = 0666;

// open(2) flags for a mode text: "r" read-only; "w" write-only, create,
// truncate; "a" write-only, create, append.  Any other first byte is an
// internal error.
int open_flags_for_mode(const char *mode);

// Opens `name` for the mode ("r", "w" or "a") and returns a descriptor, or
// -1 with errno telling why.  A special name gives the descriptor it
// stands for (0, 1, 2 or N), not a duplicate: closing it is the caller's
// decision.  Fatal "file `%s' is a directory" when the descriptor is a
// directory.
int open_descriptor(const char *name, const char *mode);

}  // namespace doro
