/*
 * Tests ManualResetEvent and WaitForAny: an event stays set until Reset, and waits do not consume
 * it. WaitForAny reports the first set event in list order, or a timeout, or an EINVAL failure on
 * bad input. The threaded tests then check that a Set from another thread wakes a wait, that one
 * Set releases many waiters, and that the reset-under-lock worker pattern loses no work.
 */
#include "platform/Events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ThreadInfo.h"

using namespace plat;

namespace {

// Index in a result counts from zero in the order written here, so a test can name the expected
// winner by its position in the braces.
WaitResult WaitOn(std::initializer_list<ManualResetEvent*> events, uint32_t ms) {
    std::vector<ManualResetEvent*> list(events);
    return WaitForAny(list, ms);
}

TEST(ManualResetEventTest, StaysSetUntilReset) {
    ManualResetEvent event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(0).Kind, WaitResult::Timeout);
    event.Set();
    event.Set();  // setting twice is the same as once
    EXPECT_TRUE(event.IsSet());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(event.Wait(0).Kind, WaitResult::Signalled);  // waits do not consume it
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(0).Kind, WaitResult::Timeout);
    event.Reset();
    EXPECT_FALSE(event.IsSet());

    // The constructor argument true starts the event set, so even an INFINITE wait returns at
    // once.
    ManualResetEvent born(true);
    EXPECT_TRUE(born.IsSet());
    EXPECT_EQ(born.Wait(INFINITE).Kind, WaitResult::Signalled);
}

TEST(ManualResetEventTest, TimesOutNoEarlierThanAsked) {
    ManualResetEvent event;
    int64_t start = QueryPerformanceCounter();
    WaitResult result = event.Wait(30);
    // The division by 1'000'000 treats the counter as nanoseconds. Integer division only rounds
    // down, so a result of 30 or more means the wait truly lasted at least 30 ms.
    int64_t waitedMs = (QueryPerformanceCounter() - start) / 1'000'000;
    EXPECT_EQ(result.Kind, WaitResult::Timeout);
    EXPECT_GE(waitedMs, 30);
}

TEST(WaitForAnyTest, TheFirstSignalledInTheGivenOrderWins) {
    ManualResetEvent shouldFinish, wake, third;
    struct Case {
        bool Set[3];
        WaitResult::WaitKind Kind;
        size_t Index;
    } cases[] = {
        {{false, false, false}, WaitResult::Timeout, 0},  {{true, false, false}, WaitResult::Signalled, 0},
        {{false, true, false}, WaitResult::Signalled, 1}, {{false, false, true}, WaitResult::Signalled, 2},
        {{true, true, true}, WaitResult::Signalled, 0},   {{false, true, true}, WaitResult::Signalled, 1},
        {{true, false, true}, WaitResult::Signalled, 0},
    };
    ManualResetEvent* events[] = {&shouldFinish, &wake, &third};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Set[0] << c.Set[1] << c.Set[2]);
        // Each case sets or resets all three events, so no state carries over from the previous
        // case.
        for (int i = 0; i < 3; ++i) c.Set[i] ? events[i]->Set() : events[i]->Reset();
        WaitResult result = WaitOn({&shouldFinish, &wake, &third}, 0);
        EXPECT_EQ(result.Kind, c.Kind);
        if (c.Kind == WaitResult::Signalled) {
            EXPECT_EQ(result.Index, c.Index);
        }
    }
}

TEST(WaitForAnyTest, LongListsKeepTheOrderToo) {
    std::vector<std::unique_ptr<ManualResetEvent>> owned;
    std::vector<ManualResetEvent*> events;
    for (int i = 0; i < 9; ++i) {
        owned.push_back(std::make_unique<ManualResetEvent>());
        events.push_back(owned.back().get());
    }
    EXPECT_EQ(WaitForAny(events, 0).Kind, WaitResult::Timeout);
    events[8]->Set();
    EXPECT_EQ(WaitForAny(events, 0).Index, 8u);
    events[6]->Set();
    // Event 6 now wins although 8 was set first: the order in the list decides, not the order of
    // setting.
    EXPECT_EQ(WaitForAny(events, 0).Index, 6u);
}

