// Opening names for reading, writing and appending, with the descriptor
// names under /dev/.
#include "records/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "runtime/msg.h"
#include "runtime/state.h"
#include "values/node.h"

namespace doro {

int open_flags_for_mode(const char *mode) {
    switch (mode[0]) {
    case 'r': return O_RDONLY;
    case 'w': return O_WRONLY | O_CREAT | O_TRUNC;
    case 'a': return O_WRONLY | O_CREAT | O_APPEND;
    default: internal_error();
    }
}

// The descriptor a name under /dev/ stands for when opened with `flags`:
// /dev/stdin for reading, /dev/stdout and /dev/stderr for writing, and
// /dev/fd/ followed by a number in any mode.  -1 when the name stands for
// nothing in that mode.
static int special_descriptor(const char *name, int flags) {
    int fd = descriptor_name_number(name);
    if (fd < 0 || std::strncmp(name, "/dev/fd/", 8) == 0) return fd;
    bool reading = (flags & O_ACCMODE) == O_RDONLY;
    return (fd == 0) == reading ? fd : -1;  // /dev/stdin only read, the others only written
}

int open_descriptor(const char *name, const char *mode) {
    int flags = open_flags_for_mode(mode);
    int fd = -1;
    if (opt_traditional) {
        // "-" is the standard input; written to, it is the standard output,
        // as older awks have it.
        if (name[0] == '-' && name[1] == '\0') fd = (flags & O_ACCMODE) == O_RDONLY ? 0 : 1;
    } else if (platform_owns_descriptor_name(name)) {
        fd = special_descriptor(name, flags);
        if (fd < 0) {  // /dev/stdout for reading and the like: never by path
            errno = EBADF;
            return -1;
        }
    } else {
        fd = platform_open_hook(name, flags);
        struct stat st;
        if (fd < 0 && std::strncmp(name, "/dev/", 5) == 0 && stat(name, &st) != 0)
            fd = special_descriptor(name, flags);
    }
    if (fd < 0) fd = open(name, flags | O_CLOEXEC, CREATE_PERMISSIONS);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) fatal_message("file `%s' is a directory", name);
    return fd;
}

}  // namespace doro
