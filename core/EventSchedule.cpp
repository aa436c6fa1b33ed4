#include "core/EventSchedule.h"

#include "core/JsonText.h"
#include "core/Random.h"
#include "core/Utilities.h"

namespace {

// The length of one unit of each TRepeatUnit, in milliseconds.
constexpr int64_t MSecsPerSecond = 1'000;
constexpr int64_t MSecsPerMinute = 60'000;
constexpr int64_t MSecsPerHour = 3'600'000;
static_assert(MSecsPerDay == 24 * MSecsPerHour);

TDateTime AddMilliseconds(TDateTime ADateTime, int64_t AMilliseconds) {
    return MillisecondsToDateTime(DateTimeToMilliseconds(ADateTime) + AMilliseconds);
}

}  // namespace

// ---- TEventSchedule ------------------------------------------------------------

TDateTime TEventSchedule::GetNextEventTime(TDateTime ACurrent) const {
    int64_t unitMilliseconds = 0;
    switch (FRepeatIntervalUnit) {
        case TRepeatUnit::ruSecond: unitMilliseconds = MSecsPerSecond; break;
        case TRepeatUnit::ruMinute: unitMilliseconds = MSecsPerMinute; break;
        case TRepeatUnit::ruHour: unitMilliseconds = MSecsPerHour; break;
        case TRepeatUnit::ruDay: unitMilliseconds = MSecsPerDay; break;
        default: return 0.0;
    }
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

nlohmann::ordered_json TEventSchedule::ToJSONObject() const {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    if (StartTimeSet()) result["starttime"] = TUtilities::ConvertDateTimeToString(FStartTime);
    result["repeat"] = FRepeat;
    result["repeatinterval"] = FRepeatInterval;
    result["repeatintervalunit"] = static_cast<uint8_t>(FRepeatIntervalUnit);
    result["repeatcount"] = FRepeatCount;
    result["randomrepeatinterval"] = FRandomRepeatInterval;
    return result;
}

void TEventSchedule::FromJSONObject(const nlohmann::ordered_json& AValue) {
    // A form without "starttime" leaves the schedule without one.
    FStartTime = 0.0;
    if (auto text = JsonMemberText(AValue, "starttime")) FStartTime = TUtilities::ConvertDateTimeString(*text);
    if (auto text = JsonMemberText(AValue, "repeat")) FRepeat = TextToBoolean(*text);
    if (auto text = JsonMemberText(AValue, "repeatinterval")) FRepeatInterval = TUtilities::StrToInt(*text);
    if (auto text = JsonMemberText(AValue, "repeatintervalunit")) {
        // Kept as its low byte without a range check: 7 stays 7, 259 becomes 3.
        FRepeatIntervalUnit = static_cast<TRepeatUnit>(static_cast<uint8_t>(TUtilities::StrToInt(*text)));
    }
    if (auto text = JsonMemberText(AValue, "repeatcount")) FRepeatCount = TUtilities::StrToInt(*text);
    if (auto text = JsonMemberText(AValue, "randomrepeatinterval")) FRandomRepeatInterval = TextToBoolean(*text);
}

std::string TEventSchedule::AsJSONString() const { return WriteJsonText(ToJSONObject()); }

void TEventSchedule::SetAsJSONString(std::string_view AValue) { FromJSONObject(ParseJsonObjectText(AValue)); }

// ---- TMessageListSchedule ------------------------------------------------------

TDateTime TMessageListSchedule::GetNextMessageTime(TDateTime ACurrent) const {
    if (FRandomMessageInterval) {
        return AddMilliseconds(ACurrent, Random(static_cast<int64_t>(FMessageIntervalMsec) + 1));
    }
    return AddMilliseconds(ACurrent, FMessageIntervalMsec);
}

nlohmann::ordered_json TMessageListSchedule::ToJSONObject() const {
    nlohmann::ordered_json result = TEventSchedule::ToJSONObject();
    result["messageinterval"] = FMessageIntervalMsec;
    result["randommessageinterval"] = FRandomMessageInterval;
    result["randommessageorder"] = FRandomMessageOrder;
    return result;
}

void TMessageListSchedule::FromJSONObject(const nlohmann::ordered_json& AValue) {
    TEventSchedule::FromJSONObject(AValue);
    if (auto text = JsonMemberText(AValue, "messageinterval")) {
        FMessageIntervalMsec = TUtilities::StrToUInt32Bits(*text);
    }
    if (auto text = JsonMemberText(AValue, "randommessageinterval")) FRandomMessageInterval = TextToBoolean(*text);
    if (auto text = JsonMemberText(AValue, "randommessageorder")) FRandomMessageOrder = TextToBoolean(*text);
}
