#pragma once
// Manual-reset events and waits over them, on eventfd + poll.
//
// An event stays signalled from Set() until Reset(), releasing every waiter meanwhile.
// WaitForAny({&shouldFinish, &wake}, ms) reports the FIRST signalled event in the order
// given, so an event listed first wins over one listed later when both are set.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace plat {

constexpr uint32_t INFINITE = 0xFFFFFFFF;

struct WaitResult {
    enum WaitKind { Signalled, Timeout, Failed } Kind = Failed;  // WaitKind names the type
    size_t Index = 0;                                            // the signalled event's position (Signalled)
    int Error = 0;                                               // errno (Failed)
};

// Follows a thread loop's waits, so that a wait that fails is told once, not once a round:
// Failed(result) is whether it failed, and First() then whether it is the first of a run of
// failures (a wait that works ends the run).
//   results Failed, Failed, Signalled, Failed  =>  First() true, false, -, true
class WaitFailures {
public:
    bool Failed(const WaitResult& AResult) {
        const bool failed = AResult.Kind == WaitResult::Failed;
        FFirst = failed && !FFailing;
        FFailing = failed;
        return failed;
    }
    bool First() const { return FFirst; }

private:
    bool FFailing = false;
    bool FFirst = false;
};

class ManualResetEvent {
public:
    // Throws std::system_error when no eventfd can be made (out of descriptors).
    explicit ManualResetEvent(bool initiallySet = false);
    ~ManualResetEvent();
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits up to ms milliseconds (INFINITE: no limit) for the event to be signalled.
    WaitResult Wait(uint32_t ms) const;

    // The eventfd, readable while the event is signalled (for poll loops of our own).
    int Handle() const { return mFd; }

private:
    friend WaitResult WaitForAny(std::span<ManualResetEvent* const> events, uint32_t ms);
    void Acquire() const;

    int mFd = -1;
    mutable std::mutex mLock;  // keeps the flag and the eventfd counter in step
    bool mSet = false;
};

// Waits up to ms milliseconds for any of the events. An empty list or a null entry
// fails with EINVAL.
WaitResult WaitForAny(std::span<ManualResetEvent* const> events, uint32_t ms);

}  // namespace plat
