#pragma once
// Schedules: when a batch runs and how it repeats (TEventSchedule), and how fast
// the messages of one run go out (TMessageListSchedule, which every batch carries).
// Plain values: no lock, no thread. The batch player owns its own copy.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/DateTime.h"

// The unit of a repeat interval. The JSON form refuses a value outside these four; one set
// in code (7, say) gives a schedule without a next run time (GetNextEventTime gives 0.0).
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
    // Whether runs follow the first: RepeatEvent with an interval above 0, or with a repeat
    // count (the runs then follow each other at once, that many times). A repeat every 0
    // units without a count would run the batch back to back, hundreds of times a second,
    // until it is stopped; such a schedule runs once.
    bool Repeats() const { return FRepeat && (FRepeatInterval > 0 || FRepeatCount > 0); }
    // The length of one grid step in milliseconds (RepeatInterval units); 0 for an interval
    // of 0 or below or a unit outside ruSecond..ruDay.
    int64_t StepMilliseconds() const;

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

    // The instant, in Unix milliseconds, of the first run after AFromUnixMilliseconds on
    // the local clock of the process's time zone, INT64_MAX when there is none:
    //   - with RandomRepeatInterval, AFrom plus a random 0..RepeatInterval units of real time;
    //   - otherwise the next grid time after the local time at AFrom (GetNextEventTime), at
    //     the instant the local clock shows it. A local time the clock skips when daylight
    //     time begins runs when the clock jumps over it (02:30 -> 03:00 CEST); one that the
    //     clock shows twice when daylight time ends runs at its first occurrence after AFrom,
    //     so a batch every 2 hours from 00:00 runs 00:00, 02:00 CEST, 04:00 CET, and a daily
    //     batch at 02:30 runs once that day. A grid of an hour or less runs through the
    //     repeated hour as the clock shows it, one step after the other (02:30 CEST, 02:00
    //     CET, 02:30 CET for a 30-minute grid), rather than falling silent for an hour.
    // AStarted (a run happened already) lets the grid reach back before StartTime, for a
    // wall clock set back behind it: the batch goes on at the clock's grid times.
    int64_t GetNextRunUnixMilliseconds(int64_t AFromUnixMilliseconds, bool AStarted) const;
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
    // is not an integer text, a start time that is not "YYYY-MMM-DD HH:MM:SS" with every
    // number in its full width, and a repeat unit outside 0..3 raise EConvertError;
    // members read before it keep their new values.
    virtual void FromJSONObject(const nlohmann::ordered_json& AValue);

    std::string AsJSONString() const;
    // Text that is not a JSON object raises and leaves the schedule unchanged.
    void SetAsJSONString(std::string_view AValue);

private:
    TDateTime GetNextEventTimeOnGrid(TDateTime ACurrent, int64_t AUnitMilliseconds) const;
    // The next point of the grid after ACurrent, also before StartTime; step above 0.
    TDateTime GetNextGridTime(TDateTime ACurrent, int64_t AStep) const;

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

    // Paced sends keep to a grid of deadlines, so the cost of each send does not add up:
    // the next deadline is the previous one plus MessageIntervalMSec (plus a random
    // 0..MessageIntervalMSec with RandomMessageInterval), not the time of the send plus it.
    // A send that comes late is followed at once by the sends it held up, as long as it is
    // no more than MaxLateness behind its deadline; further behind (a machine that cannot
    // keep the pace, a process stopped for a while) the missed deadlines are dropped and the
    // grid starts again at ANow, so the asked rate never turns into a burst. Milliseconds
    // of a clock that never steps.
    int64_t GetNextMessageDeadline(int64_t APreviousDeadline, int64_t ANow) const;
    // How far a send may fall behind its deadline before missed deadlines are dropped: four
    // intervals, and at least 25 ms.
    int64_t MaxLateness() const;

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
