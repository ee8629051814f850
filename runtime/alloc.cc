// Checked allocation.
#include "runtime/alloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/msg.h"

namespace doro {

// Wraps malloc and realloc so that a failed allocation never returns: memory_fatal reports the
// routine, the object and the errno text through fatal_message, which exits with status 2.
void memory_fatal(const char *routine, const char *object) {
    fatal_message("%s: %s: can't allocate memory (%s)", routine, object, std::strerror(errno));
}

void *checked_malloc(size_t size, const char *routine, const char *object) {
    // A size of 0 is raised to one byte, so a null result can only mean failure.
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) memory_fatal(routine, object);
    return p;
}

void *checked_realloc(void *old, size_t size, const char *routine, const char *object) {
    void *p = std::realloc(old, size == 0 ? 1 : size);
    if (p == nullptr) memory_fatal(routine, object);
    return p;
}

}  // namespace doro
