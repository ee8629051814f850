// Checked allocation and the one growth policy: every buffer or table that
// grows with the user's input doubles through `grow_array`, and an
// allocation that fails ends the run with a message naming the routine and
// the object ("%s: %s: can't allocate memory (%s)"), never with an
// exception or a null pointer.
//
// Callers: every module that allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace doro {

// Fatal "%s: %s: can't allocate memory (%s)" with the routine and object.
[[noreturn]] void memory_fatal(const char *routine, const char *object);

// Checked allocation: the memory, or a fatal allocation message naming the
// routine and the object.  A size of 0 allocates one byte.
void *checked_malloc(size_t size, const char *routine, const char *object);
void *checked_realloc(void *p, size_t size, const char *routine, const char *object);

// Frees the buffer `*p` points at when the scope is left, unless the scope
// set the pointer to none first (the buffer was handed over): a transfer
// out of a function call (next, nextfile, exit) unwinds through the
// routines that build texts.
struct FreeOnUnwind {
    char **p;
    ~FreeOnUnwind() { std::free(*p); }
};

// The capacity that holds `needed`: `capacity` (or `minimum` when it is
// smaller) doubled as often as it takes, or `needed` itself once doubling
// would overflow (the allocation then fails with its message).
constexpr size_t grown_capacity(size_t capacity, size_t needed, size_t minimum) {
    size_t size = capacity < minimum ? minimum : capacity;
    while (size < needed) size = size > SIZE_MAX / 2 ? needed : size * 2;
    return size;
}
static_assert(grown_capacity(0, 1, 4) == 4 && grown_capacity(4, 5, 4) == 8 && grown_capacity(8, 100, 4) == 128);

// Grows the array `p` of `*capacity` elements to hold at least `needed`,
// doubling from `minimum`; the elements kept are moved, the new ones are
// not initialised.  Returns the array (which may have moved) with
// `*capacity` updated; nothing changes when it already holds `needed`.
template <typename T>
[[nodiscard]] T *grow_array(T *p, size_t *capacity, size_t needed, size_t minimum, const char *routine,
                            const char *object) {
    if (needed <= *capacity && p != nullptr) return p;
    size_t size = grown_capacity(*capacity, needed, minimum);
    p = static_cast<T *>(checked_realloc(p, size * sizeof(T), routine, object));
    *capacity = size;
    return p;
}

}  // namespace doro
