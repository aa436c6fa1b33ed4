#include "platform/ThreadInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

using namespace plat;

TEST(ThreadInfoTest, ThreadIdsAreTheKernelsAndDiffer) {
    EXPECT_EQ(CurrentThreadId(), static_cast<uint32_t>(getpid()));  // the main thread's id is the pid
    std::vector<uint32_t> ids(4);
    std::vector<std::thread> threads;
    for (auto& id : ids) threads.emplace_back([&id] { id = CurrentThreadId(); });
    for (auto& t : threads) t.join();
    std::set<uint32_t> distinct(ids.begin(), ids.end());
    distinct.insert(CurrentThreadId());
    EXPECT_EQ(distinct.size(), ids.size() + 1);
}

TEST(ThreadInfoTest, ClocksRunForwardTogether) {
    EXPECT_EQ(QueryPerformanceFrequency(), 1'000'000'000);
    // Both count CLOCK_MONOTONIC: the tick count is the counter in milliseconds, mod 2^32.
    // Each tick reading is taken between two counter readings, so it must lie between
    // them however long this thread is held up in the middle.
    auto ms = [](int64_t counter) { return static_cast<uint32_t>(static_cast<uint64_t>(counter / 1'000'000)); };
    int64_t counterBefore = QueryPerformanceCounter();
    uint32_t ticksBefore = GetTickCount();
    int64_t counterMiddle = QueryPerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int64_t counterLate = QueryPerformanceCounter();
    uint32_t ticksAfter = GetTickCount();
    int64_t counterAfter = QueryPerformanceCounter();

    EXPECT_GE(counterLate - counterMiddle, 20'000'000);
    // Unsigned differences stay right across a wrap of the tick count too.
    EXPECT_LE(ticksBefore - ms(counterBefore), ms(counterMiddle) - ms(counterBefore));
    EXPECT_LE(ticksAfter - ms(counterLate), ms(counterAfter) - ms(counterLate));
    EXPECT_GE(ticksAfter - ticksBefore, 19u);
}
