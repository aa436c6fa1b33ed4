/*
 * Checks the date-time value as a day count from 1899-12-30 with the time of day as its fraction,
 * covering encoding and decoding to calendar fields, refusal of impossible fields, clamped
 * millisecond conversion and the Unix and clock readings.
 */
#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Exceptions.h"

namespace {

struct Civil {
    int Year, Month, Day, Hour, Minute, Second, Ms;
};

// Gathers the seven decoded fields into one value so the tests can compare them field by field.
Civil Decode(TDateTime AValue) {
    Civil c{};
    DecodeDateTime(AValue, c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Ms);
    return c;
}

TEST(DateTime, CountsDaysFromTheEpochWithTheTimeAsFraction) {
    // Worked numbers: 2024-03-05 is 45356 days after the epoch and noon adds 0.5, while 1900-01-01
    // is two days on (Dec 31, then Jan 1).
    EXPECT_EQ(0.0, EncodeDateTime(1899, 12, 30, 0, 0, 0, 0));
    EXPECT_EQ(45356.5, EncodeDateTime(2024, 3, 5, 12, 0, 0, 0));
    EXPECT_EQ(2.0, EncodeDate(1900, 1, 1));
    // Before the epoch the days count back but the time of day still counts forward.
    EXPECT_EQ(-1.25, EncodeDateTime(1899, 12, 29, 6, 0, 0, 0));
    // -1.25 must decode as day -1 (Dec 29) plus 0.25 of a day, which is 6 hours; flooring it would
    // give Dec 28 at 18:00 instead.
    const Civil before = Decode(-1.25);
    EXPECT_EQ(1899, before.Year);
    EXPECT_EQ(29, before.Day);
    EXPECT_EQ(6, before.Hour);
}

TEST(DateTime, EncodeAndDecodeRoundTripToTheMillisecond) {
    // The samples span the first and last encodable years, the leap days of 1600 and 2000 and the
    // last millisecond of a day, where rounding would show first.
    const Civil samples[] = {{1, 1, 1, 0, 0, 0, 0},          {1600, 2, 29, 23, 59, 59, 999},
                             {1899, 12, 31, 0, 0, 0, 1},     {1970, 1, 1, 0, 0, 0, 0},
                             {2000, 2, 29, 12, 30, 15, 500}, {2024, 12, 31, 23, 59, 59, 999},
                             {9999, 12, 31, 23, 59, 59, 999}};
    for (const Civil& s : samples) {
        const TDateTime value = EncodeDateTime(s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second, s.Ms);
        const Civil back = Decode(value);
        EXPECT_EQ(s.Year, back.Year);
        EXPECT_EQ(s.Month, back.Month);
        EXPECT_EQ(s.Day, back.Day);
        EXPECT_EQ(s.Hour, back.Hour);
        EXPECT_EQ(s.Minute, back.Minute);
        EXPECT_EQ(s.Second, back.Second);
        EXPECT_EQ(s.Ms, back.Ms) << s.Year;
        // The millisecond count must convert back to the very same double, not merely a close one.
        EXPECT_EQ(value, MillisecondsToDateTime(DateTimeToMilliseconds(value)));
    }
}

TEST(DateTime, RefusesImpossibleDatesAndTimes) {
    // 1900 is divisible by 100 but not by 400, so it has no Feb 29; years run from 1 to 9999 and
    // each time field stops one below its modulus.
    const Civil impossible[] = {{2023, 2, 29, 0, 0, 0, 0}, {2024, 2, 30, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0},
                                {2024, 4, 31, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},  {2024, 13, 1, 0, 0, 0, 0},
                                {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0}, {2024, 3, 5, 24, 0, 0, 0},
                                {2024, 3, 5, 0, 60, 0, 0}, {2024, 3, 5, 0, 0, 60, 0}, {2024, 3, 5, 0, 0, 0, 1000}};
    for (const Civil& s : impossible) {
        TDateTime value = 0;
        EXPECT_FALSE(TryEncodeDateTime(s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second, s.Ms, value)) << s.Year;
        EXPECT_THROW(EncodeDateTime(s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second, s.Ms), EConvertError);
    }
    // Values far outside any calendar (or not numbers) clamp instead of overflowing.
    EXPECT_EQ(DateTimeToMilliseconds(1e9), DateTimeToMilliseconds(1e300));
    // NaN clamps to the same low end as -1e9.
    EXPECT_EQ(DateTimeToMilliseconds(-1e9), DateTimeToMilliseconds(std::nan("")));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(2100));
}

TEST(DateTime, UnixMillisecondsGoThroughLocalTime) {
    const TDateTime noon = EncodeDateTime(2024, 7, 1, 12, 34, 56, 789);
    // The trip through Unix milliseconds must come back exact to the millisecond.
    EXPECT_EQ(noon, UnixMillisecondsToDateTime(DateTimeToUnixMilliseconds(noon)));
    const TDateTime now = Now();
    // Now must fall within today: at or after Date() and before the next midnight.
    EXPECT_LE(Date(), now);
    EXPECT_GT(Date() + 1, now);
}

}  // namespace
