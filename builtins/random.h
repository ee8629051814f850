// The random-number generator behind rand() and srand(): an additive
// feedback generator of degree 63 with its own seeding, so that a seed gives
// the same sequence on every build.  There is one generator per run; its
// state is made on the first use of rand or srand.  Nothing here knows of
// Node: the built-ins convert their arguments and results.
//
// Tested by tests/unit/random_test.cc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace doro {

// Size of the state area the built-ins hand to initstate: a type word and
// the 63 state words fit with room to spare.
constexpr size_t RANDOM_AREA_BYTES = 512;
// Largest value of random_next.
constexpr uint32_t RANDOM_MAX = 2147483647;

// ===========================================================================
// The generator
// ===========================================================================

// Makes `area` (`size` bytes) the generator's state, using the largest mode
// whose words fit after the area's type word, and seeds it with `seed`.
// Returns false, leaving the generator as it was, when the area is too small.
bool initstate(uint32_t seed, uint32_t *area, size_t size);
// Records the rear position in the current area and resumes from `area`,
// which initstate has prepared.  Returns false, leaving the generator as it
// was, when `area` holds no usable type word.
bool setstate(uint32_t *area);
// Seeds the current state with `seed` and runs the generator ten times round
// its degree.
void random_seed(uint32_t seed);
// The next number, 0 .. RANDOM_MAX.
uint32_t random_next();

// ===========================================================================
// rand and srand
// ===========================================================================

// rand(): the next number divided by RANDOM_MAX, in [0, 1] (1 itself can
// come).  The first use of the generator seeds it with 1.
double rand_value();
// srand(): reseeds with `seed`, or with the time of day in seconds when
// `has_seed` is false, and returns the previous seed (1 for the first call).
// The built-in converts its argument to the 32-bit seed (truncated toward
// zero).
double srand_value(bool has_seed, int32_t seed);

}  // namespace doro
