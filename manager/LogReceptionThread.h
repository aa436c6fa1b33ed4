#pragma once
// The console's log lines on their way from the logger thread to the log pane. The shared
// logger hands each finished line to AddLog, which only appends it under a short lock; this
// thread takes the lines and passes them one at a time, in order, to the line sink on the main
// thread, waiting each time until the sink has run:
//
//   TLogReceptionThread reception;                     // made suspended
//   reception.SetLogWriteProc([&](const std::string& ALine) { pane->appendPlainText(...); });
//   TFileLogger::SetFileLogLevel(level, [&](const std::string& ALine) { reception.AddLog(ALine); });
//   reception.start();
//   ...
//   TFileLogger::CloseLog();                           // its last pass still reaches AddLog
//   TFileLogger::SetFileLogLevel(LOG_NONE, [](const std::string&) {});  // later lines: nowhere, no file
//   // then free the thread: that ends it, serving the hand-off in progress meanwhile
//
// The object is made, started and freed on the main thread.

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/Events.h"

// The line sink; always called on the main thread.
using TLogWriteProc = std::function<void(const std::string& AValue)>;
// A wait over events, as plat::WaitForAny.
using TWaitForEvents =
    std::function<plat::WaitResult(std::span<plat::ManualResetEvent* const> AEvents, uint32_t AMilliseconds)>;

class TLogReceptionThread : public QThread {
    Q_OBJECT

public:
    // Suspended: the thread runs once start() is called.
    TLogReceptionThread();
    explicit TLogReceptionThread(bool CreateSuspended);
    // Ends the thread first (termination request, then a wait that keeps serving its
    // hand-offs), then drops the lines still waiting.
    ~TLogReceptionThread() override;
    TLogReceptionThread(const TLogReceptionThread&) = delete;
    TLogReceptionThread& operator=(const TLogReceptionThread&) = delete;

    // Set before the thread runs.
    const TLogWriteProc& LogWriteProc() const { return FLogWriteProc; }
    void SetLogWriteProc(TLogWriteProc AValue) { FLogWriteProc = std::move(AValue); }
    // The body's waits, plat::WaitForAny unless a test gives its own to make them fail; set
    // before the thread runs. A function rather than a virtual: the thread still waits while
    // the destructor runs.
    void SetWaitForEvents(TWaitForEvents AValue) { FWaitForEvents = std::move(AValue); }

    // Safe from any thread; never waits for the main thread.
    void AddLog(const std::string& AValue);

    // Asks the thread to end; lines not yet taken are not delivered.
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }

protected:
    // Run by Terminate.
    virtual void TerminateRequested();
    // The thread body. A wait of it that fails is logged (the first of a run of them) and
    // followed by a pause, after which it hands over what is waiting unwoken: lines still
    // arrive, a pause late, while its waits fail.
    virtual void Execute();

private:
    void run() override;
    void ProcessLogQueue();
    // Up to AMilliseconds, ended by Terminate; slept whole when that wait fails as well.
    void PauseUnlessTerminated(uint32_t AMilliseconds);
    // Runs on the main thread.
    Q_INVOKABLE void SyncWriteLog();

    std::unique_ptr<plat::ManualResetEvent> FFinishEvent;
    std::unique_ptr<plat::ManualResetEvent> FLogEvent;
    std::mutex FCrticalSection;
    // Never contended (one hand-off at a time; the thread's end comes before the destructor
    // goes on): Qt orders both already, and this lock makes that order visible to tools that
    // cannot see inside Qt (ThreadSanitizer).
    std::mutex FHandOffLock;
    std::string FCurrentLogMessage;  // under FHandOffLock
    std::vector<std::string> FList;  // under FCrticalSection
    TLogWriteProc FLogWriteProc;
    TWaitForEvents FWaitForEvents = plat::WaitForAny;
    std::atomic<bool> FTerminated{false};  // stays set, also across a later start()
};
