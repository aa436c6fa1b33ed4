/*
 * Supplies the machine's clocks behind the Clock interface: wall time comes from
 * plat::NowUnixMilliseconds, steady time comes from CLOCK_MONOTONIC, and a wait returns whatever
 * the stop event's own Wait returns.
 */
#include "platform/Clock.h"

#include <time.h>

#include "platform/LocalTime.h"

namespace plat {

namespace {

class TSystemClock final : public Clock {
public:
    int64_t NowUnixMilliseconds() override { return plat::NowUnixMilliseconds(); }
    int64_t SteadyMilliseconds() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
    }
    WaitResult Wait(const ManualResetEvent& AStop, uint32_t AMilliseconds) override {
        return AStop.Wait(AMilliseconds);
    }
};

}  // namespace

Clock& SystemClock() {
    // The instance is never deleted, so it stays usable during static destruction.
    static TSystemClock* const instance = new TSystemClock();
    return *instance;
}

}  // namespace plat
