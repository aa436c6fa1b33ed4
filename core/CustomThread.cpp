#include "core/CustomThread.h"

#include <array>
#include <chrono>
#include <latch>
#include <system_error>

#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "platform/Events.h"
#include "platform/ThreadInfo.h"

TCustomThread::TCustomThread() = default;

TCustomThread::~TCustomThread() {
    ThreadStop(false, plat::INFINITE);
    if (FThreadHandle.joinable()) {
        // Owners stop with a wait before they free the object. One that did not
        // must not leave a thread running on freed memory: the stop request just
        // made lets a well-behaved body end, so wait for it here.
        if (FThreadHandle.get_id() == std::this_thread::get_id()) {
            // The body frees its own object: ThreadMain must not touch it once the body returns.
            if (FObjectFreed) *FObjectFreed = true;
            FThreadHandle.detach();
        } else
            FThreadHandle.join();
    }
}

void TCustomThread::Lock() { FCriticalSection.lock(); }

void TCustomThread::Unlock() { FCriticalSection.unlock(); }

bool TCustomThread::Terminated() {
    std::lock_guard guard(FCriticalSection);
    return FTerminated;
}

void TCustomThread::SetTerminated(bool AValue) {
    std::lock_guard guard(FCriticalSection);
    FTerminated = AValue;
}

bool TCustomThread::Started() {
    std::lock_guard guard(FCriticalSection);
    return FStarted;
}

uint32_t TCustomThread::ThreadId() {
    std::lock_guard guard(FCriticalSection);
    return FThreadId;
}

bool TCustomThread::ThreadExecute() { return true; }

plat::WaitResult TCustomThread::WaitForEvents(std::span<plat::ManualResetEvent* const> AEvents,
                                              uint32_t AMilliseconds) {
    return plat::WaitForAny(AEvents, AMilliseconds);
}

void TCustomThread::PauseUnlessStopped(uint32_t AMilliseconds) {
    plat::ManualResetEvent* const stop = ShouldFinishEvent();
    if (WaitForEvents(std::span(&stop, 1), AMilliseconds).Kind == plat::WaitResult::Failed)
        std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

bool TCustomThread::BeforeThreadStart(bool /*AWaitTillStarted*/) { return true; }

bool TCustomThread::AfterThreadStart() { return true; }

bool TCustomThread::BeforeThreadStop(bool /*AWaitTillFinished*/) { return true; }

bool TCustomThread::AfterThreadStop() { return true; }

void TCustomThread::CloseEvents() {
    FFinishedEvent.reset();
    FShouldFinishEvent.reset();
    FStartedEvent.reset();
}

bool TCustomThread::ThreadStart(bool AWaitTillStarted, uint32_t AMilliseconds) {
    if (Started()) return false;
    try {
        FFinishedEvent = std::make_unique<plat::ManualResetEvent>();
        FShouldFinishEvent = std::make_unique<plat::ManualResetEvent>();
        FStartedEvent = std::make_unique<plat::ManualResetEvent>();
    } catch (const std::exception&) {
        CloseEvents();
        SetTerminated(true);
        return false;
    }
    BeforeThreadStart(AWaitTillStarted);
    SetTerminated(false);

    // The kernel id is known only on the new thread; it reports it before
    // anything else, so FThreadId is set when the start returns.
    std::latch idKnown(1);
    try {
        FThreadHandle = std::thread([this, &idKnown] {
            {
                std::lock_guard guard(FCriticalSection);
                FThreadId = plat::CurrentThreadId();
            }
            idKnown.count_down();
            ThreadEntry(this);
        });
    } catch (const std::system_error&) {
        {
            std::lock_guard guard(FCriticalSection);
            FThreadId = 0;
            FTerminated = true;
        }
        CloseEvents();
        return false;
    }
    idKnown.wait();
    {
        std::lock_guard guard(FCriticalSection);
        FStarted = true;
    }
    if (AWaitTillStarted) FStartedEvent->Wait(AMilliseconds);
    AfterThreadStart();
    return true;
}

void TCustomThread::ThreadEntry(TCustomThread* AThread) { AThread->ThreadMain(); }

bool TCustomThread::ThreadMain() {
    // Lives on this thread's stack: the destructor, run on this thread by a body that frees its
    // object, sets it, and nothing of the object is read after the body then.
    bool objectFreed = false;
    FObjectFreed = &objectFreed;
    // Signalled before the body runs, so that a start that waits returns.
    FStartedEvent->Set();
    // An exception that left the body would end the whole process; it ends this thread only, as
    // a return would, so that the owner's waited stop still sees it finish.
    try {
        ThreadExecute();
    } catch (...) {
        LogFatal("A thread ended by an exception: %s", ExceptionText(std::current_exception()));
    }
    if (objectFreed) return true;
    FObjectFreed = nullptr;
    if (FFinishedEvent) FFinishedEvent->Set();
    return true;
}

bool TCustomThread::ThreadStop(bool AWaitTillFinished, uint32_t AMilliseconds) {
    bool result = BeforeThreadStop(false);
    if (!FFinishedEvent || ThreadId() == 0) return result;
    SetTerminated(true);
    FShouldFinishEvent->Set();
    // The should-finish event is the whole request: no thread of ours runs a
    // message queue, so no quit message is posted.
    if (!AWaitTillFinished) return result;

    result = FFinishedEvent->Wait(AMilliseconds).Kind == plat::WaitResult::Signalled;
    if (!result) return false;  // the thread still runs and uses the events: keep them
    // The body has returned and the thread is ending; join it before the
    // events go, since its last step (setting the finished event) may still
    // be leaving that event's code.
    if (FThreadHandle.joinable()) FThreadHandle.join();
    CloseEvents();
    AfterThreadStop();
    return result;
}
