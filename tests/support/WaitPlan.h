#pragma once
// A plan for the waits of a thread under test, which the thread's wait seam (WaitForEvents)
// hands its waits to, and a record of them:
//
//   testsupport::TPlannedWaits<TPlinthar> writer("FF.F", false, "Application", "Sim");
//   writer.ThreadStart(false, plat::INFINITE);
//   ASSERT_TRUE(writer.Plan.WaitUntilSeen("FPFPW"));
//
// A wait over more than one event is a wait for work: the plan's next letter says how it ends,
// 'F' failed with EBADF, '.' as the real wait ends; past the plan's end every one is the real
// wait. A wait over one event is a pause: it passes at once, as a time-out, unless the event is
// set (with ARealPauses it is the real wait). Seen() writes each wait down as it begins: 'F' a
// wait for work that failed, 'W' a real wait for work, 'P' a pause.

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/CustomThread.h"
#include "platform/Events.h"

namespace testsupport {

class TWaitPlan {
public:
    explicit TWaitPlan(std::string APlan, bool ARealPauses = false)
        : FPlan(std::move(APlan)), FRealPauses(ARealPauses) {}

    plat::WaitResult Wait(std::span<plat::ManualResetEvent* const> AEvents, uint32_t AMilliseconds) {
        plat::WaitResult result;
        const bool pause = AEvents.size() == 1;
        bool fail = false;
        {
            std::lock_guard guard(FLock);
            if (pause) {
                FSeen += 'P';
                FPauses.push_back(AMilliseconds);
            } else {
                fail = FNext < FPlan.size() && FPlan[FNext] == 'F';
                ++FNext;
                FSeen += fail ? 'F' : 'W';
            }
            // Under the lock, so that a test that saw the wait in Seen() may free the plan.
            FChanged.notify_all();
        }
        if (fail) {
            result.Kind = plat::WaitResult::Failed;
            result.Error = EBADF;
        } else if (pause && !FRealPauses) {
            result.Kind = AEvents[0]->IsSet() ? plat::WaitResult::Signalled : plat::WaitResult::Timeout;
        } else {
            result = plat::WaitForAny(AEvents, AMilliseconds);
        }
        return result;
    }

    std::string Seen() const {
        std::lock_guard guard(FLock);
        return FSeen;
    }
    // The milliseconds each pause was asked for, in order.
    std::vector<uint32_t> Pauses() const {
        std::lock_guard guard(FLock);
        return FPauses;
    }
    // Waits up to ATimeout until Seen() is ASeen; false when it is not then (also when the waits
    // went past it).
    bool WaitUntilSeen(const std::string& ASeen, std::chrono::milliseconds ATimeout = std::chrono::seconds(20)) const {
        std::unique_lock guard(FLock);
        return FChanged.wait_for(guard, ATimeout, [&] { return FSeen == ASeen; });
    }

private:
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    const std::string FPlan;
    const bool FRealPauses;
    size_t FNext = 0;               // under FLock
    std::string FSeen;              // under FLock
    std::vector<uint32_t> FPauses;  // under FLock
};

// A TCustomThread with its waits going by Plan, made with AArgs, stopped with a wait before the
// plan goes. (The console's log reception takes the plan's Wait as its wait function instead.)
template <class AThread>
class TPlannedWaits : public AThread {
public:
    template <class... A>
    TPlannedWaits(std::string APlan, bool ARealPauses, A&&... AArgs)
        : AThread(std::forward<A>(AArgs)...), Plan(std::move(APlan), ARealPauses) {}
    ~TPlannedWaits() override { this->ThreadStop(true, plat::INFINITE); }
    TWaitPlan Plan;

protected:
    plat::WaitResult WaitForEvents(std::span<plat::ManualResetEvent* const> AEvents, uint32_t AMilliseconds) override {
        return Plan.Wait(AEvents, AMilliseconds);
    }
};

}  // namespace testsupport
