#include "service/EventLogBatchPlayer.h"

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/DateTime.h"
#include "platform/Clock.h"
#include "platform/ControlWindow.h"
#include "service/ServiceState.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/TimeZone.h"

namespace {

using testsupport::kDebug;
using testsupport::kError;
using testsupport::kInfo;
using testsupport::Message;

// A clock the test drives: a wait that is not stopped passes its time at once, on the wall
// clock and on the clock that never steps, and the wall clock steps by a set amount when it
// passes a set time, as a time server's correction would.
class TDrivenClock : public plat::Clock {
public:
    explicit TDrivenClock(int64_t AWall = 1'800'000'000'000) : FWall(AWall) {}

    void SetWall(int64_t AWall) {
        std::lock_guard guard(FLock);
        FWall = AWall;
    }
    void StepAt(int64_t AAt, int64_t AStep) {
        std::lock_guard guard(FLock);
        FStepAt = AAt;
        FStep = AStep;
    }
    // Waits that passed time so far.
    int PassedWaits() {
        std::lock_guard guard(FLock);
        return FPassedWaits;
    }

    int64_t NowUnixMilliseconds() override {
        std::lock_guard guard(FLock);
        return FWall;
    }
    int64_t SteadyMilliseconds() override {
        std::lock_guard guard(FLock);
        return FSteady;
    }
    plat::WaitResult Wait(const plat::ManualResetEvent& AStop, uint32_t AMilliseconds) override {
        plat::WaitResult result;
        result.Kind = AStop.IsSet() ? plat::WaitResult::Signalled : plat::WaitResult::Timeout;
        if (result.Kind == plat::WaitResult::Signalled) return result;
        std::lock_guard guard(FLock);
        int64_t pass = AMilliseconds;
        const bool steps = FStep != 0 && FWall < FStepAt && FWall + pass >= FStepAt;
        if (steps) pass = FStepAt - FWall;
        FWall += pass;
        FSteady += pass;
        if (steps) {
            FWall += FStep;
            FStep = 0;
        }
        ++FPassedWaits;
        return result;
    }

private:
    std::mutex FLock;
    int64_t FWall;
    int64_t FSteady = 0;
    int64_t FStepAt = 0;
    int64_t FStep = 0;
    int FPassedWaits = 0;
};

// Players over a writer registry of the test's own, with started writers for
// the sources the test names, and a control window the test reads itself.
class BatchPlayerTest : public testsupport::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        FWindow = std::make_unique<plat::ControlWindow>(nullptr);
        // A configuration that names no source: a key without a writer gets none.
        std::lock_guard guard(ConfigLock);
        CurrentConfig = std::make_unique<TPlintharServiceConfig>();
    }

    void TearDown() override {
        if (FPlayer) FPlayer->ThreadStop(true, plat::INFINITE);
        FPlayer.reset();
        {
            std::lock_guard guard(PlintharsLock);
            FRegistry.ForEach([](const std::string&, TPlinthar& AWriter) { AWriter.ThreadStop(true, plat::INFINITE); });
            FRegistry.Clear();
        }
        {
            std::lock_guard guard(ConfigLock);
            CurrentConfig.reset();
        }
        ServiceTest::TearDown();
    }

    void AddWriter(const std::string& ASource) {
        std::lock_guard guard(PlintharsLock);
        TPlinthar& writer =
            FRegistry.Add("Application/" + ASource, std::make_unique<TPlinthar>("Application", ASource));
        writer.ThreadStart(false, plat::INFINITE);
    }

    // A batch named "B" over the sources Application/<name> with the messages given.
    static TEventLogMessageBatch Batch(const std::vector<std::string>& ASources, const std::vector<std::string>& ATexts,
                                       int32_t ASendPattern = spSequential) {
        TEventLogMessageBatch batch;
        batch.BatchSettings().SetBatchName("B");
        batch.BatchSettings().SetSendPattern(ASendPattern);
        for (const std::string& source : ASources)
            batch.BatchSettings().EventSources().Add(TEventSource("Application", source));
        for (const std::string& text : ATexts) batch.Messages().Add(Message(text));
        return batch;
    }

    static TMessageListSchedule& Schedule(TEventLogMessageBatch& ABatch) {
        return ABatch.BatchSettings().MessageListSchedule();
    }

    // Repeat every second, ACount times: started with FClock, the runs follow at once.
    static void RepeatAtOnce(TEventLogMessageBatch& ABatch, int32_t ACount) {
        Schedule(ABatch).SetRepeatEvent(true);
        Schedule(ABatch).SetRepeatIntervalUnit(TRepeatUnit::ruSecond);
        Schedule(ABatch).SetRepeatInterval(1);
        Schedule(ABatch).SetRepeatCount(ACount);
    }

    TEventLogBatchPlayer& Start(const TEventLogMessageBatch& ABatch, int32_t ATag = -5) {
        return Start(ABatch, ATag, plat::SystemClock());
    }
    TEventLogBatchPlayer& Start(const TEventLogMessageBatch& ABatch, int32_t ATag, plat::Clock& AClock) {
        FPlayer = std::make_unique<TEventLogBatchPlayer>(ABatch, &FRegistry, FWindow->Handle(), AClock);
        FPlayer->SetTag(ATag);
        EXPECT_TRUE(FPlayer->ThreadStart(false, plat::INFINITE));
        return *FPlayer;
    }

    // The batch-done message, or a failed expectation.
    void ExpectBatchDone(int32_t ATag) {
        plat::MSG msg;
        ASSERT_TRUE(FWindow->GetMessage(msg, 30000)) << "no batch-done message";
        EXPECT_EQ(msg.message, WM_BATCH_DONE);
        EXPECT_EQ(TagOfBatchDone(msg.wParam), ATag);
        EXPECT_EQ(msg.lParam, 0);
    }

    // Stops the player with a wait; nothing may have been posted.
    void StopAndExpectNoPost() {
        ASSERT_TRUE(FPlayer->ThreadStop(true, plat::INFINITE));
        EXPECT_EQ(FWindow->QueuedCount(), 0u);
    }

    // The run times the player logged: "2027-10-31 02:00:00.000 +02:00".
    std::vector<std::string> RunTimes() {
        std::vector<std::string> times;
        const std::string marker = "Batch B run at ";
        for (const std::string& line : Log().Lines()) {
            const size_t at = line.find(marker);
            if (at != std::string::npos) times.push_back(line.substr(at + marker.size()));
        }
        return times;
    }

    TDrivenClock FClock;
    TPlintharDictionary FRegistry;
    std::unique_ptr<plat::ControlWindow> FWindow;
    std::unique_ptr<TEventLogBatchPlayer> FPlayer;
};

