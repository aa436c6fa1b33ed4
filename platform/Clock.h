#pragma once
// The clocks a batch player reads and waits on, behind one seam, so that a test can drive
// them (pass a day, step the wall clock) without waiting for real time.
//
//   plat::Clock& clock = plat::SystemClock();
//   clock.NowUnixMilliseconds();          // the wall clock, which an operator or a time server may step
//   clock.SteadyMilliseconds();           // never steps: the distance between two readings is real
//   clock.Wait(stopEvent, 1000);          // up to 1000 ms, or until the event is set
#include <cstdint>

#include "platform/Events.h"

namespace plat {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch, UTC (CLOCK_REALTIME for the system clock).
    virtual int64_t NowUnixMilliseconds() = 0;
    // Milliseconds of a clock that never steps (CLOCK_MONOTONIC), from an arbitrary origin.
    virtual int64_t SteadyMilliseconds() = 0;
    // Waits up to AMilliseconds (INFINITE: no limit) for AStop, as AStop.Wait does.
    virtual WaitResult Wait(const ManualResetEvent& AStop, uint32_t AMilliseconds) = 0;
};

// The machine's clocks; its waits take real time. Never destroyed.
Clock& SystemClock();

}  // namespace plat
