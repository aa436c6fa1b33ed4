/*
 * Converts among TDateTime values (days since 1899-12-30 as a double), calendar fields, signed
 * 64-bit millisecond counts and Unix milliseconds. Calendar dates become day numbers counted from
 * 1970-01-01 through DaysFromCivil and CivilFromDays, and EpochDays moves them to the 1899-12-30
 * base. Encoding and decoding pass through millisecond counts, built by MillisecondsToDateTime and
 * DateTimeToMilliseconds, so the double is split into days and fraction in one place each way.
 * Unix conversions go through local calendar fields and the platform's time-zone calls.
 */
#include "core/DateTime.h"

#include <cmath>

#include "core/Exceptions.h"
#include "core/Format.h"
#include "platform/LocalTime.h"

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian), after H. Hinnant.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day comes last and January and February belong to
    // the year before. Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080,
    // and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil with the same March-based year. z is shifted by 719468 and split
// into 400-year eras of 146097 days. A month index mp of 10 or 11 is January or February, which
// moves the year up by one.
void CivilFromDays(int64_t z, int& AYear, int& AMonth, int& ADay) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    AYear = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
    AMonth = static_cast<int>(m);
    ADay = static_cast<int>(d);
}

// 1899-12-30 counted from 1970-01-01.
constexpr int64_t EpochDays = -25569;

// Throws EConvertError when a platform field falls outside the ranges that TryEncodeDateTime
// accepts.
TDateTime LocalToDateTime(const plat::LocalDateTime& ALocal) {
    return EncodeDateTime(ALocal.Year, ALocal.Month, ALocal.Day, ALocal.Hour, ALocal.Minute, ALocal.Second,
                          ALocal.Millisecond);
}

}  // namespace

TDateTime Now() { return UnixMillisecondsToDateTime(plat::NowUnixMilliseconds()); }

TDateTime Date() { return std::floor(Now()); }

bool IsLeapYear(int AYear) { return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0); }

int DaysInMonth(int AYear, int AMonth) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (AMonth < 1 || AMonth > 12) return 0;
    return days[AMonth - 1] + (AMonth == 2 && IsLeapYear(AYear) ? 1 : 0);
}

bool TryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMilliSecond,
                       TDateTime& AValue) {
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > DaysInMonth(AYear, AMonth) ||
        AHour < 0 || AHour > 23 || AMinute < 0 || AMinute > 59 || ASecond < 0 || ASecond > 59 || AMilliSecond < 0 ||
        AMilliSecond > 999)
        return false;
    // Example: 1899-12-29 06:00 gives days -25570 - EpochDays = -1 and time 21600000, so -64800000
    // ms in all, which MillisecondsToDateTime turns into -1.25.
    const int64_t days = DaysFromCivil(AYear, static_cast<unsigned>(AMonth), static_cast<unsigned>(ADay)) - EpochDays;
    const int64_t time = ((AHour * 60LL + AMinute) * 60 + ASecond) * 1000 + AMilliSecond;
    AValue = MillisecondsToDateTime(days * MSecsPerDay + time);
    return true;
}

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, int AMilliSecond) {
    TDateTime value = 0;
    if (!TryEncodeDateTime(AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond, value))
        throw EConvertError(Format("Invalid date-time %.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", AYear, AMonth, ADay, AHour,
                                   AMinute, ASecond, AMilliSecond));
    return value;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay) { return EncodeDateTime(AYear, AMonth, ADay, 0, 0, 0, 0); }

void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMinute, int& ASecond,
                    int& AMilliSecond) {
    const int64_t ms = DateTimeToMilliseconds(AValue);
    int64_t days = ms / MSecsPerDay;
    int64_t time = ms % MSecsPerDay;
    // In C++ the remainder of a negative count is negative; borrowing a day keeps time in
    // 0..MSecsPerDay-1. For -1.25 the count -64800000 first gives days 0 and time -64800000, and
    // then days -1 and time 21600000, which is 1899-12-29 06:00.
    if (time < 0) {
        time += MSecsPerDay;
        --days;
    }
    CivilFromDays(days + EpochDays, AYear, AMonth, ADay);
    AHour = static_cast<int>(time / 3600000);
    AMinute = static_cast<int>(time / 60000 % 60);
    ASecond = static_cast<int>(time / 1000 % 60);
    AMilliSecond = static_cast<int>(time % 1000);
}

// Before the epoch the integral part counts days back while the fraction still
// counts the time forward: -1.25 is the day before at 06:00, i.e. -18 hours.
int64_t DateTimeToMilliseconds(TDateTime AValue) {
    // Far beyond any calendar date (and NaN) is clamped, so that the integer
    // arithmetic below stays defined: 1e9 days is about 2.7 million years.
    constexpr double limit = 1e9;
    // The negated test also sends NaN to the lower limit, because every comparison with NaN is
    // false.
    if (!(AValue > -limit))
        AValue = -limit;
    else if (AValue > limit)
        AValue = limit;
    const double days = std::trunc(AValue);
    // For a negative value, AValue - days is negative, and its absolute value is the forward time
    // of day. For -1.25 that is days -1 and 0.25 of a day, 21600000 ms, which sums to -64800000.
    const int64_t time = std::llround(std::fabs(AValue - days) * MSecsPerDay);
    return static_cast<int64_t>(days) * MSecsPerDay + time;
}

TDateTime MillisecondsToDateTime(int64_t AMilliseconds) {
    int64_t days = AMilliseconds / MSecsPerDay;
    int64_t time = AMilliseconds % MSecsPerDay;
    if (time < 0) {
        time += MSecsPerDay;
        --days;
    }
    const double fraction = static_cast<double>(time) / MSecsPerDay;
    // Before the epoch the fraction is subtracted, so the integral part stays the day while the
    // fraction still counts forward: days -1 and 0.25 give -1.25.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

TDateTime UnixMillisecondsToDateTime(int64_t AUnixMilliseconds) {
    // The offset and daylight-saving rules come from plat::ToLocal, whose calendar fields are then
    // encoded. A field outside the encode ranges throws EConvertError.
    return LocalToDateTime(plat::ToLocal(AUnixMilliseconds));
}

// AValue is first decoded to calendar fields, which rounds it to a whole millisecond, and then the
// platform resolves it against its time zone.
int64_t DateTimeToUnixMilliseconds(TDateTime AValue) {
    plat::LocalDateTime local;
    DecodeDateTime(AValue, local.Year, local.Month, local.Day, local.Hour, local.Minute, local.Second,
                   local.Millisecond);
    return plat::FromLocal(local);
}

int64_t DateTimeToUnixMillisecondsAtOrAfter(TDateTime AValue, int64_t AFromUnixMilliseconds) {
    plat::LocalDateTime local;
    DecodeDateTime(AValue, local.Year, local.Month, local.Day, local.Hour, local.Minute, local.Second,
                   local.Millisecond);
    return plat::FromLocalAtOrAfter(local, AFromUnixMilliseconds);
}
