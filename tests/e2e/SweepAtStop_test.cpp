// A stop of the REST endpoint that meets the listener's sweep of failed credentials: the sweep
// timer has expired, but its handler has not run yet. Its handler used to arm the sweep again,
// the listener's loop ran on and the stop waited for it for good, whether SIGTERM asked for the
// stop or the reconfiguration of a PUT /config did. The sweep comes every 30 s and the moment
// lasts microseconds, so the program runs with a preload (helper/SweepAtStop.cpp) under which
// the listener's timers come due exactly when a stop reaches its loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/ServiceProcess.h"

using namespace e2e;

namespace {

// A stop ends within a second or two, also under ThreadSanitizer; one that waits for the
// listener's loop never does.
constexpr std::chrono::seconds StopLimit{20};

class SweepAtStopTest : public ::testing::Test {
protected:
    ServiceProcess Service;
    const uint16_t Port = FreeLoopbackPort();

    void SetUp() override {
        Service.SetEnvironment("LD_PRELOAD", PLINTHAR_SWEEP_AT_STOP_PRELOAD);
        // AddressSanitizer's runtime refuses to start behind a preloaded library unless told.
        const char* asan = std::getenv("ASAN_OPTIONS");
        Service.SetEnvironment("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
        Service.WriteConfig(Port, {{"Application", "Sweeping"}});
        Service.Start();
        ASSERT_TRUE(Service.WaitForPort(Port)) << Service.OutputText() << Service.LogText();
    }

    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(Port) + APath; }

    // Whether the preload moved the listener's clock at all: without it the test shows nothing.
    void ExpectTheSweepCameDue() const {
        EXPECT_GE(CountOf(Service.OutputText(), "the listener's clock moved a day ahead"), 1u) << Service.OutputText();
    }
};

TEST_F(SweepAtStopTest, SigtermEndsTheServiceWhenItsStopMeetsAnExpiredSweep) {
    // An answer first: the listener has handed its last connection on when the stop comes.
    ASSERT_EQ(Http("GET", Url("/config")).Status, 200);
    const int exitCode = Service.Stop(StopLimit);
    ExpectTheSweepCameDue();
    ASSERT_EQ(exitCode, 0) << "the stop did not end; the log:\n" << Service.LogText();
    EXPECT_NE(Service.LogText().find("So long, and thanks for all the fish!"), std::string::npos);
}

// The old endpoint's stop meets the sweep, and so does the new one's at the end.
TEST_F(SweepAtStopTest, AReconfigurationWhoseStopMeetsAnExpiredSweepServesAgain) {
    const HttpAnswer config = Http("GET", Url("/config"));
    ASSERT_EQ(config.Status, 200) << config.TransportError;
    ASSERT_EQ(Http("PUT", Url("/config"), config.Body).Status, 200);
    ASSERT_TRUE(Eventually([&] { return CountOf(Service.LogText(), "Starting up for reconfigure") == 1; }, StopLimit))
        << "the reconfiguration's stop did not end; the log:\n"
        << Service.LogText();
    ExpectTheSweepCameDue();

    EXPECT_TRUE(Eventually([&] { return Http("GET", Url("/config")).Status == 200; }, StopLimit)) << Service.LogText();
    EXPECT_EQ(Service.Stop(StopLimit), 0) << "the stop did not end; the log:\n" << Service.LogText();
}

}  // namespace
