/*
 * Turns a schedule into run times: the next grid time in local time, the next run as Unix
 * milliseconds (allowing for the clock being set back), and message deadlines within a run; it
 * also reads and writes the schedule's JSON form. The grid is the start time plus whole steps of
 * RepeatInterval units, worked in milliseconds. TMessageListSchedule adds the message interval and
 * order to the base form and reads the base members first.
 */
#include "core/EventSchedule.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/JsonText.h"
#include "core/Random.h"
#include "core/Utilities.h"
#include "platform/CodePage.h"
#include "platform/LocalTime.h"

namespace {

// The length of one unit of each TRepeatUnit, in milliseconds.
constexpr int64_t MSecsPerSecond = 1'000;
constexpr int64_t MSecsPerMinute = 60'000;
constexpr int64_t MSecsPerHour = 3'600'000;
static_assert(MSecsPerDay == 24 * MSecsPerHour);

TDateTime AddMilliseconds(TDateTime ADateTime, int64_t AMilliseconds) {
    return MillisecondsToDateTime(DateTimeToMilliseconds(ADateTime) + AMilliseconds);
}

// An enumerator outside the four gives 0, which the callers treat as "never due".
int64_t UnitMilliseconds(TRepeatUnit AUnit) {
    switch (AUnit) {
        case TRepeatUnit::ruSecond: return MSecsPerSecond;
        case TRepeatUnit::ruMinute: return MSecsPerMinute;
        case TRepeatUnit::ruHour: return MSecsPerHour;
        case TRepeatUnit::ruDay: return MSecsPerDay;
    }
    return 0;
}

// Rounds toward minus infinity, unlike "/": FloorDiv(-1, 1000) is -1 where -1 / 1000 is 0.
int64_t FloorDiv(int64_t A, int64_t B) { return A / B - ((A % B != 0) && ((A < 0) != (B < 0))); }

// The start time is read by position ("2024-MAR-05 14:07:09"), so each number must fill its
// field: "12:00:0" or "+027" would otherwise read as other values.
void CheckStartTimeText(std::string_view AText) {
    // Positions count UTF-16 code units. Only the digits are checked here; the separators and the
    // month are left to ConvertDateTimeString.
    const std::u16string text = plat::Utf8ToUtf16(AText);
    static constexpr std::pair<size_t, size_t> numbers[] = {{0, 4}, {9, 2}, {12, 2}, {15, 2}, {18, 2}};
    for (const auto& [first, width] : numbers) {
        for (size_t i = first; i < first + width; ++i) {
            if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
                throw EConvertError(
                    Format("Invalid date-time '%s': the start time is YYYY-MMM-DD HH:MM:SS, "
                           "every number in its full width",
                           std::string(AText)));
        }
    }
}

}  // namespace

// ---- TEventSchedule ------------------------------------------------------------

int64_t TEventSchedule::StepMilliseconds() const {
    return FRepeatInterval > 0 ? FRepeatInterval * UnitMilliseconds(FRepeatIntervalUnit) : 0;
}

TDateTime TEventSchedule::GetNextEventTime(TDateTime ACurrent) const {
    const int64_t unitMilliseconds = UnitMilliseconds(FRepeatIntervalUnit);
    if (unitMilliseconds == 0) return 0.0;
    // The random draw ignores the start time and the grid and counts from ACurrent.
    if (FRandomRepeatInterval) {
        // RepeatInterval + 1 in 64 bits: an interval of 2147483647 must not wrap.
        const int64_t units = Random(static_cast<int64_t>(FRepeatInterval) + 1);
        return AddMilliseconds(ACurrent, units * unitMilliseconds);
    }
    switch (FRepeatIntervalUnit) {
        case TRepeatUnit::ruSecond: return GetNextEventTimeSeconds(ACurrent);
        case TRepeatUnit::ruMinute: return GetNextEventTimeMinutes(ACurrent);
        case TRepeatUnit::ruHour: return GetNextEventTimeHours(ACurrent);
        case TRepeatUnit::ruDay: return GetNextEventTimeDays(ACurrent);
    }
    return 0.0;
}

TDateTime TEventSchedule::GetNextEventTimeSeconds(TDateTime ACurrent) const {
    return GetNextEventTimeOnGrid(ACurrent, MSecsPerSecond);
}

TDateTime TEventSchedule::GetNextEventTimeMinutes(TDateTime ACurrent) const {
    return GetNextEventTimeOnGrid(ACurrent, MSecsPerMinute);
}

