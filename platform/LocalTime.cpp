#include "platform/LocalTime.h"

#include <iconv.h>
#include <langinfo.h>
#include <time.h>

#include <cstring>

namespace plat {

namespace {
// Floor division, so that times before 1970 split into whole seconds correctly
// (-1 ms -> second -1, millisecond 999).
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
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
    tm parts{};
    parts.tm_year = local.Year - 1900;
    parts.tm_mon = local.Month - 1;
    parts.tm_mday = local.Day;
    parts.tm_hour = local.Hour;
    parts.tm_min = local.Minute;
    parts.tm_sec = local.Second;
    parts.tm_isdst = -1;
    time_t t = mktime(&parts);
    return static_cast<int64_t>(t) * 1000 + local.Millisecond;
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