TEST_F(BatchPlayerTest, ABatchWithoutStartTimeRunsOnceAndPostsBatchDone) {
    AddWriter("A");
    AddWriter("C");
    Start(Batch({"A", "C"}, {"M1", "M2", "M3"}));
    ExpectBatchDone(-5);
    EXPECT_TRUE(Log().WaitFor(kInfo, "Batch B sent. Not set to repeat."));
    EXPECT_EQ(Log().Count(kDebug, "Batch B sending messages"), 1);
    // Sequential dealing: A gets M1 and M3, C gets M2.
    EXPECT_EQ(Texts(WaitForRecords("Application", "A", 2)), (std::vector<std::string>{"M1", "M3"}));
    EXPECT_EQ(Texts(WaitForRecords("Application", "C", 1)), (std::vector<std::string>{"M2"}));
}

TEST_F(BatchPlayerTest, RepeatCountsEndTheBatchAfterTheirRuns) {
    struct Case {
        int32_t RepeatCount;
        int Runs;
    };
    for (const Case& c : {Case{3, 3}, Case{-1, 1}}) {
        SCOPED_TRACE(c.RepeatCount);
        Log().Clear();
        AddWriter("A" + std::to_string(c.Runs));
        TEventLogMessageBatch batch = Batch({"A" + std::to_string(c.Runs)}, {"M1", "M2"});
        RepeatAtOnce(batch, c.RepeatCount);
        Start(batch, 7, FClock);
        ExpectBatchDone(7);
        EXPECT_TRUE(Log().WaitFor(
            kInfo, "Batch B sent. Reached Repeat Count of " + std::to_string(c.RepeatCount) + ". Shutting down."));
        EXPECT_EQ(Log().Count(kDebug, "Batch B sending messages"), c.Runs);
        EXPECT_EQ(FPlayer->GetBatchSettings().MessageListSchedule().OccurrenceCount(), c.Runs);
        EXPECT_EQ(WaitForRecords("Application", "A" + std::to_string(c.Runs), 2u * c.Runs).size(), 2u * c.Runs);
        FPlayer->ThreadStop(true, plat::INFINITE);
    }
}