TDateTime TEventSchedule::GetNextEventTimeHours(TDateTime ACurrent) const {
    return GetNextEventTimeOnGrid(ACurrent, MSecsPerHour);
}

TDateTime TEventSchedule::GetNextEventTimeDays(TDateTime ACurrent) const {
    return GetNextEventTimeOnGrid(ACurrent, MSecsPerDay);
}

// Gives the first grid time strictly after ACurrent, or the start time while ACurrent is before
// it. Start 10:00, 15 minutes, current 10:40: 40 / 15 = 2, so 10:45; at exactly 10:45 the result
// is 11:00. Because elapsed is never negative here, truncating division is enough.
TDateTime TEventSchedule::GetNextEventTimeOnGrid(TDateTime ACurrent, int64_t AUnitMilliseconds) const {
    const int64_t start = DateTimeToMilliseconds(FStartTime);
    const int64_t current = DateTimeToMilliseconds(ACurrent);
    if (current < start) return FStartTime;
    // int32 interval times at most a day's milliseconds stays far inside int64.
    const int64_t step = static_cast<int64_t>(FRepeatInterval) * AUnitMilliseconds;
    // Without a forward step there is no later grid time: the run is due now.
    if (step <= 0) return MillisecondsToDateTime(current);
    const int64_t elapsed = current - start;
    return MillisecondsToDateTime(start + (elapsed / step + 1) * step);
}

// Unlike GetNextEventTimeOnGrid, the grid extends back before the start time. Start 10:00, step 15
// minutes, current 9:40: FloorDiv(-20, 15) = -2, so the result is 9:45. AStep must be positive.
TDateTime TEventSchedule::GetNextGridTime(TDateTime ACurrent, int64_t AStep) const {
    const int64_t start = DateTimeToMilliseconds(FStartTime);
    const int64_t elapsed = DateTimeToMilliseconds(ACurrent) - start;
    return MillisecondsToDateTime(start + (FloorDiv(elapsed, AStep) + 1) * AStep);
}

int64_t TEventSchedule::GetNextRunUnixMilliseconds(int64_t AFromUnixMilliseconds, bool AStarted) const {
    constexpr int64_t never = std::numeric_limits<int64_t>::max();
    const int64_t unitMilliseconds = UnitMilliseconds(FRepeatIntervalUnit);
    // INT64_MAX stands for "never due".
    if (unitMilliseconds == 0) return never;
    if (FRandomRepeatInterval) {
        const int64_t units = Random(static_cast<int64_t>(FRepeatInterval) + 1);
        return AFromUnixMilliseconds + units * unitMilliseconds;
    }
    const int64_t step = StepMilliseconds();
    const TDateTime local = UnixMillisecondsToDateTime(AFromUnixMilliseconds);
    // A started schedule stays on the grid even before its start time. An unstarted one waits for
    // the start, or is due at once when it has no step.
    const TDateTime next = AStarted && step > 0 ? GetNextGridTime(local, step) : GetNextEventTime(local);
    int64_t at = DateTimeToUnixMillisecondsAtOrAfter(next, AFromUnixMilliseconds);
    if (step > 0 && step <= MSecsPerHour) {
        // The clock set back before that time (daylight time ends): the grid goes on from the
        // time it shows then, through the repeated hour.
        const int64_t change = plat::FirstUtcOffsetChange(AFromUnixMilliseconds, at);
        if (change >= 0 && plat::UtcOffsetSeconds(change) < plat::UtcOffsetSeconds(AFromUnixMilliseconds)) {
            const TDateTime shown = UnixMillisecondsToDateTime(change);
            // The one millisecond back lets a grid time falling exactly on the shown time count,
            // since GetNextGridTime is strictly later.
            const TDateTime again = GetNextGridTime(AddMilliseconds(shown, -1), step);
            // Before the start time, a grid time in the repeated hour does not count, so the plain
            // result stands.
            if (!AStarted && DateTimeToMilliseconds(again) < DateTimeToMilliseconds(FStartTime)) return at;
            // Take a 30-minute step with the clock going back from 03:00 to 02:00 and "from" at
            // 02:50 summer time. Here "at" is the winter 03:00, shown is 02:00 and again is 02:00.
            // The run is therefore due at the change itself, 10 minutes on rather than 70.
            at = std::min(at, change + DateTimeToMilliseconds(again) - DateTimeToMilliseconds(shown));
        }
    }
    return at;
}

