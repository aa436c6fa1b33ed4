#include "service/ServiceState.h"

#include <atomic>
#include <thread>

#include "tests/service/ServiceTestSupport.h"

namespace {

using testsupport::Message;

TEST(BatchDoneMessage, CarriesTheTagWithItsSign) {
    plat::ControlWindow window(nullptr);
    for (int32_t tag : {0, 1, -1, -7, 2147483647, -2147483647 - 1}) {
        ASSERT_TRUE(plat::PostMessage(window.Handle(), WM_BATCH_DONE, BatchDoneWParam(tag), 0));
        plat::MSG msg;
        ASSERT_TRUE(window.GetMessage(msg, 1000));
        EXPECT_EQ(TagOfBatchDone(msg.wParam), tag);
        EXPECT_EQ(msg.wParam, static_cast<plat::WPARAM>(static_cast<int64_t>(tag))) << "widened with its sign";
    }
    EXPECT_EQ(WM_RECONFIGURE, 1025u);
    EXPECT_EQ(WM_BATCH_DONE, 1026u);
}

// Requests that come while one is pending fold into it; once the service thread has taken
// it, the next request is queued again. A request that no window takes leaves none pending.
TEST(ReconfigureRequest, RequestsWhileOneIsPendingFoldIntoIt) {
    plat::ControlWindow window(nullptr);
    for (int i = 0; i < 3; ++i) PostReconfigure(window.Handle());
    EXPECT_EQ(window.QueuedCount(), 1u);
    EXPECT_TRUE(ReconfigurePending());

    TakeReconfigureRequest();
    EXPECT_FALSE(ReconfigurePending());
    PostReconfigure(window.Handle());
    EXPECT_EQ(window.QueuedCount(), 2u);
    TakeReconfigureRequest();

    PostReconfigure(0);
    EXPECT_FALSE(ReconfigurePending());
    PostReconfigure(window.Handle());
    EXPECT_EQ(window.QueuedCount(), 3u);

    // A request still pending for a window that is gone does not hold back the next window's.
    plat::ControlWindow next(nullptr);
    PostReconfigure(next.Handle());
    EXPECT_EQ(next.QueuedCount(), 1u);
    TakeReconfigureRequest();
}

TEST(PlintharDictionary, FindsWritersByExactKeyAndRefusesDuplicates) {
    TPlintharDictionary registry;
    TPlinthar& sim = registry.Add("Application/Sim", std::make_unique<TPlinthar>("Application", "Sim"));
    EXPECT_EQ(registry.Find("Application/Sim"), &sim);
    EXPECT_EQ(registry.Find("application/sim"), nullptr) << "keys compare exactly";
    try {
        registry.Add("Application/Sim", std::make_unique<TPlinthar>("Application", "Sim"));
        FAIL() << "a second writer under one key";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Duplicates not allowed");
    }
    EXPECT_EQ(registry.Count(), 1);
    registry.Clear();
    EXPECT_EQ(registry.Find("Application/Sim"), nullptr);
}

class ServiceStateTest : public testsupport::ServiceTest {};

// A producer hands messages over while the service thread empties and refills
// the registry, as a reconfiguration does. Under the registry's lock it sees
// either no writers or a complete set, and never a writer that is being
// stopped or freed (the sanitizers would see a use after free).
TEST_F(ServiceStateTest, NoWriterIsUsedAfterItIsFreed) {
    Plinthars = std::make_unique<TPlintharDictionary>();
    std::atomic<bool> done{false};
    std::atomic<int> handedOver{0};
    std::thread producer([&] {
        while (!done) {
            std::lock_guard guard(PlintharsLock);
            if (TPlinthar* writer = Plinthars->Find("Application/Sim")) {
                writer->Write(Message("m" + std::to_string(handedOver++)));
                EXPECT_NE(Plinthars->Find("Application/Other"), nullptr) << "a half-filled registry";
            }
        }
    });

    for (int round = 0; round < 30; ++round) {
        {
            std::lock_guard guard(PlintharsLock);
            for (const char* source : {"Sim", "Other"}) {
                TPlinthar& writer = Plinthars->Add(std::string("Application/") + source,
                                                   std::make_unique<TPlinthar>("Application", source));
                writer.ThreadStart(false, plat::INFINITE);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            std::lock_guard guard(PlintharsLock);
            // Writer threads never take the registry's lock: waiting for them here ends.
            Plinthars->ForEach(
                [](const std::string&, TPlinthar& AWriter) { AWriter.ThreadStop(true, plat::INFINITE); });
            Plinthars->Clear();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    producer.join();
    Plinthars.reset();
    EXPECT_GT(handedOver.load(), 0);
}

}  // namespace