TEST(WaitForAnyTest, AnEmptyListOrANullEventFails) {
    ManualResetEvent event(true);
    WaitResult empty = WaitForAny({}, 0);
    EXPECT_EQ(empty.Kind, WaitResult::Failed);
    EXPECT_EQ(empty.Error, EINVAL);
    WaitResult withNull = WaitOn({&event, nullptr}, 0);
    EXPECT_EQ(withNull.Kind, WaitResult::Failed);
    EXPECT_EQ(withNull.Error, EINVAL);
}

TEST(WaitForAnyTest, ASetFromAnotherThreadWakesAnInfiniteWait) {
    ManualResetEvent shouldFinish, wake;
    int payload = 0;  // written before Set, read after the wait: the wait must order them
    std::thread setter([&] {
        payload = 42;
        wake.Set();
    });
    WaitResult result = WaitOn({&shouldFinish, &wake}, INFINITE);
    EXPECT_EQ(result.Kind, WaitResult::Signalled);
    EXPECT_EQ(result.Index, 1u);
    EXPECT_EQ(payload, 42);
    setter.join();
}

TEST(WaitForAnyTest, OneSetReleasesEveryWaiter) {
    constexpr int Waiters = 16;
    ManualResetEvent go, never;
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < Waiters; ++i) {
        threads.emplace_back([&] {
            WaitResult result = WaitOn({&never, &go}, 60'000);
            if (result.Kind == WaitResult::Signalled && result.Index == 1) ++released;
        });
    }
    // Some threads may begin waiting only after this Set. The event stays set, so they return at
    // once too, and all 16 are counted.
    go.Set();
    for (auto& t : threads) t.join();
    EXPECT_EQ(released.load(), Waiters);
}

// The worker pattern of the system: producers add work under a lock and set the wake
// event; the worker resets it before taking the work, and the should-finish event
// (listed first) ends it. No work may be left behind or seen twice.
TEST(WaitForAnyTest, ProducersAndAWorkerLoseNoWakeUps) {
    constexpr int Producers = 4, Items = 500;
    ManualResetEvent shouldFinish, wake;
    std::mutex lock;
    std::vector<int> queue;
    std::atomic<int> taken{0};
    long long sum = 0;
    std::thread worker([&] {
        for (;;) {
            WaitResult result = WaitOn({&shouldFinish, &wake}, 60'000);
            ASSERT_EQ(result.Kind, WaitResult::Signalled);
            std::vector<int> batch;
            {
                std::lock_guard guard(lock);
                // Reset happens before the swap, under the same lock the producers hold for push
                // and Set, so any item pushed after the swap sets the event again. Resetting after
                // the lock is released could wipe the Set of an item pushed in between, and that
                // item would be left waiting.
                wake.Reset();
                batch.swap(queue);
            }
            for (int item : batch) sum += item;
            taken += static_cast<int>(batch.size());
            // Once shouldFinish is set it wins every wait because it is listed first, so the
            // worker keeps draining until a batch comes back empty. It is set only after all
            // producers have joined, so nothing can arrive afterwards.
            if (result.Index == 0 && batch.empty()) return;
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p) {
        producers.emplace_back([&] {
            for (int i = 1; i <= Items; ++i) {
                std::lock_guard guard(lock);
                queue.push_back(i);
                wake.Set();
            }
        });
    }
    for (auto& p : producers) p.join();
    shouldFinish.Set();
    worker.join();
    EXPECT_EQ(taken.load(), Producers * Items);
    // Each producer pushes 1 to 500, which sums to 500 × 501 / 2 = 125250. Four producers give
    // 501000, so a lost or doubled item changes the sum.
    EXPECT_EQ(sum, static_cast<long long>(Producers) * Items * (Items + 1) / 2);
}

}  // namespace
