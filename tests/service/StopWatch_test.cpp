/*
 * Checks TProcessStopWatch: a 20 ms sleep between StartNew and StopTiming reads at least 19.9 ms,
 * and after Reset, as on a fresh watch, the reading is 0.
 */
#include "service/StopWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(ProcessStopWatch, MeasuresTheTimeBetweenStartAndStop) {
    TProcessStopWatch watch;
    watch.StartNew();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    watch.StopTiming();
    // The upper bound only rules out a reading far past the sleep.
    EXPECT_GE(watch.ElapsedMilliseconds(), 19.9);
    EXPECT_LT(watch.ElapsedMilliseconds(), 20000.0);
}

TEST(ProcessStopWatch, ResetClearsBothReadings) {
    TProcessStopWatch watch;
    watch.StartNew();
    watch.StopTiming();
    watch.Reset();
    EXPECT_EQ(watch.ElapsedMilliseconds(), 0.0);
    EXPECT_EQ(TProcessStopWatch().ElapsedMilliseconds(), 0.0) << "a watch never reset reads 0";
}

}  // namespace
