#include "service/EventLogBatchList.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "core/Exceptions.h"
#include "platform/ControlWindow.h"
#include "platform/DescriptorLimit.h"
#include "platform/ThreadInfo.h"
#include "service/ServiceState.h"
#include "tests/service/ServiceTestSupport.h"

namespace {

using testsupport::kDebug;
using testsupport::kError;
using testsupport::kInfo;

// Players of batches that wait a day before their first run, so they stay in
// the list until the test removes them; no writers are needed.
class BatchListTest : public testsupport::ServiceTest {
protected:
    void TearDown() override {
        FList.ClearAll();
        ServiceTest::TearDown();
    }

    std::unique_ptr<TEventLogBatchPlayer> Player(const std::string& AName, int32_t ASendPattern = spSequential) {
        TEventLogMessageBatch batch;
        batch.BatchSettings().SetBatchName(AName);
        batch.BatchSettings().SetSendPattern(ASendPattern);
        batch.BatchSettings().MessageListSchedule().SetStartTime(Now() + 1.0);
        return std::make_unique<TEventLogBatchPlayer>(batch, &FRegistry, FWindow.Handle());
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        const TEventLogBatchSettingsList batches = FList.GetAllBatches();
        for (int32_t i = 0; i < batches.Count(); ++i) names.push_back(batches[i].BatchName());
        return names;
    }

    TPlintharDictionary FRegistry;
    plat::ControlWindow FWindow{nullptr};
    const TEndPointLimits Limits;
    TEventLogBatchList FList;
};

TEST_F(BatchListTest, AddStartsAndTagsPlayersInOrder) {
    const uint32_t before = plat::GetTickCount();
    auto first = Player("one");
    TEventLogBatchPlayer* raw = first.get();
    FList.Add(std::move(first), Limits);
    FList.Add(Player("two", spAll), Limits);
    EXPECT_TRUE(raw->Started());
    EXPECT_GE(static_cast<uint32_t>(raw->Tag()), before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(FList.GetAllBatches()[1].SendPattern(), spAll);
}

TEST_F(BatchListTest, AtMostMaxBatchesRunButOneOfTheirNamesMayStillReplaceIt) {
    for (size_t i = 0; i < Limits.MaxBatches; ++i) FList.Add(Player("b" + std::to_string(i)), Limits);
    try {
        FList.Add(Player("one too many"), Limits);
        ADD_FAILURE() << "a batch beyond the limit was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "256 batches are running, the most the service runs at once; stop one first");
    }
    FList.Add(Player("b7", spAll), Limits);
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), Limits.MaxBatches);
    EXPECT_EQ(names.back(), "b7");
    EXPECT_EQ(std::count(names.begin(), names.end(), "one too many"), 0);
}

// Without a free descriptor the player's events cannot be made: the batch is refused and
// not listed. Run in a child, whose descriptors alone run out.
TEST_F(BatchListTest, ABatchWhosePlayerCannotStartIsRefusedAndNotListed) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checks need descriptors of their own to read memory, and
    // without any they take the list for a broken object.
    GTEST_SKIP() << "not under AddressSanitizer";
