#include "core/EventSchedule.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Exceptions.h"
#include "core/JsonText.h"
#include "core/Random.h"
#include "core/Utilities.h"
#include "platform/LocalTime.h"
#include "tests/support/TimeZone.h"

namespace {

TDateTime At(int AHour, int AMinute, int ASecond, int AMilliSecond = 0) {
    return EncodeDateTime(2024, 3, 5, AHour, AMinute, ASecond, AMilliSecond);
}

int64_t Ms(TDateTime AValue) { return DateTimeToMilliseconds(AValue); }


// An instant as the local clock shows it, with its distance from UTC: "2027-10-31 02:00 +02:00".
std::string Wall(int64_t AUnixMilliseconds) {
    int year, month, day, hour, minute, second, ms;
    DecodeDateTime(UnixMillisecondsToDateTime(AUnixMilliseconds), year, month, day, hour, minute, second, ms);
    const int offset = plat::UtcOffsetSeconds(AUnixMilliseconds);
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d%s %c%02d:%02d", year, month, day, hour, minute,
                  second || ms ? "+" : "", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

constexpr const char* DefaultMessageListScheduleJson =
    R"({"repeat":false,"repeatinterval":0,"repeatintervalunit":1,"repeatcount":0,)"
    R"("randomrepeatinterval":false,"messageinterval":0,"randommessageinterval":false,)"
    R"("randommessageorder":false})";

}  // namespace

// ---- Fields and the JSON form ---------------------------------------------------

TEST(EventSchedule, NewScheduleWritesItsDefaultsAndNoStartTime) {
    TMessageListSchedule schedule;
    EXPECT_FALSE(schedule.StartTimeSet());
    EXPECT_EQ(schedule.RepeatIntervalUnit(), TRepeatUnit::ruMinute);
    EXPECT_EQ(schedule.AsJSONString(), DefaultMessageListScheduleJson);
    EXPECT_EQ(TEventSchedule().AsJSONString(),
              R"({"repeat":false,"repeatinterval":0,"repeatintervalunit":1,"repeatcount":0,)"
              R"("randomrepeatinterval":false})");
}

TEST(EventSchedule, StartTimeCountsAsSetOnlyAfterOneDay) {
    TEventSchedule schedule;
    schedule.SetStartTime(1.0);
    EXPECT_FALSE(schedule.StartTimeSet());
    EXPECT_EQ(schedule.ToJSONObject().count("starttime"), 0u);
    schedule.SetStartTime(MillisecondsToDateTime(MSecsPerDay + 1));
    EXPECT_TRUE(schedule.StartTimeSet());
    EXPECT_EQ(schedule.ToJSONObject()["starttime"], "1899-DEC-31 00:00:00");
}

TEST(EventSchedule, JsonRoundTripKeepsEveryFieldButTheOccurrenceCount) {
    TMessageListSchedule schedule;
    schedule.SetStartTime(At(14, 7, 9));
    schedule.SetRepeatEvent(true);
    schedule.SetRepeatInterval(-15);
    schedule.SetRepeatIntervalUnit(TRepeatUnit::ruDay);
    schedule.SetRepeatCount(3);
    schedule.SetRandomRepeatInterval(true);
    schedule.SetMessageIntervalMSec(4'294'967'295u);
    schedule.SetRandomMessageInterval(true);
    schedule.SetRandomMessageOrder(true);
    schedule.SetOccurrenceCount(9);

    const std::string text = schedule.AsJSONString();
    EXPECT_EQ(text, R"({"starttime":"2024-MAR-05 14:07:09","repeat":true,"repeatinterval":-15,"repeatintervalunit":3,)"
                    R"("repeatcount":3,"randomrepeatinterval":true,"messageinterval":4294967295,)"
                    R"("randommessageinterval":true,"randommessageorder":true})");

    TMessageListSchedule read;
    read.SetOccurrenceCount(2);
    read.SetAsJSONString(text);
    EXPECT_EQ(read.AsJSONString(), text);
    EXPECT_EQ(read.OccurrenceCount(), 2);  // kept, never read
}

TEST(EventSchedule, CopyKeepsOccurrenceCount) {
    TMessageListSchedule schedule;
    schedule.SetRepeatInterval(5);
    schedule.SetMessageIntervalMSec(250);
    schedule.IncOccurrenceCount();
    schedule.IncOccurrenceCount();
    const TMessageListSchedule copy(schedule);
    EXPECT_EQ(copy.OccurrenceCount(), 2);
    EXPECT_EQ(copy.AsJSONString(), schedule.AsJSONString());

    schedule.SetOccurrenceCount(INT32_MAX);
    schedule.IncOccurrenceCount();
    EXPECT_EQ(schedule.OccurrenceCount(), INT32_MIN);
}

TEST(EventSchedule, FormWithoutStartTimeRemovesIt) {
    TEventSchedule schedule;
    schedule.SetStartTime(At(12, 0, 0));
    schedule.SetRepeatCount(4);
    schedule.SetAsJSONString("{}");
    EXPECT_FALSE(schedule.StartTimeSet());
    EXPECT_EQ(schedule.StartTime(), 0.0);
    EXPECT_EQ(schedule.RepeatCount(), 4);  // missing members keep their fields
}

TEST(EventSchedule, FlagIsTrueOnlyForTheTextTrue) {
    const struct {
        const char* Value;
        bool Expected;
    } cases[] = {
        {"true", true}, {R"("True")", true}, {R"("TRUE")", true}, {R"("tRuE")", true},   {"false", false},
        {"1", false},   {R"("yes")", false}, {"null", false},     {R"(" true")", false},
    };
    for (const auto& c : cases) {
        TMessageListSchedule schedule;
        schedule.SetRandomMessageOrder(!c.Expected);
        schedule.SetAsJSONString(std::string(R"({"repeat":)") + c.Value + R"(,"randommessageorder":)" + c.Value + "}");
        EXPECT_EQ(schedule.RepeatEvent(), c.Expected) << c.Value;
        EXPECT_EQ(schedule.RandomMessageOrder(), c.Expected) << c.Value;
    }
}

TEST(EventSchedule, NumbersAreReadThroughTheirText) {
    const struct {
        const char* Value;
        int32_t Expected;
    } cases[] = {
        {R"("10")", 10}, {"4.0", 4}, {"4E0", 4}, {"-7", -7}, {R"("$1F")", 31}, {R"(" 12")", 12},
    };
    for (const auto& c : cases) {
        TEventSchedule schedule;
        schedule.SetAsJSONString(std::string(R"({"repeatinterval":)") + c.Value + "}");
        EXPECT_EQ(schedule.RepeatInterval(), c.Expected) << c.Value;
    }
}

TEST(EventSchedule, NumberThatIsNoIntegerRaisesAfterTheMembersBeforeIt) {
    for (const char* value : {R"("ten")", "4.5", "2147483648", "null", R"("")", "[]"}) {
        TEventSchedule schedule;
        schedule.SetStartTime(At(12, 0, 0));
        EXPECT_THROW(schedule.SetAsJSONString(std::string(R"({"starttime":"2024-JAN-01 00:00:00","repeat":true,)") +
                                              R"("repeatinterval":)" + value + R"(,"repeatcount":9})"),
                     EConvertError)
            << value;
        EXPECT_TRUE(schedule.RepeatEvent()) << value;
        EXPECT_EQ(schedule.StartTime(), EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)) << value;
        EXPECT_EQ(schedule.RepeatCount(), 0) << value;  // after the bad member: not read
    }
    TEventSchedule schedule;
    try {
        schedule.SetAsJSONString(R"({"repeatinterval":"ten"})");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'ten' is not a valid integer value");
    }
}

TEST(EventSchedule, BadStartTimeRaisesAndLeavesNoStartTime) {
    TEventSchedule schedule;
    schedule.SetStartTime(At(12, 0, 0));
    EXPECT_THROW(schedule.SetAsJSONString(R"({"starttime":"2024-FEB-30 00:00:00","repeat":true})"), EConvertError);
    EXPECT_FALSE(schedule.StartTimeSet());
    EXPECT_FALSE(schedule.RepeatEvent());
}

// A unit of no known length would be listed and never run; a start time is read by
// position, so a short or signed number would read as another time.
TEST(EventSchedule, RepeatUnitOutsideItsFourValuesAndMalformedStartTimesAreRefused) {
    const struct {
        const char* Json;
        const char* Reason;
    } cases[] = {
        {R"({"repeatintervalunit":7})", "Invalid repeat interval unit 7: it is 0 (seconds), 1 (minutes), 2 (hours) or 3 (days)"},
        {R"({"repeatintervalunit":259})", "Invalid repeat interval unit 259"},
        {R"({"repeatintervalunit":-1})", "Invalid repeat interval unit -1"},
        {R"({"repeatintervalunit":4})", "Invalid repeat interval unit 4"},
        {R"({"starttime":"2027-FEB-01 12:00:0"})", "Invalid date-time '2027-FEB-01 12:00:0'"},
        {R"({"starttime":"+027-FEB-01 12:00:00"})", "Invalid date-time '+027-FEB-01 12:00:00'"},
        {R"({"starttime":"2027-FEB-01 12:0:00"})", "Invalid date-time"},
        {R"({"starttime":"2027-FEB-01 -1:00:00"})", "Invalid date-time"},
        {R"({"starttime":"2027-FEB-+1 12:00:00"})", "Invalid date-time"},
    };
    for (const auto& c : cases) {
        TEventSchedule schedule;
        try {
            schedule.SetAsJSONString(c.Json);
            ADD_FAILURE() << c.Json << " was read";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.Reason, 0), 0u) << e.what();
        }
    }
    for (int unit = 0; unit <= 3; ++unit) {
        TEventSchedule schedule;
        schedule.SetAsJSONString(R"({"repeatintervalunit":)" + std::to_string(unit) + "}");
        EXPECT_EQ(static_cast<int>(schedule.RepeatIntervalUnit()), unit);
    }
    TEventSchedule schedule;
    schedule.SetAsJSONString(R"({"starttime":"2027-feb-01T12.00.00 and more"})");
    EXPECT_EQ(schedule.StartTime(), EncodeDateTime(2027, 2, 1, 12, 0, 0, 0));

    // One set in code has no next run.
    schedule.SetRepeatIntervalUnit(static_cast<TRepeatUnit>(7));
    EXPECT_EQ(schedule.GetNextEventTime(At(12, 0, 0)), 0.0);
    EXPECT_EQ(schedule.GetNextRunUnixMilliseconds(0, false), INT64_MAX);
}

