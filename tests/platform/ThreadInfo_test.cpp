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
  int64_t counterBefore = QueryPerformanceCounter();
  uint32_t ticksBefore = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int64_t counterAfter = QueryPerformanceCounter();
  uint32_t ticksAfter = GetTickCount();
  // Both count CLOCK_MONOTONIC: the tick count is the counter in milliseconds, mod 2^32.
  EXPECT_GE(counterAfter - counterBefore, 20'000'000);
  uint32_t tickSpan = ticksAfter - ticksBefore;  // unsigned: right across a wrap too
  EXPECT_GE(tickSpan, 19u);
  EXPECT_LE(static_cast<int64_t>(tickSpan), (counterAfter - counterBefore) / 1'000'000 + 1);
  uint32_t ticks = GetTickCount();
  uint32_t fromCounter = static_cast<uint32_t>(static_cast<uint64_t>(QueryPerformanceCounter() / 1'000'000));
  EXPECT_LE(fromCounter - ticks, 1u);
}