TEST_F(BatchPlayerTest, RepeatCountZeroRepeatsUntilStopped) {
    AddWriter("A");
    TEventLogMessageBatch batch = Batch({"A"}, {"M1"});
    RepeatAtOnce(batch, 0);
    Start(batch, -5, FClock);
    ASSERT_TRUE(Log().WaitFor(kDebug, "Batch B sending messages", 5));
    StopAndExpectNoPost();
    EXPECT_GE(FPlayer->GetBatchSettings().MessageListSchedule().OccurrenceCount(), 5);
    EXPECT_TRUE(Log().WaitFor(kInfo, "Batch thread for B shutting down"));
}

// A writer that takes five messages and is not started until the player has filled it:
// the player waits for room instead of queueing without end, and a stop still ends it at
// once and posts nothing. Runs of three messages fit once; paced single messages five
// times; a single run finds three messages queued before it and waits. The stop comes once
// the player has made the attempt that an unbounded writer would take: the second run has
// begun, or the wait before the sixth paced send has passed (the driven clock counts them:
// one before each send).
TEST_F(BatchPlayerTest, APlayerWaitsForRoomInAFullWriterAndItsStopStaysPrompt) {
    struct Case {
        uint32_t MessageInterval;
        bool Repeats;
        size_t QueuedBefore;
        size_t Queued;
    };
    for (const Case c : {Case{0, true, 0, 3}, Case{1, true, 0, 5}, Case{0, false, 3, 3}}) {
        SCOPED_TRACE(c.MessageInterval);
        TDrivenClock clock;
        TPlinthar* writer;
        {
            std::lock_guard guard(PlintharsLock);
            writer = &FRegistry.Add("Application/A",
                                    std::make_unique<TPlinthar>("Application", "A", TWriterLimits{5, 1 << 20, 1000}));
        }
        for (size_t i = 0; i < c.QueuedBefore; ++i) writer->Write(Message("before"));
        TEventLogMessageBatch batch = Batch({"A"}, {"M1", "M2", "M3"}, spAll);
        if (c.Repeats) RepeatAtOnce(batch, 0);
        Schedule(batch).SetMessageIntervalMSec(c.MessageInterval);
        Start(batch, -5, clock);
        if (c.MessageInterval > 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (clock.PassedWaits() < 6 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_GE(clock.PassedWaits(), 6);
        } else {
            ASSERT_TRUE(Log().WaitFor(kDebug, "Batch B sending messages", c.Repeats ? 2 : 1));
        }

        ASSERT_TRUE(FPlayer->ThreadStop(true, 20000)) << "the stop did not end the wait for room";
        EXPECT_EQ(FWindow->QueuedCount(), 0u);
        ASSERT_TRUE(writer->ThreadStart(false, plat::INFINITE));
        writer->Write(TEventLogMessageList());
        ASSERT_TRUE(writer->ThreadStop(true, plat::INFINITE));  // its last pass writes what it held
        EXPECT_EQ(plat::ReadEventLog("Application").size(), c.Queued);

        FPlayer.reset();
        Log().Clear();
        std::lock_guard guard(PlintharsLock);
        FRegistry.Clear();
        std::filesystem::remove(plat::EventLogStorePath("Application"));
    }
}

TEST_F(BatchPlayerTest, SendPatternAllGivesEveryListToEachSourceWithAWriter) {
    AddWriter("A");  // B has no writer and is passed over
    TEventLogMessageBatch batch = Batch({"A", "B"}, {"M1", "M2"}, spAll);
    RepeatAtOnce(batch, 2);
    Start(batch, -5, FClock);
    ExpectBatchDone(-5);
    EXPECT_EQ(Texts(WaitForRecords("Application", "A", 4)), (std::vector<std::string>{"M1", "M2", "M1", "M2"}));
    EXPECT_TRUE(RecordsOf("Application", "B").empty());
}

TEST_F(BatchPlayerTest, AnUnknownSendPatternSendsNothingButStillCountsItsRuns) {
    AddWriter("A");
    TEventLogMessageBatch batch = Batch({"A"}, {"M1"}, 5);
    RepeatAtOnce(batch, 3);
    Start(batch, -5, FClock);
    ExpectBatchDone(-5);
    EXPECT_TRUE(Log().WaitFor(kInfo, "Batch B sent. Reached Repeat Count of 3. Shutting down."));
    EXPECT_EQ(Log().Count(kDebug, "Batch B sending messages"), 3);
    EXPECT_TRUE(RecordsOf("Application", "A").empty());
}

TEST_F(BatchPlayerTest, SourcesWithoutWritersAreSkippedInEveryPattern) {
    for (int32_t pattern : {spSequential, spRandom, spAll}) {
        SCOPED_TRACE(pattern);
        Log().Clear();
        Start(Batch({"X", "Y"}, {"M1", "M2", "M3"}, pattern));
        ExpectBatchDone(-5);
        EXPECT_TRUE(Log().WaitFor(kInfo, "Batch B sent. Not set to repeat."));
        FPlayer->ThreadStop(true, plat::INFINITE);
    }
    EXPECT_TRUE(plat::ReadEventLog("Application").empty());
}

// Paced: one send per interval. spAll over A and B with M1 M2 M3 goes
// A M1, B M2 | A M3, B M1 | A M2, B M3.
TEST_F(BatchPlayerTest, PacedSendPatternAllTakesSuccessiveMessagesForSuccessiveSources) {
    AddWriter("A");
    AddWriter("B");
    TEventLogMessageBatch batch = Batch({"A", "X", "B"}, {"M1", "M2", "M3"}, spAll);  // X: no writer, no message
    Schedule(batch).SetMessageIntervalMSec(20);
    Start(batch);
    const auto a = WaitForRecords("Application", "A", 3);
    const auto b = WaitForRecords("Application", "B", 3);
    ASSERT_TRUE(FPlayer->ThreadStop(true, plat::INFINITE));
    ASSERT_GE(a.size(), 3u);
    ASSERT_GE(b.size(), 3u);
    std::vector<std::string> toA = Texts(a), toB = Texts(b);
    toA.resize(3);
    toB.resize(3);
    EXPECT_EQ(toA, (std::vector<std::string>{"M1", "M3", "M2"}));
    EXPECT_EQ(toB, (std::vector<std::string>{"M2", "M1", "M3"}));
    EXPECT_TRUE(Log().WaitFor(kInfo, "Batch Flush B terminating"));
}

// Paced spSequential over A B C with M1 M2: A M1 | B M2 | C M1 | A M2 | B M1.
TEST_F(BatchPlayerTest, PacedSequentialGoesToOneSourceAfterTheOther) {
    AddWriter("A");
    AddWriter("C");  // B has no writer, yet its turn takes a message
    TEventLogMessageBatch batch = Batch({"A", "B", "C"}, {"M1", "M2"}, spSequential);
    Schedule(batch).SetMessageIntervalMSec(15);
    Start(batch);
    const auto a = WaitForRecords("Application", "A", 2);
    const auto c = WaitForRecords("Application", "C", 2);
    FPlayer->ThreadStop(true, plat::INFINITE);
    ASSERT_GE(a.size(), 2u);
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(Texts(a)[0], "M1");
    EXPECT_EQ(Texts(a)[1], "M2");
    EXPECT_EQ(Texts(c)[0], "M1");
    EXPECT_EQ(Texts(c)[1], "M2");
}

TEST_F(BatchPlayerTest, PacedRandomSendsOneMessagePerIntervalToDrawnSources) {
    AddWriter("A");
    AddWriter("B");
    TEventLogMessageBatch batch = Batch({"A", "B"}, {"M1", "M2"}, spRandom);
    Schedule(batch).SetMessageIntervalMSec(10);
    Schedule(batch).SetRandomMessageInterval(true);
    Schedule(batch).SetRandomMessageOrder(true);
    Start(batch);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RecordsOf("Application", "A").size() + RecordsOf("Application", "B").size() < 10 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FPlayer->ThreadStop(true, plat::INFINITE);
    for (const std::string& text : Texts(plat::ReadEventLog("Application")))
        EXPECT_TRUE(text == "M1" || text == "M2") << text;
    EXPECT_GE(plat::ReadEventLog("Application").size(), 10u);
}

TEST_F(BatchPlayerTest, AStopDuringEachWaitEndsThePlayerAtOnce) {
    struct Case {
        const char* Name;
        std::function<void(TEventLogMessageBatch&)> Setup;
        const char* Line;
        bool Posts;
    };
    const Case cases[] = {
        // The first wait: a start time two minutes ahead.
        {"first wait", [](TEventLogMessageBatch& b) { Schedule(b).SetStartTime(Now() + 2.0 / 24 / 60); },
         "Batch thread for B shutting down", false},
        // A start time 100 days ahead is more than 32 bits of milliseconds.
        {"first wait beyond 32 bits", [](TEventLogMessageBatch& b) { Schedule(b).SetStartTime(Now() + 100.0); },
         "Batch thread for B shutting down", false},
        // The wait between runs: one run a minute.
        {"wait between runs",
         [](TEventLogMessageBatch& b) {
             Schedule(b).SetRepeatEvent(true);
             Schedule(b).SetRepeatInterval(1);
             Schedule(b).SetRepeatIntervalUnit(TRepeatUnit::ruDay);
         },
         "Batch thread for B shutting down", false},
        // The paced wait of a batch that does not repeat: it ends as a finished
        // batch does and posts batch done.
        {"paced wait", [](TEventLogMessageBatch& b) { Schedule(b).SetMessageIntervalMSec(600000); },
         "Batch Flush B terminating", true},
    };
    AddWriter("A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log().Clear();
        TEventLogMessageBatch batch = Batch({"A"}, {"M1"});
        c.Setup(batch);
        Start(batch, 11);
        if (std::string(c.Name) == "wait between runs") {
            ASSERT_TRUE(Log().WaitFor("Next Batch B wil be sent in "));
        }
        if (std::string(c.Name) == "paced wait") {
            ASSERT_TRUE(Log().WaitFor(kDebug, "Batch B sending messages"));
        }
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(FPlayer->ThreadStop(true, plat::INFINITE));
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
        EXPECT_TRUE(Log().WaitFor(kInfo, c.Line));
        if (c.Posts) {
            ExpectBatchDone(11);
            EXPECT_TRUE(Log().WaitFor(kInfo, "Batch B sent. Not set to repeat."));
        } else {
            EXPECT_EQ(FWindow->QueuedCount(), 0u);
        }
    }
}

TEST_F(BatchPlayerTest, AStartTimeAheadIsWaitedFor) {
    AddWriter("A");
    TEventLogMessageBatch batch = Batch({"A"}, {"M1"});
    const TDateTime start = MillisecondsToDateTime(DateTimeToMilliseconds(Now()) + 300);
    Schedule(batch).SetStartTime(start);
    const auto before = std::chrono::steady_clock::now();
    Start(batch);
    ExpectBatchDone(-5);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    EXPECT_TRUE(Log().WaitFor(" DEBUG - Will send next Batch at "));
}

TEST_F(BatchPlayerTest, ABatchThatCannotBeDealtEndsAsAFinishedBatch) {
    struct Case {
        const char* Name;
        TEventLogMessageBatch Batch;
    };
    TEventLogMessageBatch noSources = Batch({}, {"M1"}, spSequential);
    TEventLogMessageBatch repeatedKey = Batch({"A", "A"}, {"M1"}, spRandom);
    TEventLogMessageBatch pacedWithoutMessages = Batch({"A"}, {}, spAll);
    Schedule(pacedWithoutMessages).SetMessageIntervalMSec(10);
    AddWriter("A");
    for (const Case& c : {Case{"messages without sources", noSources}, Case{"a repeated key", repeatedKey},
                          Case{"paced without messages", pacedWithoutMessages}}) {
        SCOPED_TRACE(c.Name);
        Log().Clear();
        Start(c.Batch, 3);
        ExpectBatchDone(3);
        EXPECT_TRUE(Log().WaitFor(" ERROR - Batch B failed: "));
        FPlayer->ThreadStop(true, plat::INFINITE);
    }
}


// Runs at the wall-clock times of the grid, with the player's clock driven by the test:
// through a daylight-saving change, and with the wall clock stepped while the player
// waits (a time server's correction). After a step the batch goes on from the clock's new
// time, with no burst after a step forward and no hour of silence after a step back; a
// first run keeps the wall time of its start.
TEST_F(BatchPlayerTest, RunsFollowTheWallClockAcrossDaylightSavingChangesAndClockSteps) {
    const testsupport::TTimeZone zone("Europe/Berlin");
    const auto at = [](int AMonth, int ADay, int AHour, int AMinute, int ASecond) {
        return EncodeDateTime(2027, AMonth, ADay, AHour, AMinute, ASecond, 0);
    };
    struct Case {
        const char* Name;
        TDateTime Put;
        std::optional<TDateTime> Start;
        int32_t Interval;  // seconds; 0: no repeat
        int32_t Runs;
        TDateTime StepAt;
        int64_t Step;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"every 2 hours through the fall-back", at(10, 30, 23, 59, 0), at(10, 31, 0, 0, 0), 7200, 4, 0, 0,
         {"2027-10-31 00:00:00.000 +02:00", "2027-10-31 02:00:00.000 +02:00", "2027-10-31 04:00:00.000 +01:00",
          "2027-10-31 06:00:00.000 +01:00"}},
        {"daily through the spring-forward", at(3, 27, 11, 0, 0), at(3, 27, 12, 0, 0), 86400, 3, 0, 0,
         {"2027-03-27 12:00:00.000 +01:00", "2027-03-28 12:00:00.000 +02:00", "2027-03-29 12:00:00.000 +02:00"}},
        {"every 30 s, clock set back an hour", at(6, 1, 11, 59, 0), at(6, 1, 12, 0, 0), 30, 4, at(6, 1, 12, 0, 40),
         -3'600'000,
         {"2027-06-01 12:00:00.000 +02:00", "2027-06-01 12:00:30.000 +02:00", "2027-06-01 11:01:00.000 +02:00",
          "2027-06-01 11:01:30.000 +02:00"}},
        {"every 30 s, clock set forward an hour", at(6, 1, 11, 59, 0), at(6, 1, 12, 0, 0), 30, 4,
         at(6, 1, 12, 0, 40), 3'600'000,
         {"2027-06-01 12:00:00.000 +02:00", "2027-06-01 12:00:30.000 +02:00", "2027-06-01 13:01:00.000 +02:00",
          "2027-06-01 13:01:30.000 +02:00"}},
        {"a start a minute ahead, clock set back", at(6, 1, 12, 0, 0), at(6, 1, 12, 1, 0), 0, 1, at(6, 1, 12, 0, 10),
         -3'600'000, {"2027-06-01 12:01:00.000 +02:00"}},
        {"a start a minute ahead, clock set forward", at(6, 1, 12, 0, 0), at(6, 1, 12, 1, 0), 0, 1,
         at(6, 1, 12, 0, 10), 3'600'000, {"2027-06-01 13:00:10.000 +02:00"}},
    };
    AddWriter("A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log().Clear();
        TDrivenClock clock(DateTimeToUnixMillisecondsAtOrAfter(c.Put, 0));
        if (c.Step != 0) clock.StepAt(DateTimeToUnixMillisecondsAtOrAfter(c.StepAt, 0), c.Step);
        TEventLogMessageBatch batch = Batch({"A"}, {"M1"});
        if (c.Start) Schedule(batch).SetStartTime(*c.Start);
        if (c.Interval > 0) {
            Schedule(batch).SetRepeatEvent(true);
            Schedule(batch).SetRepeatIntervalUnit(TRepeatUnit::ruSecond);
            Schedule(batch).SetRepeatInterval(c.Interval);
            Schedule(batch).SetRepeatCount(c.Runs);
        }
        Start(batch, 9, clock);
        ExpectBatchDone(9);
        ASSERT_TRUE(FPlayer->ThreadStop(true, plat::INFINITE));
        FPlayer.reset();
        EXPECT_EQ(RunTimes(), c.Expected);
        if (c.Step != 0) {
            EXPECT_TRUE(Log().WaitFor("The wall clock moved by "));
        }
    }
}

