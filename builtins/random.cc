// The random-number generator behind rand() and srand().
//
// An additive feedback generator: the state is `degree` words of 32 bits;
// each step adds the word at the rear cursor to the word at the front cursor
// (modulo 2^32), and the sum shifted right by one bit is the result.  The
// front cursor runs `separation` words ahead of the rear one, both wrapping
// at the end of the state, so front - rear is always the separation modulo
// the degree.  Seeding fills the state with a linear congruential sequence
// and throws away ten rounds of results.
//
// The state lives in an area whose first word records the mode ("type") and,
// once the generator has moved to another area, the rear position as
// 5 × rear + type.  The mode table keeps the generator's general form; the
// built-ins always hand it 512 bytes and so always use degree 63.
//
// The generator is this system's own, not the platform's, so that a seed
// gives the same numbers on every build.

#include "builtins/random.h"

#include <ctime>

namespace doro {

namespace {

struct RandomMode {
    int degree;
    int separation;
};

}  // namespace

// Indexed by type.  Type 0 (no state words) is not offered by initstate.
// ORDER RANDOM_TYPES: the type word is RANDOM_TYPES × rear + type.
constexpr int RANDOM_TYPES = 5;
constexpr RandomMode random_modes[RANDOM_TYPES] = {{0, 0}, {7, 3}, {15, 1}, {31, 3}, {63, 1}};
constexpr int RANDOM_DEFAULT_TYPE = 4;

static_assert(RANDOM_AREA_BYTES >= (random_modes[RANDOM_DEFAULT_TYPE].degree + 1) * sizeof(uint32_t),
              "the built-ins' area must take the largest mode");

namespace {

struct RandomGenerator {
    uint32_t *area;          // type word, then the state
    uint32_t *random_state;  // area + 1
    uint32_t *end;           // random_state + degree
    uint32_t *front;
    uint32_t *rear;
    int type;
    int degree;
    int separation;
    bool first_use;     // rand and srand have not run yet
    int32_t last_seed;  // what the next srand returns
};

}  // namespace

// The built-ins' one area.  Until the first use the generator points at it
// unseeded (all zeros), so a stray random_next reads valid words.
static uint32_t random_area[RANDOM_AREA_BYTES / sizeof(uint32_t)];

constexpr int DEFAULT_DEGREE = random_modes[RANDOM_DEFAULT_TYPE].degree;
constexpr int DEFAULT_SEPARATION = random_modes[RANDOM_DEFAULT_TYPE].separation;

static RandomGenerator gen = {.area = random_area,
                       .random_state = random_area + 1,
                       .end = random_area + 1 + DEFAULT_DEGREE,
                       .front = random_area + 1 + DEFAULT_SEPARATION,
                       .rear = random_area + 1,
                       .type = RANDOM_DEFAULT_TYPE,
                       .degree = DEFAULT_DEGREE,
                       .separation = DEFAULT_SEPARATION,
                       .first_use = true,
                       .last_seed = 1};

// The type word saved in the current area when the generator leaves it.
static void record_rear()
{
    gen.area[0] = static_cast<uint32_t>(RANDOM_TYPES * (gen.rear - gen.random_state) + gen.type);
}

static void use_area(uint32_t *area, int type)
{
    gen.area = area;
    gen.random_state = area + 1;
    gen.type = type;
    gen.degree = random_modes[type].degree;
    gen.separation = random_modes[type].separation;
    gen.end = gen.random_state + gen.degree;
}

// The first use of rand or srand: the built-ins' area seeded with 1.
static void first_use()
{
    initstate(1, random_area, sizeof random_area);
    gen.first_use = false;
}

bool initstate(uint32_t seed, uint32_t *area, size_t size)
{
    int type = RANDOM_TYPES - 1;  // the largest mode whose state fits
    while (type > 0 && (random_modes[type].degree + 1) * sizeof(uint32_t) > size) type--;
    if (type == 0) return false;  // too small for any mode with state words
    area[0] = static_cast<uint32_t>(type);
    use_area(area, type);
    random_seed(seed);
    return true;
}

bool setstate(uint32_t *area)
{
    record_rear();  // first, so that switching to the same area resumes in place
    int type = static_cast<int>(area[0] % RANDOM_TYPES);
    uint32_t rear = area[0] / RANDOM_TYPES;
    if (type == 0 || rear >= static_cast<uint32_t>(random_modes[type].degree))
        return false;  // not an area initstate prepared
    use_area(area, type);
    gen.rear = gen.random_state + rear;
    gen.front = gen.random_state + (rear + gen.separation) % gen.degree;
    return true;
}

void random_seed(uint32_t seed)
{
    uint32_t *state = gen.random_state;
    state[0] = seed;
    for (int i = 1; i < gen.degree; i++) state[i] = 1103515245u * state[i - 1] + 12345u;
    gen.front = state + gen.separation;
    gen.rear = state;
    for (int i = 0; i < 10 * gen.degree; i++) (void)random_next();
}

uint32_t random_next()
{
    *gen.front += *gen.rear;
    uint32_t result = *gen.front >> 1;
    if (++gen.front >= gen.end) {
        gen.front = gen.random_state;
        ++gen.rear;  // behind the front, so it cannot pass the end here
    } else if (++gen.rear >= gen.end) {
        gen.rear = gen.random_state;
    }
    return result;
}

double rand_value()
{
    if (gen.first_use) {
        first_use();
        random_seed(1);
    }
    return random_next() / static_cast<double>(RANDOM_MAX);
}

double srand_value(bool has_seed, int32_t seed)
{
    double previous = gen.last_seed;
    if (gen.first_use)
        first_use();
    else
        setstate(random_area);
    if (!has_seed) seed = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));
    gen.last_seed = seed;
    random_seed(static_cast<uint32_t>(seed));
    return previous;
}

}  // namespace doro