#endif
    const auto run = [&] {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        limit.rlim_cur = static_cast<rlim_t>(highest) + 1;
        setrlimit(RLIMIT_NOFILE, &limit);
        while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {}
        try {
            FList.Add(Player("starved"), Limits);
            _exit(2);
        } catch (const Exception& e) {
            if (std::string(e.Message()).find("Batch starved cannot start") != 0) _exit(3);
        }
        _exit(FList.GetAllBatches().Count() == 0 ? 0 : 4);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Batches take no more descriptors than leave the reserve for the writers, the log and the
// connections: under a soft limit that leaves room for two batches beyond it, the third is
// refused with the reason, one of a running name still replaces it, and a stop makes room.
TEST_F(BatchListTest, ABatchThatWouldEatIntoTheServicesReserveOfDescriptorsIsRefused) {
    constexpr size_t kWriters = 10;
    {
        std::lock_guard guard(PlintharsLock);
        Plinthars = std::make_unique<TPlintharDictionary>();
        for (size_t i = 0; i < kWriters; ++i)
            Plinthars->Add("Application/W" + std::to_string(i), std::make_unique<TPlinthar>("Application", "W"));
    }
    const size_t reserve = Limits.ReservePerWriter * kWriters + Limits.ReserveForService;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct TRestore {
        rlimit Limit;
        ~TRestore() {
            setrlimit(RLIMIT_NOFILE, &Limit);
            std::lock_guard guard(PlintharsLock);
            Plinthars.reset();
        }
    } restore{saved};
    rlimit lowered = saved;
    lowered.rlim_cur = plat::OpenDescriptorCount() + reserve + 2 * Limits.DescriptorsPerBatch;
    ASSERT_LT(lowered.rlim_cur, saved.rlim_cur);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    FList.Add(Player("one"), Limits);
    FList.Add(Player("two"), Limits);
    try {
        FList.Add(Player("three"), Limits);
        ADD_FAILURE() << "a third batch was taken";
    } catch (const Exception& e) {
        const std::string reason = e.Message();
        EXPECT_EQ(reason.rfind("Batch three cannot start: ", 0), 0u) << reason;
        EXPECT_NE(reason.find("fewer than the " + std::to_string(reserve) +
                              " its 10 writers, its log and its connections need would be left"),
                  std::string::npos)
            << reason;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two"}));
    FList.Add(Player("two"), Limits);  // replaces the running one, whose descriptors it takes
    FList.Remove("one");
    FList.Add(Player("three"), Limits);
    EXPECT_EQ(Names(), (std::vector<std::string>{"two", "three"}));
}

TEST_F(BatchListTest, AddReplacesARunningBatchOfExactlyTheSameName) {
    FList.Add(Player("B"), Limits);
    FList.Add(Player("b"), Limits);
    FList.Add(Player("other"), Limits);
    FList.Add(Player("B", spAll), Limits);
    // The old "B" was stopped and waited for before the new one started.
    EXPECT_TRUE(Log().WaitFor(kInfo, "Batch thread for B shutting down"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "other", "B"}));
    EXPECT_EQ(FList.GetAllBatches()[2].SendPattern(), spAll);
}

TEST_F(BatchListTest, RemoveByNameStopsTheFirstOfThatName) {
    FList.Add(Player("B"), Limits);
    FList.Add(Player("C"), Limits);
    FList.Remove(std::string("B"));
    EXPECT_TRUE(Log().WaitFor(kInfo, "Batch thread for B shutting down"));
    EXPECT_EQ(Names(), std::vector<std::string>{"C"});
    FList.Remove(std::string("c"));
    EXPECT_TRUE(Log().WaitFor(kError, "Batch c not found"));
    EXPECT_EQ(Names(), std::vector<std::string>{"C"});
}

TEST_F(BatchListTest, RemoveByTagTakesTheFirstPlayerWithThatTag) {
    auto first = Player("first");
    auto second = Player("second");
    TEventLogBatchPlayer* a = first.get();
    TEventLogBatchPlayer* b = second.get();
    FList.Add(std::move(first), Limits);
    FList.Add(std::move(second), Limits);
    a->SetTag(-42);  // as if both were added within one tick
    b->SetTag(-42);
    FList.Remove(int32_t{-42});
    EXPECT_TRUE(Log().WaitFor(kDebug, "Found batch first by Tag. Removing"));
    EXPECT_EQ(Names(), std::vector<std::string>{"second"});

    FList.Remove(int32_t{12345});
    EXPECT_TRUE(Log().WaitFor(kError, "Batch player not found by Tag"));
    EXPECT_EQ(Names(), std::vector<std::string>{"second"});
}

// A player that finished posts batch done; the service thread's Remove by Tag
// then finds it (or, when it was removed meanwhile, reports that it is gone).
TEST_F(BatchListTest, ABatchDoneMessageLeadsToTheRemovalOfItsPlayer) {
    TEventLogMessageBatch batch;
    batch.BatchSettings().SetBatchName("once");
    FList.Add(std::make_unique<TEventLogBatchPlayer>(batch, &FRegistry, FWindow.Handle()), Limits);
    plat::MSG msg;
    ASSERT_TRUE(FWindow.GetMessage(msg, 30000));
    ASSERT_EQ(msg.message, WM_BATCH_DONE);
    FList.Remove(TagOfBatchDone(msg.wParam));
    EXPECT_TRUE(Names().empty());
    FList.Remove(TagOfBatchDone(msg.wParam));
    EXPECT_TRUE(Log().WaitFor(kError, "Batch player not found by Tag"));
}

TEST_F(BatchListTest, AnEmptyListListsNothingAndClearsQuietly) {
    EXPECT_EQ(FList.GetAllBatches().Count(), 0);
    EXPECT_EQ(FList.GetAllBatches().AsJsonArray(), "[]");
    FList.ClearAll();
    FList.Add(Player("x"), Limits);
    FList.Add(Player("y"), Limits);
    FList.ClearAll();
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(Log().WaitFor(kInfo, "Batch thread for y shutting down"));
}

// Connection threads add, list and remove while the service thread removes by
// Tag and clears: nothing crashes, races or deadlocks, and the list ends empty.
TEST_F(BatchListTest, StaysConsistentUnderConcurrentCallers) {
    constexpr int kThreads = 4, kRounds = 40;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const std::string name = "batch" + std::to_string((t + i) % 5);
                switch (i % 4) {
                    case 0:
                    case 1: FList.Add(Player(name), Limits); break;
                    case 2: FList.Remove(name); break;
                    case 3: (void)FList.GetAllBatches(); break;
                }
            }
        });
    }
    callers.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            FList.Remove(static_cast<int32_t>(plat::GetTickCount()));
            if (i % 10 == 9) FList.ClearAll();
        }
    });
    for (auto& caller : callers) caller.join();

    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name is never listed twice";
    FList.ClearAll();
    EXPECT_TRUE(Names().empty());
}

TEST(BatchListInstance, IsOneInstanceForEveryThread) {
    std::vector<TEventLogBatchList*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &BatchList(); });
    for (auto& thread : threads) thread.join();
    for (TEventLogBatchList* instance : seen) EXPECT_EQ(instance, seen[0]);
}

}  // namespace
