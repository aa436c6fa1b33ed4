/*
 * Thread ids and tick counters for Linux, all read from CLOCK_MONOTONIC, so they never jump when
 * the wall clock is set.
 */
#include "platform/ThreadInfo.h"

#include <time.h>
#include <unistd.h>

namespace plat {

namespace {
int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }

// Whole milliseconds cut to their low 32 bits, so the count wraps back to 0.
uint32_t GetTickCount() { return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNanoseconds() / 1'000'000)); }

int64_t QueryPerformanceCounter() { return MonotonicNanoseconds(); }

int64_t QueryPerformanceFrequency() { return 1'000'000'000; }

}  // namespace plat
