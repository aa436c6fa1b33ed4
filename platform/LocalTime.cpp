#include "platform/LocalTime.h"

#include <iconv.h>
#include <langinfo.h>
#include <time.h>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {
// Floor division, so that times before 1970 split into whole seconds correctly
// (-1 ms -> second -1, millisecond 999).
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The calendar fields of a local date-time, to the second, as the C library takes them.
tm FieldsOf(const LocalDateTime& local) {
    tm parts{};
    parts.tm_year = local.Year - 1900;
    parts.tm_mon = local.Month - 1;
    parts.tm_mday = local.Day;
    parts.tm_hour = local.Hour;
    parts.tm_min = local.Minute;
    parts.tm_sec = local.Second;
    return parts;
}
}  // namespace

int64_t NowUnixMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

LocalDateTime NowLocal() { return ToLocal(NowUnixMilliseconds()); }

LocalDateTime ToLocal(int64_t unixMilliseconds) {
    int64_t seconds = FloorDiv(unixMilliseconds, 1000);
    time_t t = static_cast<time_t>(seconds);
    tm parts{};
    localtime_r(&t, &parts);
    LocalDateTime local;
    local.Year = parts.tm_year + 1900;
    local.Month = parts.tm_mon + 1;
    local.Day = parts.tm_mday;
    local.Hour = parts.tm_hour;
    local.Minute = parts.tm_min;
    local.Second = parts.tm_sec;
    local.Millisecond = static_cast<int>(unixMilliseconds - seconds * 1000);
    return local;
}

int64_t FromLocal(const LocalDateTime& local) {
    tm parts = FieldsOf(local);
    parts.tm_isdst = -1;
    time_t t = mktime(&parts);
    return static_cast<int64_t>(t) * 1000 + local.Millisecond;
}

namespace {

int64_t OffsetSecondsAt(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    tm parts{};
    localtime_r(&t, &parts);
    return parts.tm_gmtoff;
}

// The first second in (after, upTo] whose offset differs from the one at after; the
// offset at upTo differs.
int64_t FirstSecondWithOtherOffset(int64_t after, int64_t upTo) {
    const int64_t before = OffsetSecondsAt(after);
    while (upTo - after > 1) {
        const int64_t middle = after + (upTo - after) / 2;
        if (OffsetSecondsAt(middle) == before)
            after = middle;
        else
            upTo = middle;
    }
    return upTo;
}

}  // namespace

int64_t FromLocalAtOrAfter(const LocalDateTime& local, int64_t fromUnixMilliseconds) {
    tm parts = FieldsOf(local);
    // The local fields read as if they were UTC: the instant is this less the offset in force then.
    const int64_t wall = static_cast<int64_t>(timegm(&parts));
    // The offsets in force a day before, at and a day after: zones change theirs far less often.
    int64_t offsets[3] = {OffsetSecondsAt(wall - 86400), OffsetSecondsAt(wall), OffsetSecondsAt(wall + 86400)};
    int64_t best = -1;
    int64_t latest = -1;
    bool any = false;
    for (const int64_t offset : offsets) {
        const int64_t instant = wall - offset;
        if (OffsetSecondsAt(instant) != offset) continue;  // the clock never shows it with this offset
        const int64_t milliseconds = instant * 1000 + local.Millisecond;
        if (!any || milliseconds > latest) latest = milliseconds;
        any = true;
        if (milliseconds >= fromUnixMilliseconds && (best < 0 || milliseconds < best)) best = milliseconds;
    }
    if (best >= 0) return best;
    if (any) return std::max(latest, fromUnixMilliseconds);
    // Skipped: between the two candidate instants the clock jumps from before the local time
    // to after it.
    const int64_t low = std::min({wall - offsets[0], wall - offsets[1], wall - offsets[2]});
    const int64_t high = std::max({wall - offsets[0], wall - offsets[1], wall - offsets[2]});
    if (OffsetSecondsAt(low) == OffsetSecondsAt(high)) return FromLocal(local);  // not a zone change after all
    return std::max(FirstSecondWithOtherOffset(low, high) * 1000, fromUnixMilliseconds);
}

int32_t UtcOffsetSeconds(int64_t unixMilliseconds) {
    return static_cast<int32_t>(OffsetSecondsAt(FloorDiv(unixMilliseconds, 1000)));
}

int64_t FirstUtcOffsetChange(int64_t fromUnixMilliseconds, int64_t toUnixMilliseconds) {
    const int64_t from = FloorDiv(fromUnixMilliseconds, 1000);
    const int64_t to = FloorDiv(toUnixMilliseconds, 1000);
    if (to <= from || OffsetSecondsAt(from) == OffsetSecondsAt(to)) return -1;
    return FirstSecondWithOtherOffset(from, to) * 1000;
}

namespace {
// Text of the locale's own character set -> UTF-8 ("M\xE4r" in de_DE.ISO-8859-1 -> "Mär").
std::string LocaleTextToUtf8(const char* text) {
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) return text;
    iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return text;
    std::string in(text);
    std::string out(in.size() * 4 + 4, '\0');
    char* from = in.data();
    size_t fromLeft = in.size();
    char* to = out.data();
    size_t toLeft = out.size();
    size_t done = iconv(converter, &from, &fromLeft, &to, &toLeft);
    iconv_close(converter);
    if (done == static_cast<size_t>(-1)) return text;
    out.resize(out.size() - toLeft);
    return out;
}
}  // namespace

std::string LocaleShortMonthName(int month) {
    if (month < 1 || month > 12) return {};
    const char* name = nl_langinfo(static_cast<nl_item>(ABMON_1 + (month - 1)));
    return name ? LocaleTextToUtf8(name) : std::string();
}

std::string LocaleTimeSeparator() { return ":"; }

}  // namespace plat
