// Rules the DOS and OS/2 run-time libraries share.
#include "platform/pc/pc.h"

#include <unistd.h>

#include <cctype>
#include <cstring>

#include "platform/host/host.h"
#include "platform/platform.h"

namespace doro {

const char default_search_path[] = ".;c:/lib/awk;c:/veza/lib/awk";
const char search_path_separator = ';';

// The base name after the last '\' and '/', cut at its first '.',
// lower-cased in place: "C:\BIN\DORO.EXE" gives "doro".
char *derive_program_name(char *argv0) {
    char *name = argv0;
    if (char *p = std::strrchr(name, '\\')) name = p + 1;
    if (char *p = std::strrchr(name, '/')) name = p + 1;
    if (char *p = std::strchr(name, '.')) *p = '\0';
    for (char *p = name; *p != '\0'; p++) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return name;
}

bool is_path_name(const char *name) { return std::strpbrk(name, "/:\\") != nullptr; }

bool is_directory_separator(int c) { return c == ':' || c == '\\' || c == '/'; }

long pc_read_size(int fd, struct stat *st, long largest) {
    std::memset(st, 0, sizeof *st);
    if (isatty(fd)) return largest;  // the cleared status is not a status
    if (fstat(fd, st) != 0) return -1;
    if (lseek(fd, 0, SEEK_SET) < 0) return largest;  // a pipe or device
    if (st->st_size >= 1 && st->st_size < largest) return static_cast<long>(st->st_size);
    return largest;
}

}  // namespace doro