// The console's Create Batch Job dialog sends an interval of 0 by default: repeating every
// 0 seconds without a count would run the batch back to back until it is stopped. With a
// count the runs follow each other at once, that many times.
TEST_F(BatchPlayerTest, ARepeatIntervalOfZeroRunsTheBatchOnceOrAsOftenAsItsCountSays) {
    AddWriter("A");
    const struct {
        bool Random;
        int32_t Count;
        int Runs;
    } cases[] = {{false, 0, 1}, {true, 0, 1}, {false, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Random << " " << c.Count);
        Log().Clear();
        TEventLogMessageBatch batch = Batch({"A"}, {"M1"});
        Schedule(batch).SetRepeatEvent(true);
        Schedule(batch).SetRandomRepeatInterval(c.Random);
        Schedule(batch).SetRepeatInterval(0);
        Schedule(batch).SetRepeatCount(c.Count);
        Start(batch, 4);
        ExpectBatchDone(4);
        EXPECT_EQ(Log().Count(kInfo, "Batch B repeats every 0 units without a repeat count: it runs once"),
                  c.Count == 0 ? 1 : 0);
        EXPECT_EQ(Log().Count(kDebug, "Batch B sending messages"), c.Runs);
        EXPECT_EQ(FPlayer->GetBatchSettings().MessageListSchedule().OccurrenceCount(), c.Runs);
        FPlayer->ThreadStop(true, plat::INFINITE);
    }
}

