#pragma once
// Schedules: when a batch runs and how it repeats (TEventSchedule), and how fast
// the messages of one run go out (TMessageListSchedule, which every batch carries).
// Plain values: no lock, no thread. The batch player owns its own copy.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/DateTime.h"

// The unit of a repeat interval. Stored in one byte and read from JSON without a
// range check, so a schedule may hold a value outside these four (7, say); such a
// schedule has no next run time (GetNextEventTime gives 0.0).
enum class TRepeatUnit : uint8_t { ruSecond = 0, ruMinute = 1, ruHour = 2, ruDay = 3 };

class TEventSchedule {
public:
    TEventSchedule() = default;
    TEventSchedule(const TEventSchedule&) = default;  // copies OccurrenceCount too
    TEventSchedule& operator=(const TEventSchedule&) = default;
    virtual ~TEventSchedule() = default;

    TDateTime StartTime() const { return FStartTime; }
    void SetStartTime(TDateTime AValue) { FStartTime = AValue; }
    bool RepeatEvent() const { return FRepeat; }
    void SetRepeatEvent(bool AValue) { FRepeat = AValue; }
    int32_t RepeatInterval() const { return FRepeatInterval; }
    void SetRepeatInterval(int32_t AValue) { FRepeatInterval = AValue; }
    TRepeatUnit RepeatIntervalUnit() const { return FRepeatIntervalUnit; }
    void SetRepeatIntervalUnit(TRepeatUnit AValue) { FRepeatIntervalUnit = AValue; }
    int32_t RepeatCount() const { return FRepeatCount; }
    void SetRepeatCount(int32_t AValue) { FRepeatCount = AValue; }
    bool RandomRepeatInterval() const { return FRandomRepeatInterval; }
    void SetRandomRepeatInterval(bool AValue) { FRandomRepeatInterval = AValue; }
    int32_t OccurrenceCount() const { return FOccurrenceCount; }
    void SetOccurrenceCount(int32_t AValue) { FOccurrenceCount = AValue; }

    // A start time of 1.0 (1899-12-31 00:00) or less means "no start time".
    bool StartTimeSet() const { return FStartTime > 1.0; }

    // The first run time later than ACurrent:
    //   - with RandomRepeatInterval, ACurrent plus a random 0..RepeatInterval units
    //     (a negative interval draws nothing: the result is ACurrent);
    //   - otherwise the next point of the grid StartTime + k * RepeatInterval units.
    //     Start 12:00:00, 15 minutes: at 12:29:59 -> 12:30:00, at 12:30:00 -> 12:45:00.
    //     A schedule without a start time has its grid anchored at 1899-12-30 00:00.
    //     An interval of 0 or below has no grid step: the result is StartTime while
    //     that lies ahead, else ACurrent itself (the next run is due at once).
    // A unit outside ruSecond..ruDay gives 0.0.
    TDateTime GetNextEventTime(TDateTime ACurrent) const;
    TDateTime GetNextEventTimeSeconds(TDateTime ACurrent) const;
    TDateTime GetNextEventTimeMinutes(TDateTime ACurrent) const;
    TDateTime GetNextEventTimeHours(TDateTime ACurrent) const;
    TDateTime GetNextEventTimeDays(TDateTime ACurrent) const;

    // Counts one more run; after 2147483647 runs the count wraps to -2147483648
    // rather than overflowing.
    void IncOccurrenceCount() { FOccurrenceCount = static_cast<int32_t>(static_cast<uint32_t>(FOccurrenceCount) + 1u); }

    // The JSON form: "starttime" (only when set), "repeat", "repeatinterval",
    // "repeatintervalunit", "repeatcount", "randomrepeatinterval". OccurrenceCount
    // never travels.
    virtual nlohmann::ordered_json ToJSONObject() const;
    // Clears the start time, then reads each member that is present. A number that
    // is not an integer text raises EConvertError; members read before it keep
    // their new values.
    virtual void FromJSONObject(const nlohmann::ordered_json& AValue);

    std::string AsJSONString() const;
    // Text that is not a JSON object raises and leaves the schedule unchanged.
    void SetAsJSONString(std::string_view AValue);

private:
    TDateTime GetNextEventTimeOnGrid(TDateTime ACurrent, int64_t AUnitMilliseconds) const;

    TDateTime FStartTime = 0.0;
    bool FRepeat = false;
    int32_t FRepeatInterval = 0;
    TRepeatUnit FRepeatIntervalUnit = TRepeatUnit::ruMinute;
    int32_t FRepeatCount = 0;  // 0: no limit
    bool FRandomRepeatInterval = false;
    int32_t FOccurrenceCount = 0;
};

class TMessageListSchedule : public TEventSchedule {
public:
    TMessageListSchedule() = default;
    TMessageListSchedule(const TMessageListSchedule&) = default;
    TMessageListSchedule& operator=(const TMessageListSchedule&) = default;

    uint32_t MessageIntervalMSec() const { return FMessageIntervalMsec; }
    void SetMessageIntervalMSec(uint32_t AValue) { FMessageIntervalMsec = AValue; }
    bool RandomMessageInterval() const { return FRandomMessageInterval; }
    void SetRandomMessageInterval(bool AValue) { FRandomMessageInterval = AValue; }
    bool RandomMessageOrder() const { return FRandomMessageOrder; }
    void SetRandomMessageOrder(bool AValue) { FRandomMessageOrder = AValue; }

    // ACurrent plus MessageIntervalMSec, or plus a random 0..MessageIntervalMSec
    // milliseconds with RandomMessageInterval.
    TDateTime GetNextMessageTime(TDateTime ACurrent) const;

    // Adds "messageinterval", "randommessageinterval", "randommessageorder".
    nlohmann::ordered_json ToJSONObject() const override;
    // "messageinterval" is written unsigned and read as TUtilities::StrToUInt32Bits
    // reads: "4294967295" and "-1" both read as 4294967295; "4294967296" raises.
    void FromJSONObject(const nlohmann::ordered_json& AValue) override;

private:
    uint32_t FMessageIntervalMsec = 0;  // 0: the whole run goes out at once
    bool FRandomMessageInterval = false;
    bool FRandomMessageOrder = false;
};
