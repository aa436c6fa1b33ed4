#include "manager/LogReceptionThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <QDeadlineTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/FileLogger.h"
#include "platform/Events.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitPlan.h"

namespace {

// Runs the main thread's event loop until APredicate holds (false after 20 s). Each hand-off
// wakes the loop at once; the timer only bounds the wait when none comes.
bool ServeUntil(const std::function<bool()>& APredicate) {
    const QDeadlineTimer deadline(20'000);
    QTimer tick;
    tick.start(10);
    while (!APredicate()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A sink that records each line and whether it ran on the main thread.
struct TSink {
    std::vector<std::string> Lines;
    bool OffMainThread = false;
    std::function<void(const std::string&)> Then;  // run after recording, on the main thread

    TLogWriteProc Proc() {
        return [this](const std::string& AValue) {
            OffMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            Lines.push_back(AValue);
            if (Then) Then(AValue);
        };
    }
    bool WaitForLines(size_t ACount) {
        return ServeUntil([&] { return Lines.size() >= ACount; });
    }
};

TEST(LogReceptionThread, ManyProducersLoseNothingAndKeepEachOnesOrder) {
    constexpr int Producers = 8;
    constexpr int LinesEach = 2000;
    TSink sink;
    TLogReceptionThread reception;
    reception.SetLogWriteProc(sink.Proc());
    reception.start();
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p)
        producers.emplace_back([&reception, p] {
            for (int n = 0; n < LinesEach; ++n) reception.AddLog(std::to_string(p) + " " + std::to_string(n));
        });
    const bool delivered = sink.WaitForLines(Producers * LinesEach);
    for (auto& producer : producers) producer.join();
    ASSERT_TRUE(delivered) << sink.Lines.size();

    EXPECT_EQ(sink.Lines.size(), static_cast<size_t>(Producers * LinesEach));
    EXPECT_FALSE(sink.OffMainThread);
    std::vector<int> next(Producers, 0);
    for (const std::string& line : sink.Lines) {
        const int p = std::stoi(line.substr(0, line.find(' ')));
        ASSERT_EQ(std::stoi(line.substr(line.find(' ') + 1)), next[p]) << line;
        ++next[p];
    }
}

TEST(LogReceptionThread, LoggerLinesArriveWhole) {
    TSink sink;
    TLogReceptionThread reception;
    reception.SetLogWriteProc(sink.Proc());
    TFileLogger logger([&reception](const std::string& AValue) { reception.AddLog(AValue); });
    logger.SetLoglevel(LOG_DEBUG);
    logger.ThreadStart(true, plat::INFINITE);
    reception.start();
    logger.QueueLine(LOG_INFO, "first");
    logger.QueueLine(LOG_WARN, "third");
    ASSERT_TRUE(sink.WaitForLines(2));
    logger.ThreadStop(true, plat::INFINITE);
    EXPECT_TRUE(sink.Lines[0].ends_with(" INFO  - first")) << sink.Lines[0];
    EXPECT_TRUE(sink.Lines[1].ends_with(" WARN  - third")) << sink.Lines[1];
}

TEST(LogReceptionThread, ALineWithCrLfArrivesAsOneUnchangedCall) {
    // The logger blanks line breaks of its texts; a line that holds one anyway is handed on whole.
    TSink sink;
    TLogReceptionThread reception(false);
    reception.SetLogWriteProc(sink.Proc());
    reception.AddLog("first\r\nsecond");
    ASSERT_TRUE(sink.WaitForLines(1));
    EXPECT_EQ(sink.Lines, (std::vector<std::string>{"first\r\nsecond"}));
}

TEST(LogReceptionThread, LinesAddedBeforeTheStartArriveInOrderOnceItRuns) {
    TSink sink;
    TLogReceptionThread reception(true);
    reception.SetLogWriteProc(sink.Proc());
    for (const char* line : {"one", "two", "three"}) reception.AddLog(line);
    // Only the thread hands lines over: while it has not started, none is delivered, and none
    // waits among the main thread's events.
    EXPECT_FALSE(reception.isRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.Lines.empty());
    reception.start();
    ASSERT_TRUE(sink.WaitForLines(3));
    EXPECT_EQ(sink.Lines, (std::vector<std::string>{"one", "two", "three"}));
}

// A wait that fails is followed by a pause, never by another wait at once, and then by a
// hand-over as though the thread had been woken. The failure is logged once for a run of
// failed waits, and again for one after a wait that worked.
TEST(LogReceptionThread, AFailedWaitIsLoggedOncePausedAndTheLinesStillHandedOver) {
    testsupport::TLogCapture log;
    TSink sink;
    testsupport::TWaitPlan plan("FF.F");
    TLogReceptionThread reception;
    reception.SetWaitForEvents([&plan](std::span<plat::ManualResetEvent* const> AEvents, uint32_t AMilliseconds) {
        return plan.Wait(AEvents, AMilliseconds);
    });
    reception.SetLogWriteProc(sink.Proc());
    reception.AddLog("one");
    reception.start();
    ASSERT_TRUE(ServeUntil([&] { return plan.Seen() == "FPFPW" && sink.Lines.size() == 1; })) << plan.Seen();
    reception.AddLog("two");
    ASSERT_TRUE(ServeUntil([&] { return plan.Seen() == "FPFPWFPW" && sink.Lines.size() == 2; })) << plan.Seen();
    EXPECT_EQ(sink.Lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(plan.Pauses(), (std::vector<uint32_t>{100, 100, 100}));
    EXPECT_EQ(log.Count(testsupport::kError, "Wait failed with error 9 for log reception thread: Bad file descriptor"),
              2);
}

// Whether the thread ATid is in poll, which it enters only in the wait of its loop
// (plat::WaitForAny): a hand-off to the main thread waits on a futex instead.
bool WaitsInItsLoop(pid_t ATid) {
    std::ifstream in("/proc/self/task/" + std::to_string(ATid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;  // "running"
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// How often the thread ATid has given up the processor to wait, so far.
long WaitsSoFar(pid_t ATid) {
    std::ifstream in("/proc/self/task/" + std::to_string(ATid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// The reception thread, telling which thread it is.
class TTellingReception : public TLogReceptionThread {
public:
    std::atomic<pid_t> Tid{0};

protected:
    void Execute() override {
        Tid = static_cast<pid_t>(::syscall(SYS_gettid));
        TLogReceptionThread::Execute();
    }
};

// Without a sink the thread takes the lines and drops them, handing nothing to the main thread:
// woken by them, it comes back to the wait of its loop (a hand-off would keep it waiting for
// the main thread, which serves nothing here), and it ends on termination.
TEST(LogReceptionThread, WithoutSinkLinesAreTakenAndDropped) {
    TTellingReception reception;
    reception.start();
    ASSERT_TRUE(ServeUntil([&] { return reception.Tid != 0; }));
    if (!std::ifstream("/proc/self/task/" + std::to_string(reception.Tid) + "/syscall"))
        GTEST_SKIP() << "this system does not tell which call a thread waits in";
    ASSERT_TRUE(ServeUntil([&] { return WaitsInItsLoop(reception.Tid); }));
    const long before = WaitsSoFar(reception.Tid);
    for (int n = 0; n < 100; ++n) reception.AddLog("dropped");
    const QDeadlineTimer deadline(20'000);
    const auto backInItsWait = [&] { return WaitsSoFar(reception.Tid) > before && WaitsInItsLoop(reception.Tid); };
    while (!backInItsWait() && !deadline.hasExpired()) std::this_thread::yield();
    ASSERT_TRUE(backInItsWait()) << "the thread waits elsewhere: a hand-off without a sink";
    reception.Terminate();
    EXPECT_TRUE(reception.wait(QDeadlineTimer(20'000)));
}

TEST(LogReceptionThread, TerminationDropsTheLinesNotYetTaken) {
    TSink sink;
    TLogReceptionThread reception;
    reception.SetLogWriteProc(sink.Proc());
    // While the sink has the first line, two more wait in the list when termination comes.
    sink.Then = [&](const std::string&) {
        if (sink.Lines.size() > 1) return;
        reception.AddLog("late one");
        reception.AddLog("late two");
        reception.Terminate();
    };
    reception.AddLog("first");
    reception.start();
    ASSERT_TRUE(sink.WaitForLines(1));
    ASSERT_TRUE(ServeUntil([&] { return reception.isFinished(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.Lines, std::vector<std::string>{"first"});
}

TEST(LogReceptionThread, ABatchAlreadyTakenIsHandedOverToItsEnd) {
    TSink sink;
    TLogReceptionThread reception;
    reception.SetLogWriteProc(sink.Proc());
    sink.Then = [&](const std::string&) { reception.Terminate(); };
    for (const char* line : {"a", "b", "c"}) reception.AddLog(line);
    reception.start();
    ASSERT_TRUE(ServeUntil([&] { return reception.isFinished(); }));
    EXPECT_EQ(sink.Lines, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LogReceptionThread, TerminatedBeforeItRunsDeliversNothing) {
    TSink sink;
    TLogReceptionThread reception;
    reception.SetLogWriteProc(sink.Proc());
    reception.AddLog("never");
    reception.Terminate();
    reception.start();
    ASSERT_TRUE(reception.wait(QDeadlineTimer(20'000)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.Lines.empty());
}

// The main thread frees the thread without running its event loop while the thread waits in a
// hand-off: the destructor serves it instead of deadlocking.
TEST(LogReceptionThread, FreeingItWithAHandOffPendingDoesNotDeadlock) {
    TSink sink;
    auto reception = std::make_unique<TLogReceptionThread>();
    reception->SetLogWriteProc(sink.Proc());
    reception->AddLog("pending");
    reception->AddLog("next");
    reception->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no events served meanwhile
    EXPECT_TRUE(sink.Lines.empty());
    reception.reset();
    EXPECT_EQ(sink.Lines, (std::vector<std::string>{"pending", "next"}));
}

// The owner's shutdown: closing the shared logger delivers its last pass to the thread; a
// silent logger takes its place, so no later line reaches the freed thread and none is written.
TEST(LogReceptionThread, AfterTheOwnersShutdownNoLoggerLineReachesTheFreedThread) {
    TSink sink;
    auto reception = std::make_unique<TLogReceptionThread>();
    reception->SetLogWriteProc(sink.Proc());
    TFileLogger::CloseLog();
    TFileLogger::SetFileLogLevel(LOG_DEBUG,
                                 [raw = reception.get()](const std::string& AValue) { raw->AddLog(AValue); });
    reception->start();
    TFileLogger::Info("before the end");
    TFileLogger::CloseLog();
    ASSERT_TRUE(sink.WaitForLines(1));  // its last pass delivered the line at the latest
    TFileLogger::SetFileLogLevel(LOG_NONE, [](const std::string&) {});
    reception.reset();

    TFileLogger::Fatal("after the end");
    TFileLogger::Shared().Flush();
    EXPECT_TRUE(sink.Lines[0].ends_with(" INFO  - before the end")) << sink.Lines[0];
    for (const std::string& line : sink.Lines) EXPECT_EQ(line.find("after the end"), std::string::npos);
    EXPECT_EQ(TFileLogger::CurrentLogFile(), "");
    TFileLogger::CloseLog();
}

}  // namespace
