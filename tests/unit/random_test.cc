// Unit tests of the generator behind rand() and srand().  Expected numbers
// come from a second, plain implementation kept here (the state as an array,
// positions as indices taken modulo the degree), never from running the
// generator under test.  Tests that depend on the generator being unused run
// in a fresh process.
#include "builtins/random.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace doro;

// The reference generator: `degree` words seeded by the linear congruence
// x' = 1103515245 x + 12345 (mod 2^32), the front index `separation` ahead
// of the rear one, ten rounds thrown away.
struct Reference {
    std::vector<uint64_t> words;
    size_t front, rear;

    Reference(uint32_t seed, size_t degree = 63, size_t separation = 1)
        : words(degree), front(separation), rear(0)
    {
        words[0] = seed;
        for (size_t i = 1; i < degree; i++)
            words[i] = (1103515245ull * words[i - 1] + 12345ull) % 4294967296ull;
        for (size_t i = 0; i < 10 * degree; i++) next();
    }

    uint32_t next()
    {
        words[front] = (words[front] + words[rear]) % 4294967296ull;
        uint32_t value = static_cast<uint32_t>(words[front] / 2);
        front = (front + 1) % words.size();
        rear = (rear + 1) % words.size();
        return value;
    }

    std::vector<double> rand_values(int count)
    {
        std::vector<double> out;
        for (int i = 0; i < count; i++) out.push_back(next() / 2147483647.0);
        return out;
    }
};

std::vector<double> draw(int count)
{
    std::vector<double> out;
    for (int i = 0; i < count; i++) out.push_back(rand_value());
    return out;
}

// Runs `body` in a fresh process (the death-test child re-executes this
// binary), where the generator has never been used.  The child writes its
// failures to standard error, where the death test shows them, and exits
// with 1 if there were any.
template <typename F>
void in_fresh_process(F body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::testing::TestPartResultArray results;
            {
                ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
                body();
            }
            int failures = 0;
            for (int i = 0; i < results.size(); i++) {
                const ::testing::TestPartResult &r = results.GetTestPartResult(i);
                if (!r.failed()) continue;
                failures++;
                fprintf(stderr, "%s:%d: %s\n", r.file_name(), r.line_number(), r.message());
            }
            std::exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Rand, WithoutSrandFollowsSeedOne)
{
    in_fresh_process([] {
        EXPECT_EQ(draw(10), Reference(1).rand_values(10));
        EXPECT_EQ(srand_value(true, 5), 1.0);  // rand alone leaves the last seed at 1
        EXPECT_EQ(draw(10), Reference(5).rand_values(10));
    });
}

TEST(Srand, ReturnsThePreviousSeedAndRestartsTheSequence)
{
    in_fresh_process([] {
        EXPECT_EQ(srand_value(true, 5), 1.0);  // first use of the generator
        EXPECT_EQ(draw(10), Reference(5).rand_values(10));
        EXPECT_EQ(srand_value(true, 5), 5.0);
        EXPECT_EQ(draw(10), Reference(5).rand_values(10));
        EXPECT_EQ(srand_value(true, -7), 5.0);
        EXPECT_EQ(draw(3), Reference(static_cast<uint32_t>(-7)).rand_values(3));
        EXPECT_EQ(srand_value(true, 0), -7.0);
        EXPECT_EQ(draw(3), Reference(0).rand_values(3));
    });
}

TEST(Srand, WithoutSeedUsesTheTimeOfDay)
{
    in_fresh_process([] {
        time_t before = time(nullptr);
        EXPECT_EQ(srand_value(false, 0), 1.0);
        std::vector<double> values = draw(5);
        time_t after = time(nullptr);
        double seed = srand_value(true, 1);
        EXPECT_GE(seed, static_cast<double>(before));
        EXPECT_LE(seed, static_cast<double>(after));
        EXPECT_EQ(values, Reference(static_cast<uint32_t>(seed)).rand_values(5));
    });
}

TEST(Rand, ValuesStayWithinZeroAndOne)
{
    srand_value(true, 12345);
    double lo = 1, hi = 0;
    for (int i = 0; i < 100000; i++) {
        double v = rand_value();
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 0.001);  // and they spread over the whole range
    EXPECT_GT(hi, 0.999);
}

// Switching back to the same area resumes where the generator was, whatever
// the rear position, including the last word (the front then wraps to 0).
TEST(RandomGenerator, SetstateOnTheSameAreaResumesInPlace)
{
    in_fresh_process([] {
        static uint32_t area[RANDOM_AREA_BYTES / sizeof(uint32_t)];
        for (int drawn : {0, 1, 62, 100, 125}) {
            SCOPED_TRACE(drawn);
            ASSERT_TRUE(initstate(42, area, sizeof area));
            Reference ref(42);
            for (int i = 0; i < drawn; i++) EXPECT_EQ(random_next(), ref.next());
            ASSERT_TRUE(setstate(area));
            EXPECT_EQ(area[0], 5u * (drawn % 63) + 4);  // 5 × rear + type
            for (int i = 0; i < 70; i++) EXPECT_EQ(random_next(), ref.next());
        }
    });
}

TEST(RandomGenerator, AreaSizeChoosesTheMode)
{
    in_fresh_process([] {
        static uint32_t area[RANDOM_AREA_BYTES / sizeof(uint32_t)];
        ASSERT_TRUE(initstate(9, area, 128));  // degree 31, separation 3
        Reference ref(9, 31, 3);
        for (int i = 0; i < 100; i++) EXPECT_EQ(random_next(), ref.next());

        ASSERT_FALSE(initstate(9, area, 16));  // too small: the generator stays
        for (int i = 0; i < 10; i++) EXPECT_EQ(random_next(), ref.next());

        static uint32_t foreign[2] = {5 * 40 + 3};  // a rear the mode does not have
        EXPECT_FALSE(setstate(foreign));
        foreign[0] = 5 * 2;  // type 0: no state words
        EXPECT_FALSE(setstate(foreign));
        for (int i = 0; i < 10; i++) EXPECT_EQ(random_next(), ref.next());
    });
}

}  // namespace
