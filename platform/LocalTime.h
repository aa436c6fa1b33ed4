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

// The abbreviated month name of the process locale (LC_TIME), month 1..12, in UTF-8
// whatever the locale's character set: "Jan" in the C locale, "Mär" in de_DE.UTF-8.
// Empty for other months.
std::string LocaleShortMonthName(int month);
// The separator between hours, minutes and seconds: always ":".
std::string LocaleTimeSeparator();

}  // namespace plat
