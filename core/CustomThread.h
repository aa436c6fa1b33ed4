#pragma once
// Base of the worker threads the system runs itself (the logger thread, the
// writer threads, the batch players). One object runs at most one thread in
// its life:
//
//   created --ThreadStart--> running --ThreadStop(false)--> stop requested
//      |                        |                               |
//      +--(start failed: may    +------ThreadStop(true)---------+--> stopped
//          be tried again)
//
// A descendant supplies ThreadExecute and follows one pattern: loop while
// Terminated() is false, wait on ShouldFinishEvent() together with its own
// wake event (should-finish listed first so that it wins), leave the loop when
// should-finish is the one signalled, else reset the wake event and work.
// A wait that fails is never tried again at once (it would fail at once again
// and spin a core): the body logs the first failure of a run of them and
// pauses (PauseUnlessStopped) before it goes on.
// An owner stops the thread with a wait before destroying the object.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "platform/Events.h"

class TCustomThread {
public:
    TCustomThread();
    // A stop request without waiting. If the thread is still running after
    // that, the destructor joins it: the thread uses this object, so it must
    // not outlive it (owners stop with a wait first and never get here).
    virtual ~TCustomThread();

    TCustomThread(const TCustomThread&) = delete;
    TCustomThread& operator=(const TCustomThread&) = delete;

    // True when a thread was created. A second start, also after a stop,
    // returns false without side effects. With AWaitTillStarted it waits up to
    // AMilliseconds (INFINITE: no limit) until the new thread runs.
    bool ThreadStart(bool AWaitTillStarted, uint32_t AMilliseconds);

    // Asks the thread to finish; with AWaitTillFinished waits up to
    // AMilliseconds for its end, then releases the events and the thread and
    // calls AfterThreadStop. Returns BeforeThreadStop's result, or with a wait
    // whether the thread ended within the limit. A wait that runs out leaves
    // everything open (the thread still uses it), so a later waited stop can
    // finish the job.
    bool ThreadStop(bool AWaitTillFinished, uint32_t AMilliseconds);

    // The object's lock (re-entrant). lock()/unlock() let std::lock_guard use it.
    void Lock();
    void Unlock();
    void lock() { Lock(); }
    void unlock() { Unlock(); }

    bool Terminated();
    void SetTerminated(bool AValue);
    bool Started();

    // Kernel id of the started thread; 0 before a start and after a failed one.
    uint32_t ThreadId();

protected:
    // The thread body, run on the new thread; the result is ignored. An
    // exception that leaves it is logged (FATAL) and ends the thread as a
    // return would. The body may free its own object (the destructor then
    // detaches the thread); it must not touch the object after that.
    virtual bool ThreadExecute();
    // Called by ThreadStart before the thread is created (result ignored).
    // Overrides call the base with false first and create their own resources
    // only when it returned true.
    virtual bool BeforeThreadStart(bool AWaitTillStarted);
    // Called by ThreadStart after a successful start and the optional wait.
    virtual bool AfterThreadStart();
    // First step of ThreadStop, always passed false.
    virtual bool BeforeThreadStop(bool AWaitTillFinished);
    // Last step of a waited stop, after the events were closed. Overrides
    // release their own resources first, then call the base.
    virtual bool AfterThreadStop();

    // Set by a stop; bodies wait on it. Null outside a start..waited stop.
    plat::ManualResetEvent* ShouldFinishEvent() const { return FShouldFinishEvent.get(); }
    plat::ManualResetEvent* FinishedEvent() const { return FFinishedEvent.get(); }
    plat::ManualResetEvent* StartedEvent() const { return FStartedEvent.get(); }
    // Whether a thread handle is held (between a start and a waited stop).
    bool HasThreadHandle() const { return FThreadHandle.joinable(); }

    // The body's waits: plat::WaitForAny. Virtual so that a test can make them fail.
    virtual plat::WaitResult WaitForEvents(std::span<plat::ManualResetEvent* const> AEvents, uint32_t AMilliseconds);
    // Waits up to AMilliseconds for the should-finish event (through WaitForEvents), so that a
    // stop ends the pause at once; when that wait fails as well, sleeps AMilliseconds instead,
    // so that the pause still takes its time. For a body after a failed wait or pass.
    void PauseUnlessStopped(uint32_t AMilliseconds);

private:
    static void ThreadEntry(TCustomThread* AThread);
    bool ThreadMain();
    void CloseEvents();

    std::recursive_mutex FCriticalSection;
    std::thread FThreadHandle;
    uint32_t FThreadId = 0;
    std::unique_ptr<plat::ManualResetEvent> FFinishedEvent;
    std::unique_ptr<plat::ManualResetEvent> FShouldFinishEvent;
    std::unique_ptr<plat::ManualResetEvent> FStartedEvent;
    bool FTerminated = false;
    bool FStarted = false;
    // Set by ThreadMain to a flag on the thread's stack; only the thread itself uses it.
    bool* FObjectFreed = nullptr;
};
