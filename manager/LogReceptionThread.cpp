#include "manager/LogReceptionThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaMethod>

#include <array>

#include "core/FileLogger.h"
#include "platform/Events.h"
#include "platform/SysError.h"

namespace {
// How long the destructor waits for the thread before it serves pending hand-offs again.
constexpr int DestroyWaitStepMs = 5;
// After a wait that failed the thread pauses this long before it goes on: waiting again at
// once would fail at once and spin a core.
constexpr uint32_t FailedWaitPauseMs = 100;

// The hand-off goes by the meta-object rather than a functor, whose slot object would be freed
// here after a wait inside Qt that race detectors cannot see.
const QMetaMethod& SyncWriteLogMethod() {
    static const QMetaMethod method = TLogReceptionThread::staticMetaObject.method(
        TLogReceptionThread::staticMetaObject.indexOfMethod("SyncWriteLog()"));
    return method;
}
}  // namespace

TLogReceptionThread::TLogReceptionThread() : TLogReceptionThread(true) {}

TLogReceptionThread::TLogReceptionThread(bool CreateSuspended)
    : FFinishEvent(std::make_unique<plat::ManualResetEvent>()), FLogEvent(std::make_unique<plat::ManualResetEvent>()) {
    if (!CreateSuspended) start();
}

TLogReceptionThread::~TLogReceptionThread() {
    Terminate();
    // The thread may be blocked in a hand-off to this thread: keep serving those (and nothing
    // else) until it has ended.
    while (!wait(QDeadlineTimer(DestroyWaitStepMs))) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    std::lock_guard ended(FHandOffLock);  // taken last by the thread, see run()
}

void TLogReceptionThread::AddLog(const std::string& AValue) {
    std::lock_guard guard(FCrticalSection);
    FList.push_back(AValue);
    FLogEvent->Set();
}

void TLogReceptionThread::Terminate() {
    FTerminated = true;
    TerminateRequested();
}

void TLogReceptionThread::TerminateRequested() { FFinishEvent->Set(); }

void TLogReceptionThread::run() {
    Execute();
    std::lock_guard ending(FHandOffLock);
}

void TLogReceptionThread::PauseUnlessTerminated(uint32_t AMilliseconds) {
    plat::ManualResetEvent* const finish = FFinishEvent.get();
    if (FWaitForEvents(std::span(&finish, 1), AMilliseconds).Kind == plat::WaitResult::Failed)
        QThread::msleep(AMilliseconds);
}

void TLogReceptionThread::Execute() {
    const std::array<plat::ManualResetEvent*, 2> events{FFinishEvent.get(), FLogEvent.get()};
    plat::WaitFailures failures;
    while (!Terminated()) {
        const plat::WaitResult wait = FWaitForEvents(events, plat::INFINITE);
        if (failures.Failed(wait)) {
            // Through the shared logger, whose lines come back here: this one reaches the
            // pane with the hand-over after the pause.
            if (failures.First())
                LogError("Wait failed with error %d for log reception thread: %s", wait.Error,
                         plat::SysErrorMessage(wait.Error));
            PauseUnlessTerminated(FailedWaitPauseMs);
            if (Terminated()) return;
        } else if (wait.Kind == plat::WaitResult::Signalled && wait.Index == 0) {
            return;  // lines still waiting are not delivered
        }
        // Reset before the exchange: a line appended after it is in the list taken or sets
        // the event again.
        FLogEvent->Reset();
        ProcessLogQueue();
    }
}

void TLogReceptionThread::ProcessLogQueue() {
    std::vector<std::string> lines;
    {
        std::lock_guard guard(FCrticalSection);
        lines.swap(FList);
    }
    for (std::string& line : lines) {
        if (!FLogWriteProc) continue;  // no sink: the line is dropped
        {
            std::lock_guard guard(FHandOffLock);
            FCurrentLogMessage = std::move(line);
        }
        SyncWriteLogMethod().invoke(this, Qt::BlockingQueuedConnection);
    }
}

void TLogReceptionThread::SyncWriteLog() {
    std::lock_guard guard(FHandOffLock);
    FLogWriteProc(FCurrentLogMessage);
}