// A repeat every 0 units without a count would run back to back, hundreds of times a
// second, until stopped; with a count the runs are as many as it says.
TEST(EventSchedule, OnlyAPositiveIntervalOrARepeatCountRepeats) {
    const struct {
        bool Repeat;
        int32_t Interval;
        int32_t Count;
        bool Random;
        bool Repeats;
    } cases[] = {
        {true, 1, 0, false, true}, {true, 0, 0, false, false},   {true, -5, 0, false, false},
        {true, 0, 0, true, false}, {false, 10, 0, false, false}, {true, 3, 0, true, true},
        {true, 0, 5, false, true}, {true, 0, -1, false, false},  {false, 0, 5, false, false},
    };
    for (const auto& c : cases) {
        TEventSchedule schedule;
        schedule.SetRepeatEvent(c.Repeat);
        schedule.SetRepeatInterval(c.Interval);
        schedule.SetRepeatCount(c.Count);
        schedule.SetRandomRepeatInterval(c.Random);
        EXPECT_EQ(schedule.Repeats(), c.Repeats) << c.Repeat << " " << c.Interval << " " << c.Count << " " << c.Random;
    }
}

// Written unsigned, read as written and also signed, as peers have long sent it.
TEST(EventSchedule, MessageIntervalReadsUnsignedOrSignedKeptAsItsBitPattern) {
    TMessageListSchedule schedule;
    schedule.SetAsJSONString(R"({"messageinterval":-1})");
    EXPECT_EQ(schedule.MessageIntervalMSec(), 4'294'967'295u);
    EXPECT_EQ(schedule.ToJSONObject()["messageinterval"], 4'294'967'295u);
    schedule.SetAsJSONString(R"({"messageinterval":4294967196})");
    EXPECT_EQ(schedule.MessageIntervalMSec(), 4'294'967'196u);
    for (const char* text : {R"({"messageinterval":4294967296})", R"({"messageinterval":-2147483649})"}) {
        try {
            schedule.SetAsJSONString(text);
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find("is not a valid integer value"), std::string::npos) << e.what();
        }
    }
    schedule.SetAsJSONString(R"({"messageinterval":"250"})");
    EXPECT_EQ(schedule.MessageIntervalMSec(), 250u);
}

TEST(EventSchedule, TextThatIsNoObjectChangesNothing) {
    for (const char* text : {"[]", "5", R"("x")", "{", "", "{} {}"}) {
        TMessageListSchedule schedule;
        schedule.SetStartTime(At(12, 0, 0));
        schedule.SetRepeatCount(3);
        EXPECT_ANY_THROW(schedule.SetAsJSONString(text)) << text;
        EXPECT_EQ(schedule.StartTime(), At(12, 0, 0)) << text;
        EXPECT_EQ(schedule.RepeatCount(), 3) << text;
    }
    TEventSchedule schedule;
    EXPECT_THROW(schedule.SetAsJSONString("[]"), EInvalidCast);
}

// ---- Next run time ----------------------------------------------------------------

TEST(EventSchedule, NextRunIsTheFirstGridTimeAfterNow) {
    const struct {
        TRepeatUnit Unit;
        int32_t Interval;
        TDateTime Current;
        TDateTime Expected;
    } cases[] = {
        {TRepeatUnit::ruMinute, 15, At(12, 29, 59), At(12, 30, 0)},
        {TRepeatUnit::ruMinute, 15, At(12, 30, 0), At(12, 45, 0)},  // on the grid: the next one
        {TRepeatUnit::ruMinute, 15, At(12, 0, 0), At(12, 15, 0)},
        {TRepeatUnit::ruMinute, 15, At(12, 0, 0, 1), At(12, 15, 0)},
        {TRepeatUnit::ruSecond, 10, At(12, 0, 25, 500), At(12, 0, 30)},
        {TRepeatUnit::ruHour, 2, At(15, 0, 0), At(16, 0, 0)},
        {TRepeatUnit::ruDay, 1, At(12, 0, 0), EncodeDateTime(2024, 3, 6, 12, 0, 0, 0)},
        {TRepeatUnit::ruDay, 7, EncodeDateTime(2024, 4, 1, 0, 0, 0, 0), EncodeDateTime(2024, 4, 2, 12, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        TEventSchedule schedule;
        schedule.SetStartTime(At(12, 0, 0));
        schedule.SetRepeatIntervalUnit(c.Unit);
        schedule.SetRepeatInterval(c.Interval);
        EXPECT_EQ(Ms(schedule.GetNextEventTime(c.Current)), Ms(c.Expected))
            << static_cast<int>(c.Unit) << " x " << c.Interval;
    }
}

TEST(EventSchedule, StartTimeAheadIsTheNextRunWhateverTheInterval) {
    for (TRepeatUnit unit : {TRepeatUnit::ruSecond, TRepeatUnit::ruMinute, TRepeatUnit::ruHour, TRepeatUnit::ruDay}) {
        for (int32_t interval : {-3, 0, 1, 1000}) {
            TEventSchedule schedule;
            schedule.SetStartTime(At(12, 0, 0));
            schedule.SetRepeatIntervalUnit(unit);
            schedule.SetRepeatInterval(interval);
            EXPECT_EQ(schedule.GetNextEventTime(At(11, 58, 30)), At(12, 0, 0));
        }
    }
}

TEST(EventSchedule, GridWithoutStartTimeIsAnchoredAtTheZeroDate) {
    TEventSchedule schedule;
    schedule.SetRepeatIntervalUnit(TRepeatUnit::ruSecond);
    schedule.SetRepeatInterval(10);
    EXPECT_EQ(Ms(schedule.GetNextEventTime(At(14, 7, 9, 500))), Ms(At(14, 7, 10)));
    EXPECT_EQ(Ms(schedule.GetNextEventTime(At(14, 7, 10))), Ms(At(14, 7, 20)));
}

// An interval of 0 or below has no step forward: the next run is due at once,
// never in the past and without dividing by the zero step.
TEST(EventSchedule, IntervalWithoutStepGivesNowOnceTheStartHasPassed) {
    for (int32_t interval : {0, -1, INT32_MIN}) {
        TEventSchedule schedule;
        schedule.SetStartTime(At(12, 0, 0));
        schedule.SetRepeatInterval(interval);
        EXPECT_EQ(Ms(schedule.GetNextEventTime(At(12, 0, 0))), Ms(At(12, 0, 0))) << interval;
        EXPECT_EQ(Ms(schedule.GetNextEventTime(At(13, 0, 0, 5))), Ms(At(13, 0, 0, 5))) << interval;
    }
}

// 2147483647 days lie far beyond any calendar date, so the results are checked as
// day counts (exact in a double here) rather than through the millisecond clock.
TEST(EventSchedule, LargestIntervalDoesNotOverflow) {
    TEventSchedule schedule;
    schedule.SetStartTime(At(12, 0, 0));
    schedule.SetRepeatIntervalUnit(TRepeatUnit::ruDay);
    schedule.SetRepeatInterval(INT32_MAX);
    EXPECT_EQ(schedule.GetNextEventTime(At(12, 0, 0)), At(12, 0, 0) + INT32_MAX);
    schedule.SetRandomRepeatInterval(true);
    for (int i = 0; i < 100; ++i) {
        const double days = schedule.GetNextEventTime(At(12, 0, 0)) - At(12, 0, 0);
        ASSERT_GE(days, 0.0);
        ASSERT_LE(days, static_cast<double>(INT32_MAX));
        ASSERT_EQ(days, std::floor(days));
    }
}

TEST(EventSchedule, RandomIntervalDrawsWholeUnitsFromZeroToTheInterval) {
    TEventSchedule schedule;
    schedule.SetStartTime(At(23, 0, 0));  // plays no part
    schedule.SetRandomRepeatInterval(true);
    schedule.SetRepeatIntervalUnit(TRepeatUnit::ruMinute);
    schedule.SetRepeatInterval(3);
    std::set<int64_t> steps;
    for (int i = 0; i < 400; ++i) steps.insert(Ms(schedule.GetNextEventTime(At(12, 0, 0))) - Ms(At(12, 0, 0)));
    EXPECT_EQ(steps, (std::set<int64_t>{0, 60'000, 120'000, 180'000}));

    for (int32_t interval : {0, -1, INT32_MIN}) {
        schedule.SetRepeatInterval(interval);
        EXPECT_EQ(Ms(schedule.GetNextEventTime(At(12, 0, 0))), Ms(At(12, 0, 0))) << interval;
    }
}

// ---- Runs on the wall clock ---------------------------------------------------------

// Each run at its own local time on the grid, once. A local time the clock skips runs when
// the clock jumps over it; one it shows twice runs at its first occurrence, except that a
// grid of an hour or less goes on through the repeated hour, one step after the other.
// The batch is put a minute before its start time.
TEST(EventScheduleOnTheWallClock, RunsFallOnTheLocalGridAcrossDaylightSavingChanges) {
    const struct {
        const char* Zone;
        TDateTime Start;
        TRepeatUnit Unit;
        int32_t Interval;
        std::vector<std::string> Runs;
    } cases[] = {
        {"Europe/Berlin", EncodeDateTime(2027, 10, 30, 12, 0, 0, 0), TRepeatUnit::ruDay, 1,
         {"2027-10-30 12:00 +02:00", "2027-10-31 12:00 +01:00", "2027-11-01 12:00 +01:00"}},
        {"Europe/Berlin", EncodeDateTime(2027, 3, 27, 12, 0, 0, 0), TRepeatUnit::ruDay, 1,
         {"2027-03-27 12:00 +01:00", "2027-03-28 12:00 +02:00", "2027-03-29 12:00 +02:00"}},
        {"America/New_York", EncodeDateTime(2027, 11, 6, 12, 0, 0, 0), TRepeatUnit::ruDay, 1,
         {"2027-11-06 12:00 -04:00", "2027-11-07 12:00 -05:00", "2027-11-08 12:00 -05:00"}},
        {"America/New_York", EncodeDateTime(2027, 3, 13, 12, 0, 0, 0), TRepeatUnit::ruHour, 24,
         {"2027-03-13 12:00 -05:00", "2027-03-14 12:00 -04:00"}},
        {"Australia/Lord_Howe", EncodeDateTime(2027, 10, 2, 12, 0, 0, 0), TRepeatUnit::ruDay, 1,
         {"2027-10-02 12:00 +10:30", "2027-10-03 12:00 +11:00", "2027-10-04 12:00 +11:00"}},
        {"Australia/Lord_Howe", EncodeDateTime(2027, 4, 3, 12, 0, 0, 0), TRepeatUnit::ruDay, 1,
         {"2027-04-03 12:00 +11:00", "2027-04-04 12:00 +10:30"}},
        // Every 2 hours from midnight of the fall-back day: 02:00 runs once, at its first occurrence.
        {"Europe/Berlin", EncodeDateTime(2027, 10, 31, 0, 0, 0, 0), TRepeatUnit::ruHour, 2,
         {"2027-10-31 00:00 +02:00", "2027-10-31 02:00 +02:00", "2027-10-31 04:00 +01:00",
          "2027-10-31 06:00 +01:00"}},
        // A daily time in the repeated hour runs once that day.
        {"Europe/Berlin", EncodeDateTime(2027, 10, 30, 2, 30, 0, 0), TRepeatUnit::ruDay, 1,
         {"2027-10-30 02:30 +02:00", "2027-10-31 02:30 +02:00", "2027-11-01 02:30 +01:00"}},
        // A daily time in the spring-forward gap runs when the clock jumps over it.
        {"Europe/Berlin", EncodeDateTime(2027, 3, 27, 2, 30, 0, 0), TRepeatUnit::ruDay, 1,
         {"2027-03-27 02:30 +01:00", "2027-03-28 03:00 +02:00", "2027-03-29 02:30 +02:00"}},
        {"Europe/Berlin", EncodeDateTime(2027, 3, 28, 1, 0, 0, 0), TRepeatUnit::ruHour, 1,
         {"2027-03-28 01:00 +01:00", "2027-03-28 03:00 +02:00", "2027-03-28 04:00 +02:00"}},
        // An hour or less: on through the repeated hour, one real step apart.
        {"Europe/Berlin", EncodeDateTime(2027, 10, 31, 1, 0, 0, 0), TRepeatUnit::ruHour, 1,
         {"2027-10-31 01:00 +02:00", "2027-10-31 02:00 +02:00", "2027-10-31 02:00 +01:00",
          "2027-10-31 03:00 +01:00"}},
        {"Europe/Berlin", EncodeDateTime(2027, 10, 31, 2, 0, 0, 0), TRepeatUnit::ruMinute, 30,
         {"2027-10-31 02:00 +02:00", "2027-10-31 02:30 +02:00", "2027-10-31 02:00 +01:00",
          "2027-10-31 02:30 +01:00", "2027-10-31 03:00 +01:00"}},
        {"Australia/Lord_Howe", EncodeDateTime(2027, 4, 4, 1, 0, 0, 0), TRepeatUnit::ruMinute, 30,
         {"2027-04-04 01:00 +11:00", "2027-04-04 01:30 +11:00", "2027-04-04 01:30 +10:30",
          "2027-04-04 02:00 +10:30"}},
        // Month, year and leap-day ends.
        {"Europe/Berlin", EncodeDateTime(2027, 12, 31, 23, 0, 0, 0), TRepeatUnit::ruHour, 1,
         {"2027-12-31 23:00 +01:00", "2028-01-01 00:00 +01:00"}},
        {"America/New_York", EncodeDateTime(2028, 2, 28, 18, 0, 0, 0), TRepeatUnit::ruDay, 1,
         {"2028-02-28 18:00 -05:00", "2028-02-29 18:00 -05:00", "2028-03-01 18:00 -05:00"}},
    };
    for (const auto& c : cases) {
        const testsupport::TTimeZone zone(c.Zone);
        TEventSchedule schedule;
        schedule.SetStartTime(c.Start);
        schedule.SetRepeatEvent(true);
        schedule.SetRepeatIntervalUnit(c.Unit);
        schedule.SetRepeatInterval(c.Interval);
        int64_t from = DateTimeToUnixMillisecondsAtOrAfter(c.Start, 0) - 60'000;
        std::vector<std::string> runs;
        for (size_t i = 0; i < c.Runs.size(); ++i) {
            from = schedule.GetNextRunUnixMilliseconds(from, i > 0);
            runs.push_back(Wall(from));
        }
        EXPECT_EQ(runs, c.Runs) << c.Zone << " " << TUtilities::ConvertDateTimeToString(c.Start);
    }
}

// A batch put inside the repeated hour with a start time in it runs at that time as the
// clock shows it now, not an hour later; once started, a clock set back before the start
// goes on at the grid times it shows.
TEST(EventScheduleOnTheWallClock, AStartInTheRepeatedHourAndAClockSetBackBeforeTheStart) {
    const testsupport::TTimeZone zone("Europe/Berlin");
    TEventSchedule schedule;
    schedule.SetStartTime(EncodeDateTime(2027, 10, 31, 2, 30, 0, 0));
    schedule.SetRepeatEvent(true);
    schedule.SetRepeatIntervalUnit(TRepeatUnit::ruSecond);
    schedule.SetRepeatInterval(30);
    // 02:10 CET, the second time the clock shows 02:10 that night.
    const int64_t put = DateTimeToUnixMillisecondsAtOrAfter(EncodeDateTime(2027, 10, 31, 2, 10, 0, 0), 0) + 3'600'000;
    ASSERT_EQ(Wall(put), "2027-10-31 02:10 +01:00");
    EXPECT_EQ(Wall(schedule.GetNextRunUnixMilliseconds(put, false)), "2027-10-31 02:30 +01:00");

    const int64_t stepped = DateTimeToUnixMillisecondsAtOrAfter(EncodeDateTime(2027, 6, 1, 11, 0, 5, 0), 0);
    schedule.SetStartTime(EncodeDateTime(2027, 6, 1, 12, 0, 0, 0));
    EXPECT_EQ(Wall(schedule.GetNextRunUnixMilliseconds(stepped, false)), "2027-06-01 12:00 +02:00");
    EXPECT_EQ(Wall(schedule.GetNextRunUnixMilliseconds(stepped, true)), "2027-06-01 11:00+ +02:00");
    EXPECT_EQ(schedule.GetNextRunUnixMilliseconds(stepped, true) - stepped, 25'000);
}

// ---- Next message time ------------------------------------------------------------

// Deadlines on a grid: a send that came late keeps the grid (the sends it held up follow
// at once) while it is at most four intervals, and at least 25 ms, behind; further behind,
// the grid starts again from now.
TEST(EventSchedule, NextMessageDeadlineKeepsTheGridUnlessFarBehind) {
    const struct {
        uint32_t Interval;
        int64_t Previous;
        int64_t Now;
        int64_t Expected;
    } cases[] = {
        {10, 1000, 1003, 1010},  // on time
        {10, 1000, 1010, 1010},  // a send that took its whole interval
        {10, 1000, 1045, 1010},  // 35 ms behind: caught up
        {10, 1000, 1051, 1051},  // 41 ms behind: the missed deadlines are dropped
        {1, 1000, 1026, 1001},   // the 25 ms floor
        {1, 1000, 1027, 1027},
        {100, 1000, 1499, 1100},
        {100, 1000, 1501, 1501},
    };
    for (const auto& c : cases) {
        TMessageListSchedule schedule;
        schedule.SetMessageIntervalMSec(c.Interval);
        EXPECT_EQ(schedule.GetNextMessageDeadline(c.Previous, c.Now), c.Expected)
            << c.Interval << " " << c.Previous << " " << c.Now;
    }

    TMessageListSchedule schedule;
    schedule.SetRandomMessageInterval(true);
    schedule.SetMessageIntervalMSec(2);
    std::set<int64_t> steps;
    for (int i = 0; i < 300; ++i) steps.insert(schedule.GetNextMessageDeadline(1000, 1000) - 1000);
    EXPECT_EQ(steps, (std::set<int64_t>{0, 1, 2}));
    schedule.SetMessageIntervalMSec(0);
    EXPECT_EQ(schedule.GetNextMessageDeadline(1000, 1000), 1000);
}
