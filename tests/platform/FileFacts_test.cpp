#include "platform/FileFacts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "PlatformTestSupport.h"
#include "platform/LocalTime.h"

using namespace plat;

TEST(FileFactsTest, SizeTimesAndBirth) {
    testsupport::TTempFolder dir;
    const std::string path = dir / "facts.txt";
    const int64_t before = NowUnixMilliseconds();
    std::ofstream(path) << std::string(1234, 'x');
    const int64_t after = NowUnixMilliseconds();

    // Move the last-write time far into the past; the birth time cannot be moved.
    timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 250'000'000}};  // 2001-09-09 01:46:40.250 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    auto facts = GetFileAttributes(path);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->Size, 1234);
    EXPECT_EQ(facts->LastWriteTimeMs, 1'000'000'000'250);
    // Born (or, without birth times, changed by utimensat) during this test. File
    // system clocks may run a tick behind the system clock, hence the slack.
    EXPECT_GE(facts->CreationTimeMs, before - 1000);
    EXPECT_LE(facts->CreationTimeMs, NowUnixMilliseconds() + 1000);
    if (facts->HasBirthTime) {
        EXPECT_LE(facts->CreationTimeMs, after + 1000);
    }
}

TEST(FileFactsTest, AMissingFileHasNoFacts) {
    testsupport::TTempFolder dir;
    errno = 0;
    EXPECT_FALSE(GetFileAttributes(dir / "missing").has_value());
    EXPECT_EQ(errno, ENOENT);
}