nlohmann::ordered_json TEventSchedule::ToJSONObject() const {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    // A schedule without a start time writes no "starttime" member.
    if (StartTimeSet()) result["starttime"] = TUtilities::ConvertDateTimeToString(FStartTime);
    result["repeat"] = FRepeat;
    result["repeatinterval"] = FRepeatInterval;
    // The unit is written as its number (0 to 3), which is the form FromJSONObject expects back.
    result["repeatintervalunit"] = static_cast<uint8_t>(FRepeatIntervalUnit);
    result["repeatcount"] = FRepeatCount;
    result["randomrepeatinterval"] = FRandomRepeatInterval;
    return result;
}

void TEventSchedule::FromJSONObject(const nlohmann::ordered_json& AValue) {
    // A form without "starttime" leaves the schedule without one.
    FStartTime = 0.0;
    if (auto text = JsonMemberText(AValue, "starttime")) {
        // The width check runs first, so a short field raises rather than being converted into
        // another time.
        CheckStartTimeText(*text);
        FStartTime = TUtilities::ConvertDateTimeString(*text);
    }
    if (auto text = JsonMemberText(AValue, "repeat")) FRepeat = TextToBoolean(*text);
    if (auto text = JsonMemberText(AValue, "repeatinterval")) FRepeatInterval = TUtilities::StrToInt(*text);
    if (auto text = JsonMemberText(AValue, "repeatintervalunit")) {
        // A unit of no known length would never come due: the batch would be listed and never run.
        const int32_t unit = TUtilities::StrToInt(*text);
        if (unit < 0 || unit > 3)
            throw EConvertError(
                Format("Invalid repeat interval unit %d: it is 0 (seconds), 1 (minutes), 2 (hours) "
                       "or 3 (days)",
                       unit));
        FRepeatIntervalUnit = static_cast<TRepeatUnit>(unit);
    }
    if (auto text = JsonMemberText(AValue, "repeatcount")) FRepeatCount = TUtilities::StrToInt(*text);
    if (auto text = JsonMemberText(AValue, "randomrepeatinterval")) FRandomRepeatInterval = TextToBoolean(*text);
}

std::string TEventSchedule::AsJSONString() const { return WriteJsonText(ToJSONObject()); }

void TEventSchedule::SetAsJSONString(std::string_view AValue) { FromJSONObject(ParseJsonObjectText(AValue)); }

// ---- TMessageListSchedule ------------------------------------------------------

int64_t TMessageListSchedule::MaxLateness() const {
    constexpr int64_t kLatenessFloorMSec = 25;
    constexpr int64_t kLateSends = 4;
    // The allowed lateness is four message intervals, but never under 25 ms: an interval of 10
    // gives 40, and 0 gives 25.
    return std::max<int64_t>(kLateSends * FMessageIntervalMsec, kLatenessFloorMSec);
}

// Each deadline follows the previous one rather than now, so small delays do not add up. Only when
// a send is later than MaxLateness does the chain restart at now, dropping the backlog instead of
// sending it in a burst. Interval 100, previous 1000: now 1500 gives 1100, while now 1501 gives
// 1501.
int64_t TMessageListSchedule::GetNextMessageDeadline(int64_t APreviousDeadline, int64_t ANow) const {
    const int64_t interval = FRandomMessageInterval ? Random(static_cast<int64_t>(FMessageIntervalMsec) + 1)
                                                    : static_cast<int64_t>(FMessageIntervalMsec);
    const int64_t next = APreviousDeadline + interval;
    return ANow - next > MaxLateness() ? ANow : next;
}

nlohmann::ordered_json TMessageListSchedule::ToJSONObject() const {
    nlohmann::ordered_json result = TEventSchedule::ToJSONObject();
    result["messageinterval"] = FMessageIntervalMsec;
    result["randommessageinterval"] = FRandomMessageInterval;
    result["randommessageorder"] = FRandomMessageOrder;
    return result;
}

void TMessageListSchedule::FromJSONObject(const nlohmann::ordered_json& AValue) {
    // The base is read first, so the message members are read only once its start time and unit
    // have passed their checks.
    TEventSchedule::FromJSONObject(AValue);
    if (auto text = JsonMemberText(AValue, "messageinterval")) {
        FMessageIntervalMsec = TUtilities::StrToUInt32Bits(*text);
    }
    if (auto text = JsonMemberText(AValue, "randommessageinterval")) FRandomMessageInterval = TextToBoolean(*text);
    if (auto text = JsonMemberText(AValue, "randommessageorder")) FRandomMessageOrder = TextToBoolean(*text);
}
