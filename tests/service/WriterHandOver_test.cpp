#include "service/WriterHandOver.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/ServiceState.h"
#include "tests/service/ServiceTestSupport.h"

namespace {

using testsupport::Message;

// Two writers with room for two messages each, not started until the test says so, so
// that what is queued stays queued.
class WriterHandOverTest : public testsupport::ServiceTest {
protected:
    void TearDown() override {
        for (TPlinthar* writer : {&FFirst, &FSecond}) writer->ThreadStop(true, plat::INFINITE);
        ServiceTest::TearDown();
    }

    // Hands one message to each writer given, all or none.
    static bool HandOver(std::initializer_list<TPlinthar*> AWriters, plat::ManualResetEvent* AStop, uint32_t AMSec) {
        const TEventLogMessage message = Message("m");
        return HandOverWhenRoom(
            [&](TWriterRoom& ARoom) {
                for (TPlinthar* writer : AWriters) ARoom.Fits(*writer, message);
            },
            AStop, AMSec);
    }

    static void Fill(TPlinthar& AWriter) {
        AWriter.Write(Message("queued 1"));
        AWriter.Write(Message("queued 2"));
    }

    TPlinthar FFirst{"Application", "First", TWriterLimits{2, 1 << 20, 1000}};
    TPlinthar FSecond{"Application", "Second", TWriterLimits{2, 1 << 20, 1000}};
};

TEST_F(WriterHandOverTest, AHandOverWaitsUntilTheWriterHasFreedRoomThenGoesWhole) {
    Fill(FFirst);
    auto handOver = std::async(std::launch::async, [&] { return HandOver({&FFirst, &FSecond}, nullptr, 60000); });
    EXPECT_EQ(handOver.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_TRUE(FSecond.HasRoomFor(2, 0, nullptr)) << "nothing went to the writer with room while the other was full";

    ASSERT_TRUE(FFirst.ThreadStart(false, plat::INFINITE));
    FFirst.Write(TEventLogMessageList());  // wakes it for the two queued before its start
    EXPECT_TRUE(handOver.get());
    ASSERT_TRUE(FSecond.ThreadStart(false, plat::INFINITE));
    FSecond.Write(TEventLogMessageList());
    EXPECT_EQ(Texts(WaitForRecords("Application", "First", 3)),
              (std::vector<std::string>{"queued 1", "queued 2", "m"}));
    EXPECT_EQ(Texts(WaitForRecords("Application", "Second", 1)), (std::vector<std::string>{"m"}));
}

TEST_F(WriterHandOverTest, AFullWriterEndsTheWaitAtTheTimeLimitOrTheStopWithNothingWritten) {
    Fill(FFirst);
    EXPECT_FALSE(HandOver({&FSecond, &FFirst}, nullptr, 30));

    plat::ManualResetEvent stop;
    auto handOver = std::async(std::launch::async, [&] {
        return HandOver({&FSecond, &FFirst}, &stop, plat::INFINITE);
    });
    EXPECT_EQ(handOver.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    stop.Set();
    ASSERT_EQ(handOver.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the stop did not end the wait";
    EXPECT_FALSE(handOver.get());
    EXPECT_TRUE(FSecond.HasRoomFor(2, 0, nullptr)) << "part of a hand-over that did not fit was written";
}

TEST_F(WriterHandOverTest, AStoppedWriterReleasesItsWaitersToLookItUpAgain) {
    Fill(FFirst);
    ASSERT_TRUE(FFirst.ThreadStart(false, plat::INFINITE));
    // Still full: the writer has not been woken for what came before its start. The
    // waiter's second look finds the writer gone and hands over nothing.
    bool gone = false;
    const TEventLogMessage message = Message("m");
    auto handOver = std::async(std::launch::async, [&] {
        return HandOverWhenRoom(
            [&](TWriterRoom& ARoom) {
                if (!gone) ARoom.Fits(FFirst, message);
            },
            nullptr, plat::INFINITE);
    });
    EXPECT_EQ(handOver.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    {
        std::lock_guard guard(PlintharsLock);
        gone = true;
        FFirst.ThreadStop(true, plat::INFINITE);
    }
    ASSERT_EQ(handOver.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(handOver.get());
}

// A writer that is not there (a reconfiguration brings it back) is looked up again until it
// is, within the time; the time or the stop ends the wait, and the end tells which.
TEST_F(WriterHandOverTest, AMissingWriterIsWaitedForUntilItIsBackTheTimeIsUpOrTheStop) {
    std::atomic<TPlinthar*> registered{nullptr};
    const TEventLogMessage message = Message("m");
    const auto handOver = [&](plat::ManualResetEvent* AStop, uint32_t AMSec, THandOverEnd& AEnd) {
        return HandOverWhenRoom(
            [&](TWriterRoom& ARoom) {
                TPlinthar* writer = registered.load();
                if (writer == nullptr) return ARoom.NeedsWriter();
                ARoom.Fits(*writer, message);
            },
            AStop, AMSec, &AEnd);
    };

    THandOverEnd end = THandOverEnd::Written;
    EXPECT_FALSE(handOver(nullptr, 30, end));
    EXPECT_EQ(end, THandOverEnd::NoWriter);

    plat::ManualResetEvent stop;
    auto stopped = std::async(std::launch::async, [&] { return handOver(&stop, plat::INFINITE, end); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    stop.Set();
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the stop did not end the wait";
    EXPECT_FALSE(stopped.get());
    EXPECT_EQ(end, THandOverEnd::Stopped);

    stop.Reset();
    auto back = std::async(std::launch::async, [&] { return handOver(&stop, 60000, end); });
    EXPECT_EQ(back.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    registered = &FSecond;
    ASSERT_EQ(back.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the writer back was not seen";
    EXPECT_TRUE(back.get());
    EXPECT_EQ(end, THandOverEnd::Written);
    EXPECT_TRUE(FSecond.HasRoomFor(1, 0, nullptr));
    EXPECT_FALSE(FSecond.HasRoomFor(2, 0, nullptr)) << "handed over once";

    Fill(FFirst);
    EXPECT_FALSE(HandOverWhenRoom([&](TWriterRoom& ARoom) { ARoom.Fits(FFirst, message); }, nullptr, 30, &end));
    EXPECT_EQ(end, THandOverEnd::NoRoom);
}

// A key without a writer is passed over only when no configuration will bring its writer
// back; with none loaded (a reconfiguration reads the new one), a batch player waits for every
// such key and a message set refuses every one.
TEST_F(WriterHandOverTest, KeysWithoutWriterToComeAreTheOnesTheConfigurationDoesNotName) {
    TPlintharDictionary writers;
    writers.Add("Application/Here", std::make_unique<TPlinthar>("Application", "Here"));
    const std::vector<std::string> keys{"Application/Here", "Application/Coming", "Application/Gone"};
    using W = TWithoutConfiguration;
    const struct {
        bool Configured;
        W Without;
        std::vector<std::string> Expected;
    } cases[] = {
        {true, W::AnyKeyMayCome, {"Application/Gone"}},
        {true, W::NoKeyComes, {"Application/Gone"}},
        {false, W::AnyKeyMayCome, {}},
        {false, W::NoKeyComes, {"Application/Coming", "Application/Gone"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Configured ? "configured" : "no configuration") +
                     (c.Without == W::AnyKeyMayCome ? ", any key may come" : ", no key comes"));
        {
            std::lock_guard lock(ConfigLock);
            CurrentConfig.reset();
            if (c.Configured) {
                CurrentConfig = std::make_unique<TPlintharServiceConfig>();
                CurrentConfig->SetAsJsonString(
                    R"({"eventSources":[{"channelName":"Application","eventSourceName":"Here"},)"
                    R"({"channelName":"Application","eventSourceName":"Coming"}]})");
            }
        }
        EXPECT_EQ(KeysWithoutWriterToCome(&writers, keys, c.Without), c.Expected);
    }
    std::lock_guard lock(ConfigLock);
    CurrentConfig.reset();
}

}  // namespace
