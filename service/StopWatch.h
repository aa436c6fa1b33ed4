#pragma once
// A stopwatch over the high-resolution performance counter. Each timed pass
// uses a stopwatch of its own, so concurrent passes never share readings:
//
//   TProcessStopWatch watch;
//   watch.StartNew();
//   ... work ...
//   watch.StopTiming();
//   watch.ElapsedMilliseconds();   // e.g. 0.412

#include <cstdint>

class TProcessStopWatch {
public:
    // Reads the counter frequency; both readings 0.
    void Reset();
    // Clears the stop reading and takes the start reading.
    void StartTiming();
    // Reset, then StartTiming.
    void StartNew();
    // Takes the stop reading.
    void StopTiming();
    // (stop - start) / frequency * 1000.
    double ElapsedMilliseconds() const;

private:
    int64_t FFrequency = 0;
    int64_t FStartCount = 0;
    int64_t FStopCount = 0;
};
