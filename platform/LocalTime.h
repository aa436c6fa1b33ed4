#pragma once
// Local time of the process's time zone and the locale bits of the log line.
#include <cstdint>
#include <string>

namespace plat {

struct LocalDateTime {
    int Year = 0;
    int Month = 0;  // 1..12
    int Day = 0;    // 1..31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

LocalDateTime NowLocal();
// Unix milliseconds (UTC) -> local wall-clock time (localtime_r).
LocalDateTime ToLocal(int64_t unixMilliseconds);
// Local wall-clock time -> unix milliseconds (mktime, letting it decide daylight time;
// out-of-range fields are normalised as mktime does).
int64_t FromLocal(const LocalDateTime& local);
// Milliseconds since the Unix epoch, UTC (CLOCK_REALTIME).
int64_t NowUnixMilliseconds();

// The earliest instant at or after AFromUnixMilliseconds at which the local clock shows
// ALocal (fields in range). Of a local time that occurs twice (the hour repeated when
// daylight time ends), the first occurrence not before AFrom; of one that the clock skips
// (the gap when daylight time begins), the instant the clock jumps over it, which shows
// the first valid time after it (02:30 in Europe/Berlin on a spring-forward day -> 03:00
// CEST). AFrom itself when every occurrence lies before it.
int64_t FromLocalAtOrAfter(const LocalDateTime& local, int64_t fromUnixMilliseconds);
// The local time's distance from UTC at that instant, in seconds (+3600 for CET).
int32_t UtcOffsetSeconds(int64_t unixMilliseconds);
// The first whole second after fromUnixMilliseconds, up to toUnixMilliseconds, at which
// the distance from UTC differs from the one at fromUnixMilliseconds, in milliseconds; -1
// when it is the same at both ends. Zones change it at most once in a few hours, which
// is all the span a caller asks about.
int64_t FirstUtcOffsetChange(int64_t fromUnixMilliseconds, int64_t toUnixMilliseconds);

// The abbreviated month name of the process locale (LC_TIME), month 1..12, in UTF-8
// whatever the locale's character set: "Jan" in the C locale, "Mär" in de_DE.UTF-8.
// Empty for other months.
std::string LocaleShortMonthName(int month);
// The separator between hours, minutes and seconds: always ":".
std::string LocaleTimeSeparator();

}  // namespace plat
