// The failed-credential lines of a flood: a few per address and interval, the rest counted.

#include "service/FailedCredentialLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FailedCredentialLogTest : public ::testing::Test {
protected:
    using TClock = TFailedCredentialLog::TClock;
    std::vector<std::string> Lines;
    TClock::time_point Now{std::chrono::hours(1)};
    const TEndPointLimits Limits;
    TFailedCredentialLog Log{Limits, [this](const std::string& ALine) { Lines.push_back(ALine); },
                             [this] { return Now; }};

    void Fail(const std::string& AAddress, int ATimes) {
        for (int i = 0; i < ATimes; ++i) Log.Log(AAddress, "Bad Password From " + AAddress);
    }
    int CountOf(const std::string& ALine) const {
        return static_cast<int>(std::count(Lines.begin(), Lines.end(), ALine));
    }
};

TEST_F(FailedCredentialLogTest, EachAddressGetsItsLinesThenASummaryOfTheRest) {
    Fail("192.0.2.7", 25);
    Fail("192.0.2.8", 3);
    EXPECT_EQ(CountOf("Bad Password From 192.0.2.7"), Limits.FailedCredentialLines);
    EXPECT_EQ(CountOf("Bad Password From 192.0.2.8"), 3);
    EXPECT_EQ(Lines.size(), 13u);

    // The next interval starts with the count of the last one, then lets lines through again.
    Now += Limits.FailedCredentialInterval;
    Fail("192.0.2.7", 1);
    ASSERT_EQ(Lines.size(), 15u);
    EXPECT_EQ(Lines[13], "15 more failed credential checks from 192.0.2.7 were not logged");
    EXPECT_EQ(Lines[14], "Bad Password From 192.0.2.7");

    // An address that goes quiet has its count told when its interval has ended, once.
    Fail("192.0.2.7", 12);
    Now += Limits.FailedCredentialInterval;
    Log.Sweep();
    Log.Sweep();
    EXPECT_EQ(Lines.back(), "3 more failed credential checks from 192.0.2.7 were not logged");
    EXPECT_EQ(CountOf("3 more failed credential checks from 192.0.2.7 were not logged"), 1);
}

TEST_F(FailedCredentialLogTest, BeyondTheTableOtherAddressesShareOneCount) {
    for (size_t i = 0; i < Limits.FailedCredentialAddresses; ++i) Fail("10.0." + std::to_string(i), 1);
    Lines.clear();
    // However many addresses a client sends from, the lines of an interval stay bounded.
    for (int i = 0; i < 100; ++i) Fail("203.0.113." + std::to_string(i), 1);
    EXPECT_EQ(Lines.size(), static_cast<size_t>(Limits.FailedCredentialLines));
    Log.Flush();
    EXPECT_EQ(Lines.back(), "90 more failed credential checks from other addresses were not logged");
}

}  // namespace
