// Rules the DOS and OS/2 run-time libraries share: program names, path
// names, the search path, and read sizes bounded by the library's buffer.
#pragma once

#include <sys/stat.h>

namespace doro {

// The base name after the last '\' and '/', cut at its first '.',
// lower-cased in place.
char *pc_program_name(char *argv0);
bool pc_is_path_name(const char *name);
bool pc_is_directory_separator(int c);
// A terminal, pipe, empty or large file gets `largest`; a seekable file
// smaller than that gets its size.  -1 with errno when fstat fails.
long pc_read_size(int fd, struct stat *st, long largest);

}  // namespace doro
