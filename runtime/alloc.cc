// Checked allocation.
#include "runtime/alloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "runtime/msg.h"

namespace doro {

void memory_fatal(const char *routine, const char *object) {
    fatal_message("%s: %s: can't allocate memory (%s)", routine, object, std::strerror(errno));
}

void *checked_malloc(size_t size, const char *routine, const char *object) {
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) memory_fatal(routine, object);
    return p;
}

void *checked_realloc(void *old, size_t size, const char *routine, const char *object) {
    void *p = std::realloc(old, size == 0 ? 1 : size);
    if (p == nullptr) memory_fatal(routine, object);
    return p;
}

size_t allocated_size(void *p) {
#if defined(__GLIBC__)
    return malloc_usable_size(p);
#else
    (void)p;
    return 0;
#endif
}

}  // namespace doro
