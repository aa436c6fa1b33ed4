#include "platform/CrashReport.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>
#include <thread>

using namespace plat;

namespace {

class CrashReportTest : public ::testing::Test {
protected:
    // Death tests start a fresh copy of this program, which is safe with threads around.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Thrown on a thread of its own, where nothing (not even the test framework) catches it.
void ThrowUnhandled() {
    InstallCrashReport();
    std::thread([] { throw std::runtime_error("the disk is on fire"); }).join();
}

TEST_F(CrashReportTest, AnUnhandledExceptionIsReportedWithItsText) {
    EXPECT_EXIT(ThrowUnhandled(), ::testing::KilledBySignal(SIGABRT),
                "crash report: unhandled exception \\(std::runtime_error\\): the disk is on fire\n"
                "\\*\\*\\* Backtrace:\n.*\\[0x[0-9a-f]+\\]\n");
}

TEST_F(CrashReportTest, AFatalSignalIsReportedAndEndsTheProcessByThatSignal) {
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                InstallCrashReport();
                InstallCrashReport();  // a second call changes nothing
                raise(signal);
            },
            ::testing::KilledBySignal(signal),
            "crash report: fatal signal " + std::to_string(signal) +
                " \\(SIG[A-Z]+\\)\n\\*\\*\\* Backtrace:\n.*\\[0x[0-9a-f]+\\]\n");
    }
}

}  // namespace
