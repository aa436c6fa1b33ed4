#pragma once
// The system's date-time value: days since 1899-12-30 00:00 as a double, the
// fraction being the time of day, in local time unless said otherwise.
//   0.0      => 1899-12-30 00:00:00
//   45356.5  => 2024-03-05 12:00:00
//   -1.25    => 1899-12-29 06:00:00  (before the epoch the fraction still counts forward)
// Arithmetic is done in whole milliseconds on 64-bit integers, never on the double.

#include <cstdint>

using TDateTime = double;

constexpr int64_t MSecsPerDay = 86'400'000;

// Today's local date and time, and today at 00:00.
TDateTime Now();
TDateTime Date();

bool IsLeapYear(int AYear);
int DaysInMonth(int AYear, int AMonth);

// Year 1..9999, month 1..12, day within the month, hour 0..23, minute and
// second 0..59, millisecond 0..999. The Try form returns false for anything
// else; EncodeDateTime throws EConvertError naming the values.
bool TryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMilliSecond,
                       TDateTime& AValue);
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMilliSecond);
TDateTime EncodeDate(int AYear, int AMonth, int ADay);

// Splits a value, rounded to the nearest millisecond.
void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute, int& ASecond,
                    int& AMilliSecond);

// Milliseconds since 1899-12-30 00:00 on the same (local) clock, and back.
int64_t DateTimeToMilliseconds(TDateTime AValue);
TDateTime MillisecondsToDateTime(int64_t AMilliseconds);

// Unix milliseconds (UTC) to the local date-time and back, through the
// platform's time zone.
TDateTime UnixMillisecondsToDateTime(int64_t AUnixMilliseconds);
int64_t DateTimeToUnixMilliseconds(TDateTime AValue);
// The earliest instant, in Unix milliseconds, at or after AFromUnixMilliseconds at which
// the local clock shows AValue: of a local time that occurs twice the first occurrence not
// before AFrom, of one that the clock skips the instant it jumps over it (see
// plat::FromLocalAtOrAfter).
int64_t DateTimeToUnixMillisecondsAtOrAfter(TDateTime AValue, int64_t AFromUnixMilliseconds);