// A run that falls into a reconfiguration waits for the writers of the keys the
// configuration names; a key that has no writer and is not configured is passed over and
// logged once, whatever the number of runs.
TEST_F(BatchPlayerTest, ARunWaitsForTheWritersOfConfiguredKeysAndLogsAKeyWithoutOneOnce) {
    {
        std::lock_guard guard(ConfigLock);
        CurrentConfig->SourceList().Add(TEventSource("Application", "A"));
    }
    TEventLogMessageBatch batch = Batch({"A", "X"}, {"M1"}, spAll);
    RepeatAtOnce(batch, 2);
    Start(batch, 6, FClock);
    ASSERT_TRUE(Log().WaitFor(kDebug, "Batch B sending messages"));
    AddWriter("A");  // the reconfiguration's new writer
    ExpectBatchDone(6);
    EXPECT_EQ(Texts(WaitForRecords("Application", "A", 2)), (std::vector<std::string>{"M1", "M1"}));
    EXPECT_EQ(Log().Count(kInfo, "no writer for Application/X, run skipped"), 1);
    EXPECT_EQ(Log().Count(kInfo, "no writer for Application/A, run skipped"), 0);
}

// Paced sends too: none goes to nobody while the configured writer is away, so the source
// takes the messages in turn from the first.
TEST_F(BatchPlayerTest, APacedSendWaitsForTheWriterOfAConfiguredKey) {
    {
        std::lock_guard guard(ConfigLock);
        CurrentConfig->SourceList().Add(TEventSource("Application", "A"));
    }
    TEventLogMessageBatch batch = Batch({"A"}, {"M1", "M2", "M3"}, spSequential);
    Schedule(batch).SetMessageIntervalMSec(5);
    Start(batch, 6, FClock);
    ASSERT_TRUE(Log().WaitFor(kDebug, "Batch B sending messages"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FClock.PassedWaits() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AddWriter("A");
    std::vector<std::string> texts = Texts(WaitForRecords("Application", "A", 3));
    ASSERT_GE(texts.size(), 3u);
    texts.resize(3);
    EXPECT_EQ(texts, (std::vector<std::string>{"M1", "M2", "M3"}));
    EXPECT_EQ(Log().Count(kInfo, "no writer for Application/A, run skipped"), 0);
}

TEST_F(BatchPlayerTest, OtherThreadsSeeCopiesOfTheSettings) {
    TEventLogMessageBatch batch = Batch({"A"}, {"M1"}, spAll);
    TEventLogBatchPlayer player(batch, &FRegistry, FWindow->Handle());
    batch.BatchSettings().SetBatchName("changed later");
    EXPECT_EQ(player.BatchName(), "B") << "the player keeps its own copy";
    EXPECT_EQ(player.GetBatchSettings().SendPattern(), spAll);
    player.SetTag(-2147483647 - 1);
    EXPECT_EQ(player.Tag(), -2147483647 - 1);
}

}  // namespace
