/*
 * Checks Random, Randomize and SetRandSeed. A range of one or less gives 0, and draws stay within
 * their range and reach every value in it. Reseeding with one seed replays the same sequence while
 * another seed does not, and draws from several threads stay in range while the generator is
 * reseeded.
 */
#include "core/Random.h"

#include <array>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(Random, RangeBelowOneDrawsZero) {
    for (int64_t range : {int64_t{1}, int64_t{0}, int64_t{-1}, INT64_MIN}) {
        EXPECT_EQ(Random(range), 0) << "range " << range;
    }
}

TEST(Random, DrawsEveryValueOfTheRangeAndNothingOutside) {
    Randomize();
    std::array<int, 7> seen{};
    // 7000 draws over 7 values expect about 1000 each, so a value that is never drawn means the
    // draw cannot reach it rather than bad luck.
    for (int i = 0; i < 7000; ++i) {
        const int64_t value = Random(7);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 7);
        ++seen[static_cast<std::size_t>(value)];
    }
    for (int count : seen) EXPECT_GT(count, 0);
}

TEST(Random, SameSeedRepeatsTheSequence) {
    auto draw = [] {
        std::vector<int64_t> values;
        for (int i = 0; i < 50; ++i) values.push_back(Random(1'000'000));
        return values;
    };
    SetRandSeed(42);
    const auto first = draw();
    SetRandSeed(42);
    EXPECT_EQ(draw(), first);
    SetRandSeed(43);
    EXPECT_NE(draw(), first);
}

// Players draw from several threads at once; ThreadSanitizer watches this one.
TEST(Random, ConcurrentDrawsStayInRange) {
    std::vector<std::thread> threads;
    std::array<bool, 4> inRange{};
    for (std::size_t t = 0; t < inRange.size(); ++t) {
        threads.emplace_back([&inRange, t] {
            bool ok = true;
            for (int i = 0; i < 20'000; ++i) {
                const int64_t value = Random(100);
                ok = ok && value >= 0 && value < 100;
            }
            inRange[t] = ok;
        });
    }
    // Reseeding while the threads are already drawing makes the seed and the draws meet in the
    // generator; each thread writes only its own inRange slot, which is read after every join.
    Randomize();
    for (auto& thread : threads) thread.join();
    for (bool ok : inRange) EXPECT_TRUE(ok);
}
