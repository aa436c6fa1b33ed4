/*
 * Tests the queue behind ControlWindow: PostMessage only enqueues on the window its handle names,
 * and the owner takes messages out with ProcessMessages, GetMessage or PeekMessage, where
 * ProcessMessages and DispatchMessage run the procedure given to the constructor.
 */
#include "platform/ControlWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace {

using plat::ControlWindow;
using plat::MSG;

TEST(ControlWindow, HandsPostedMessagesToTheProcedureInPostOrder) {
    std::vector<uint32_t> seen;
    // The procedure records each message id, so the order of delivery can be compared after
    // processing.
    ControlWindow window([&](const MSG& m) { seen.push_back(m.message); });
    EXPECT_TRUE(plat::PostMessage(window.Handle(), plat::WM_USER + 1, 0, 0));
    EXPECT_TRUE(plat::PostMessage(window.Handle(), plat::WM_USER + 2, 7, -1));
    EXPECT_EQ(window.QueuedCount(), 2u);
    EXPECT_TRUE(seen.empty()) << "posting must not run the procedure";

    // ProcessMessages returns how many messages it ran, and a second call on the drained queue
    // returns 0.
    EXPECT_EQ(window.ProcessMessages(), 2u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{plat::WM_USER + 1, plat::WM_USER + 2}));
    EXPECT_EQ(window.ProcessMessages(), 0u);
}

TEST(ControlWindow, CarriesBothParametersUnchanged) {
    ControlWindow window(nullptr);
    plat::PostMessage(window.Handle(), 1026, static_cast<plat::WPARAM>(int64_t{-5}), 42);
    MSG m;
    ASSERT_TRUE(window.GetMessage(m, 1000));
    EXPECT_EQ(m.hwnd, window.Handle());
    EXPECT_EQ(m.message, 1026u);
    // Comparing only the low 32 bits makes the check hold whatever the width of WPARAM.
    EXPECT_EQ(static_cast<int32_t>(m.wParam & 0xFFFFFFFF), -5);
    EXPECT_EQ(m.lParam, 42);
}

TEST(ControlWindow, GetMessageTimesOutOnAnEmptyQueue) {
    ControlWindow window(nullptr);
    MSG m;
    EXPECT_FALSE(window.GetMessage(m, 10));
    EXPECT_FALSE(window.PeekMessage(m));
}

TEST(ControlWindow, GetMessageWakesForAPostFromAnotherThread) {
    ControlWindow window(nullptr);
    std::thread poster([h = window.Handle()] { plat::PostMessage(h, 1025, 0, 0); });
    MSG m;
    // INFINITE makes GetMessage block until the poster's message arrives, and joining only
    // afterwards lets the post happen while the main thread waits.
    EXPECT_TRUE(window.GetMessage(m, plat::INFINITE));
    EXPECT_EQ(m.message, 1025u);
    poster.join();
}

TEST(ControlWindow, KeepsEachPostersOrderUnderConcurrentPosting) {
    constexpr int kPosters = 8, kEach = 2000;
    ControlWindow window(nullptr);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(plat::PostMessage(window.Handle(), 1, p, i));
        });
    }
    // Maps each poster, sent as wParam, to the lParam it must send next, so posters may interleave
    // while each one's i still arrives as 0, 1, 2 and so on.
    std::map<plat::WPARAM, plat::LPARAM> next;
    MSG m;
    for (int received = 0; received < kPosters * kEach; ++received) {
        // The 30-second wait bounds the test if a post is lost.
        ASSERT_TRUE(window.GetMessage(m, 30000));
        EXPECT_EQ(m.lParam, next[m.wParam]++) << "poster " << m.wParam;
    }
    for (auto& t : posters) t.join();
    EXPECT_EQ(window.QueuedCount(), 0u);
}

TEST(ControlWindow, PostingToAGoneWindowFailsSafely) {
    plat::HWND gone;
    {
        ControlWindow window(nullptr);
        gone = window.Handle();
    }
    EXPECT_FALSE(plat::PostMessage(gone, 1025, 0, 0));
    EXPECT_FALSE(plat::PostMessage(0, 1025, 0, 0));
    ControlWindow later(nullptr);
    EXPECT_NE(later.Handle(), gone) << "handles are not reused";
}

TEST(ControlWindow, PostingToAThreadIsAcceptedAndIgnored) {
    ControlWindow window(nullptr);
    EXPECT_TRUE(plat::PostThreadMessage(12345, plat::WM_QUIT, 0, 0));
    EXPECT_EQ(window.QueuedCount(), 0u);
}

TEST(ControlWindow, ExceptionsOfTheProcedurePassToTheLoop) {
    ControlWindow window([](const MSG&) { throw std::runtime_error("stop the service"); });
    plat::PostMessage(window.Handle(), 1025, 0, 0);
    MSG m;
    ASSERT_TRUE(window.GetMessage(m, 1000));
    EXPECT_THROW(window.DispatchMessage(m), std::runtime_error);
}

}  // namespace
