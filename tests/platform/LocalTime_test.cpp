#include "platform/LocalTime.h"

#include <gtest/gtest.h>
#include <time.h>

#include <clocale>

#include "PlatformTestSupport.h"

using namespace plat;

namespace {

// Each test case runs in its own process, so changing TZ here touches no other test.
void UseTimeZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

TEST(LocalTimeTest, ConvertsBothWaysInTheProcessTimeZone) {
    struct Case {
        const char* Zone;
        int64_t UnixMs;
        LocalDateTime Local;
    } cases[] = {
        {"UTC0", 0, {1970, 1, 1, 0, 0, 0, 0}},
        {"UTC0", 1'700'000'000'123, {2023, 11, 14, 22, 13, 20, 123}},
        {"UTC0", -1, {1969, 12, 31, 23, 59, 59, 999}},
        // Central Europe with its summer time, as a POSIX rule (no zone files needed).
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1'700'000'000'123, {2023, 11, 14, 23, 13, 20, 123}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1'690'000'000'000, {2023, 7, 22, 6, 26, 40, 0}},
        {"EST5", 951'782'400'500, {2000, 2, 28, 19, 0, 0, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Zone << " " << c.UnixMs);
        UseTimeZone(c.Zone);
        LocalDateTime local = ToLocal(c.UnixMs);
        EXPECT_EQ(local.Year, c.Local.Year);
        EXPECT_EQ(local.Month, c.Local.Month);
        EXPECT_EQ(local.Day, c.Local.Day);
        EXPECT_EQ(local.Hour, c.Local.Hour);
        EXPECT_EQ(local.Minute, c.Local.Minute);
        EXPECT_EQ(local.Second, c.Local.Second);
        EXPECT_EQ(local.Millisecond, c.Local.Millisecond);
        EXPECT_EQ(FromLocal(c.Local), c.UnixMs);
    }
}

TEST(LocalTimeTest, NowIsTheSystemClock) {
    int64_t before = NowUnixMilliseconds();
    LocalDateTime now = NowLocal();
    int64_t after = NowUnixMilliseconds();
    int64_t nowMs = FromLocal(now);
    EXPECT_GE(nowMs, before - 1000);  // a change of daylight time in between is the slack
    EXPECT_LE(nowMs, after + 1000);
    EXPECT_GT(before, 1'600'000'000'000);
}

TEST(LocalTimeTest, MonthNamesComeFromTheProcessLocale) {
    std::setlocale(LC_ALL, "C");
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) EXPECT_EQ(LocaleShortMonthName(month), names[month - 1]);
    EXPECT_EQ(LocaleShortMonthName(0), "");
    EXPECT_EQ(LocaleShortMonthName(13), "");
    EXPECT_EQ(LocaleTimeSeparator(), ":");
}

}  // namespace
