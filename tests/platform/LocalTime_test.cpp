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

// Unix seconds of a UTC date-time, to state the expected instants plainly.
int64_t UtcMs(int year, int month, int day, int hour, int minute) {
    tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return static_cast<int64_t>(timegm(&parts)) * 1000;
}

// A local time shown twice gives its first occurrence not before From; one the clock skips
// gives the instant the clock jumps over it.
TEST(LocalTimeTest, TheInstantALocalTimeIsShownAtOrAfterAGivenOne) {
    struct Case {
        const char* Zone;
        LocalDateTime Local;
        int64_t From;
        int64_t Expected;
    } cases[] = {
        {"Europe/Berlin", {2027, 7, 1, 12, 0, 0, 250}, 0, UtcMs(2027, 7, 1, 10, 0) + 250},
        // Fall back at 03:00 CEST (01:00 UTC): 02:30 is shown at 00:30 and 01:30 UTC.
        {"Europe/Berlin", {2027, 10, 31, 2, 30, 0, 0}, 0, UtcMs(2027, 10, 31, 0, 30)},
        {"Europe/Berlin", {2027, 10, 31, 2, 30, 0, 0}, UtcMs(2027, 10, 31, 0, 31), UtcMs(2027, 10, 31, 1, 30)},
        {"Europe/Berlin", {2027, 10, 31, 2, 30, 0, 0}, UtcMs(2027, 10, 31, 1, 31), UtcMs(2027, 10, 31, 1, 31)},
        // Spring forward at 02:00 CET (01:00 UTC): 02:30 is never shown.
        {"Europe/Berlin", {2027, 3, 28, 2, 30, 0, 0}, 0, UtcMs(2027, 3, 28, 1, 0)},
        {"America/New_York", {2027, 3, 14, 2, 15, 0, 0}, 0, UtcMs(2027, 3, 14, 7, 0)},
        {"America/New_York", {2027, 11, 7, 1, 30, 0, 0}, UtcMs(2027, 11, 7, 5, 31), UtcMs(2027, 11, 7, 6, 30)},
        // Lord Howe moves by 30 minutes: 02:00 LHST -> 02:30 LHDT (15:30 UTC the day before).
        {"Australia/Lord_Howe", {2027, 10, 3, 2, 10, 0, 0}, 0, UtcMs(2027, 10, 2, 15, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Zone << " " << c.Local.Month << "-" << c.Local.Day << " "
                                          << c.Local.Hour << ":" << c.Local.Minute << " from " << c.From);
        UseTimeZone(c.Zone);
        EXPECT_EQ(FromLocalAtOrAfter(c.Local, c.From), c.Expected);
    }
    UseTimeZone("Europe/Berlin");
    EXPECT_EQ(UtcOffsetSeconds(UtcMs(2027, 10, 31, 0, 59)), 7200);
    EXPECT_EQ(UtcOffsetSeconds(UtcMs(2027, 10, 31, 1, 0)), 3600);
    EXPECT_EQ(FirstUtcOffsetChange(UtcMs(2027, 10, 30, 23, 0), UtcMs(2027, 10, 31, 3, 0)), UtcMs(2027, 10, 31, 1, 0));
    EXPECT_EQ(FirstUtcOffsetChange(UtcMs(2027, 10, 31, 2, 0), UtcMs(2027, 10, 31, 3, 0)), -1);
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
