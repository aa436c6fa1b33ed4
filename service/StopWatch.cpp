/*
 * Times one pass with the performance counter: StartNew reads the frequency and the start count,
 * StopTiming the stop count, and ElapsedMilliseconds divides their difference by the frequency.
 */
#include "service/StopWatch.h"

#include "platform/ThreadInfo.h"

void TProcessStopWatch::Reset() {
    FFrequency = plat::QueryPerformanceFrequency();
    FStartCount = 0;
    FStopCount = 0;
}

void TProcessStopWatch::StartTiming() {
    // Until StopTiming runs again, the elapsed time is taken against a zero stop count.
    FStopCount = 0;
    FStartCount = plat::QueryPerformanceCounter();
}

void TProcessStopWatch::StartNew() {
    Reset();
    StartTiming();
}

void TProcessStopWatch::StopTiming() { FStopCount = plat::QueryPerformanceCounter(); }

double TProcessStopWatch::ElapsedMilliseconds() const {
    if (FFrequency == 0) return 0.0;  // never reset: no frequency to divide by
    return static_cast<double>(FStopCount - FStartCount) / static_cast<double>(FFrequency) * 1000.0;
}
