/*
 * Tests TCustomThread's start and stop life cycle through ProbeThread, which counts its hooks and
 * body runs and records what its body saw, and BodyThread, which runs a function given by the
 * test. The tests check which events and handle exist before a start, while running, after a stop
 * without waiting and after a waited stop. They also check that an object starts at most one
 * thread, that a timed-out stop keeps everything, and that an exception from the body is logged.
 * TLockableObject's re-entrant locking is tested last.
 */
#include "core/CustomThread.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/LockableObject.h"
#include "platform/Events.h"
#include "platform/ThreadInfo.h"
#include "tests/support/LogCapture.h"

namespace {

// A worker that follows the system's body pattern (wait on should-finish and
// its own wake event), or, when told to, ignores the stop until released.
class ProbeThread : public TCustomThread {
public:
    std::atomic<int> BodyRuns{0};
    std::atomic<int> Wakes{0};
    std::atomic<int> AfterStartCalls{0};
    std::atomic<int> AfterStopCalls{0};
    std::atomic<uint32_t> BodyThreadId{0};
    std::atomic<bool> StartedSetInBody{false};
    bool ReturnAtOnce = false;
    plat::ManualResetEvent Wake;
    plat::ManualResetEvent Release;  // lets an IgnoreStop body return
    bool IgnoreStop = false;

    // Stopping here with a wait keeps Wake, Release and the counters alive until the body's thread
    // has ended, since they are destroyed only after this destructor runs.
    ~ProbeThread() override { ThreadStop(true, plat::INFINITE); }

