// Rules the DOS and OS/2 run-time libraries share.  pc.cc defines the
// platform routines the two layers have in common (program name, path names,
// the search path, the descriptor names); each layer adds what differs.
#pragma once

#include <sys/stat.h>

namespace doro {

// A terminal, pipe, empty or large file gets `largest`; a seekable file
// smaller than that gets its size.  -1 with errno when fstat fails.
long pc_read_size(int fd, struct stat *st, long largest);

}  // namespace doro
