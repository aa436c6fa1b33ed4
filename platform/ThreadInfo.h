#pragma once
// Thread ids and clocks.
#include <cstdint>

namespace plat {

// The kernel thread id of the calling thread (gettid), e.g. 0x0000A1F3.
uint32_t CurrentThreadId();
// CLOCK_MONOTONIC in milliseconds, modulo 2^32 (wraps after about 49.7 days).
uint32_t GetTickCount();
// CLOCK_MONOTONIC in nanoseconds; the frequency is therefore 1,000,000,000.
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();

}  // namespace plat