    using TCustomThread::FinishedEvent;
    using TCustomThread::HasThreadHandle;
    using TCustomThread::ShouldFinishEvent;
    using TCustomThread::StartedEvent;

protected:
    bool ThreadExecute() override {
        ++BodyRuns;
        BodyThreadId = plat::CurrentThreadId();
        // The running test expects this to be true, since started is signalled before the body
        // runs.
        StartedSetInBody = StartedEvent()->IsSet();
        if (ReturnAtOnce) return true;
        if (IgnoreStop) {
            Release.Wait(plat::INFINITE);
            return true;
        }
        // Index 0 is should-finish, so a stop ends the loop. A wake is reset and counted before
        // waiting again, otherwise the manual-reset event would stay set and the wait would return
        // at once forever.
        const std::array<plat::ManualResetEvent*, 2> events{ShouldFinishEvent(), &Wake};
        while (!Terminated()) {
            const plat::WaitResult r = plat::WaitForAny(events, plat::INFINITE);
            if (r.Kind == plat::WaitResult::Signalled && r.Index == 0) break;
            Wake.Reset();
            ++Wakes;
        }
        return true;
    }
    bool AfterThreadStart() override {
        ++AfterStartCalls;
        return TCustomThread::AfterThreadStart();
    }
    bool AfterThreadStop() override {
        ++AfterStopCalls;
        return TCustomThread::AfterThreadStop();
    }
};

// True only while all three events exist, from a start until a waited stop completes.
bool EventsOpen(const ProbeThread& AThread) {
    return AThread.FinishedEvent() && AThread.ShouldFinishEvent() && AThread.StartedEvent();
}

TEST(CustomThread, CreatedObjectHasNoThreadAndStopChangesNothing) {
    ProbeThread t;
    EXPECT_FALSE(t.Started());
    EXPECT_FALSE(t.Terminated());
    EXPECT_EQ(0u, t.ThreadId());
    EXPECT_TRUE(t.ThreadStop(true, plat::INFINITE));
    EXPECT_TRUE(t.ThreadStop(false, plat::INFINITE));
    EXPECT_FALSE(t.FinishedEvent());
    EXPECT_FALSE(t.Terminated());
    EXPECT_EQ(0, t.AfterStopCalls);
}

TEST(CustomThread, RunningThreadHasItsEventsAndKernelId) {
    ProbeThread t;
    ASSERT_TRUE(t.ThreadStart(true, plat::INFINITE));  // returns: started is signalled before the body
    EXPECT_TRUE(t.Started());
    EXPECT_FALSE(t.Terminated());
    EXPECT_TRUE(EventsOpen(t));
    EXPECT_TRUE(t.HasThreadHandle());
    EXPECT_EQ(1, t.AfterStartCalls);
    EXPECT_NE(0u, t.ThreadId());
    EXPECT_NE(plat::CurrentThreadId(), t.ThreadId());

    t.Wake.Set();
    EXPECT_TRUE(t.ThreadStop(true, plat::INFINITE));
    EXPECT_EQ(t.ThreadId(), t.BodyThreadId.load());
    EXPECT_TRUE(t.StartedSetInBody);
}

TEST(CustomThread, StopWithoutWaitThenWaitedStopFinishesTheSameThreadOnce) {
    ProbeThread t;
    ASSERT_TRUE(t.ThreadStart(false, plat::INFINITE));
    // A stop without a wait only signals should-finish and sets terminated. AfterThreadStop and
    // the release of the events wait for a waited stop.
    EXPECT_TRUE(t.ThreadStop(false, plat::INFINITE));
    EXPECT_TRUE(t.Terminated());
    EXPECT_TRUE(EventsOpen(t));
    EXPECT_TRUE(t.ShouldFinishEvent()->IsSet());
    EXPECT_EQ(0, t.AfterStopCalls);

    const uint32_t id = t.ThreadId();
    EXPECT_TRUE(t.ThreadStop(true, plat::INFINITE));
    EXPECT_FALSE(t.FinishedEvent());
    EXPECT_FALSE(t.ShouldFinishEvent());
    EXPECT_FALSE(t.StartedEvent());
    EXPECT_FALSE(t.HasThreadHandle());
    EXPECT_EQ(id, t.ThreadId());  // the id is kept
    EXPECT_EQ(1, t.AfterStopCalls);
    EXPECT_EQ(1, t.BodyRuns);

    // A repeated waited stop does nothing more.
    EXPECT_TRUE(t.ThreadStop(true, plat::INFINITE));
    EXPECT_EQ(1, t.AfterStopCalls);
}

TEST(CustomThread, WaitedStopAfterTheBodyReturnedCompletesAtOnce) {
    ProbeThread t;
    t.ReturnAtOnce = true;
    ASSERT_TRUE(t.ThreadStart(false, plat::INFINITE));
    ASSERT_EQ(plat::WaitResult::Signalled, t.FinishedEvent()->Wait(30000).Kind);
    // A zero timeout is enough here because the finished event is already set.
    EXPECT_TRUE(t.ThreadStop(true, 0));
    EXPECT_EQ(1, t.AfterStopCalls);
}

TEST(CustomThread, AnObjectRunsAtMostOneThread) {
    ProbeThread t;
    t.ReturnAtOnce = true;
    ASSERT_TRUE(t.ThreadStart(false, plat::INFINITE));
    EXPECT_FALSE(t.ThreadStart(false, plat::INFINITE));
    EXPECT_TRUE(t.ThreadStop(true, plat::INFINITE));
    // Even after a completed stop the object refuses a second start, and Started stays true.
    EXPECT_FALSE(t.ThreadStart(false, plat::INFINITE));
    EXPECT_TRUE(t.Started());
    EXPECT_EQ(1, t.BodyRuns);
}

TEST(CustomThread, WaitThatRunsOutKeepsEverythingForALaterWaitedStop) {
    ProbeThread t;
    t.IgnoreStop = true;
    ASSERT_TRUE(t.ThreadStart(false, plat::INFINITE));
    // The 20 ms run out because this body waits on Release, not on should-finish.
    EXPECT_FALSE(t.ThreadStop(true, 20));
    EXPECT_TRUE(EventsOpen(t));
    EXPECT_TRUE(t.HasThreadHandle());
    EXPECT_EQ(0, t.AfterStopCalls);

    t.Release.Set();
    EXPECT_TRUE(t.ThreadStop(true, plat::INFINITE));
    EXPECT_FALSE(t.FinishedEvent());
    EXPECT_EQ(1, t.AfterStopCalls);
}

TEST(CustomThread, TerminatedIsReadAndWrittenUnderTheLock) {
    ProbeThread t;
    t.SetTerminated(true);
    EXPECT_TRUE(t.Terminated());
    // A start clears it.
    ASSERT_TRUE(t.ThreadStart(false, plat::INFINITE));
    EXPECT_FALSE(t.Terminated());
    // The lock is re-entrant for its holder.
    std::lock_guard outer(t);
    std::lock_guard inner(t);
    EXPECT_FALSE(t.Terminated());
}

// A thread whose body is a function of the test's.
class BodyThread : public TCustomThread {
public:
    explicit BodyThread(std::function<void(BodyThread&)> ABody) : FBody(std::move(ABody)) {}
    using TCustomThread::FinishedEvent;

protected:
    bool ThreadExecute() override {
        FBody(*this);
        return true;
    }

private:
    std::function<void(BodyThread&)> FBody;
};

TEST(CustomThread, AnExceptionFromTheBodyEndsItsThreadOnlyAndIsLogged) {
    struct TCase {
        std::function<void()> Throw;
        std::string Line;
    };
    const TCase cases[] = {
        {[] { throw std::runtime_error("disk gone"); }, "A thread ended by an exception: disk gone"},
        {[] { throw 42; }, "A thread ended by an exception: an exception of no known type"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        testsupport::TLogCapture log;
        // The case is captured by reference, which holds because the thread is stopped before the
        // case's scope ends.
        BodyThread t([&](BodyThread&) { c.Throw(); });
        ASSERT_TRUE(t.ThreadStart(false, plat::INFINITE));
        // The body's end is seen as a return: the finished event is set, a waited stop completes.
        ASSERT_EQ(plat::WaitResult::Signalled, t.FinishedEvent()->Wait(30000).Kind);
        EXPECT_TRUE(t.ThreadStop(true, plat::INFINITE));
        EXPECT_TRUE(log.WaitFor(testsupport::kFatal, c.Line));
    }
}

// Set when the thread that made it ends, after everything its thread function ran.
struct TThreadExitSignal {
    plat::ManualResetEvent* Event = nullptr;
    ~TThreadExitSignal() {
        if (Event) Event->Set();
    }
};

TEST(CustomThread, ABodyThatFreesItsObjectEndsWithoutTouchingIt) {
    // Under AddressSanitizer a read of the freed object after the body is reported here.
    plat::ManualResetEvent startReturned;  // the start itself uses the object until it returns
    plat::ManualResetEvent threadEnded;
    auto* t = new BodyThread([&](BodyThread& AThis) {
        // Being thread_local, exitSignal is destroyed only as this thread exits, after whatever
        // the thread function runs once the body returns.
        thread_local TThreadExitSignal exitSignal;
        exitSignal.Event = &threadEnded;
        // Waiting until ThreadStart has returned keeps the delete from freeing the object while
        // the start still uses it.
        startReturned.Wait(plat::INFINITE);
        delete &AThis;
    });
    ASSERT_TRUE(t->ThreadStart(false, plat::INFINITE));
    startReturned.Set();
    EXPECT_EQ(plat::WaitResult::Signalled, threadEnded.Wait(30000).Kind);
}

TEST(LockableObject, IsReentrantAndExcludesOtherThreads) {
    TLockableObject object;
    object.Lock();
    object.Lock();
    object.Unlock();
    object.Unlock();

    int counter = 0;
    std::array<std::thread, 4> threads;
    for (auto& thread : threads)
        thread = std::thread([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard guard(object);
                ++counter;
            }
        });
    for (auto& thread : threads) thread.join();
    // Four threads each add 10000, and any increment made without exclusion could be lost, leaving
    // less than 40000.
    EXPECT_EQ(40000, counter);
}

}  // namespace
