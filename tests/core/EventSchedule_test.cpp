#include "core/EventSchedule.h"

#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/JsonText.h"
#include "core/Random.h"

namespace {

TDateTime At(int AHour, int AMinute, int ASecond, int AMilliSecond = 0) {
    return EncodeDateTime(2024, 3, 5, AHour, AMinute, ASecond, AMilliSecond);
}

int64_t Ms(TDateTime AValue) { return DateTimeToMilliseconds(AValue); }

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

TEST(EventSchedule, RepeatUnitKeepsItsLowByteWithoutRangeCheck) {
    TEventSchedule schedule;
    schedule.SetAsJSONString(R"({"repeatintervalunit":7,"repeatinterval":5})");
    EXPECT_EQ(static_cast<int>(schedule.RepeatIntervalUnit()), 7);
    EXPECT_EQ(schedule.ToJSONObject()["repeatintervalunit"], 7);
    EXPECT_EQ(schedule.GetNextEventTime(At(12, 0, 0)), 0.0);
    schedule.SetRandomRepeatInterval(true);
    EXPECT_EQ(schedule.GetNextEventTime(At(12, 0, 0)), 0.0);

    schedule.SetAsJSONString(R"({"repeatintervalunit":259})");
    EXPECT_EQ(schedule.RepeatIntervalUnit(), TRepeatUnit::ruDay);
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

// ---- Next message time ------------------------------------------------------------

TEST(EventSchedule, NextMessageTimeAddsTheInterval) {
    TMessageListSchedule schedule;
    schedule.SetMessageIntervalMSec(1500);
    EXPECT_EQ(Ms(schedule.GetNextMessageTime(At(12, 0, 0))), Ms(At(12, 0, 1, 500)));
    schedule.SetMessageIntervalMSec(4'294'967'295u);
    EXPECT_EQ(Ms(schedule.GetNextMessageTime(At(12, 0, 0))) - Ms(At(12, 0, 0)), 4'294'967'295);

    schedule.SetRandomMessageInterval(true);
    schedule.SetMessageIntervalMSec(0);
    EXPECT_EQ(Ms(schedule.GetNextMessageTime(At(12, 0, 0))), Ms(At(12, 0, 0)));
    schedule.SetMessageIntervalMSec(2);
    std::set<int64_t> steps;
    for (int i = 0; i < 300; ++i) steps.insert(Ms(schedule.GetNextMessageTime(At(12, 0, 0))) - Ms(At(12, 0, 0)));
    EXPECT_EQ(steps, (std::set<int64_t>{0, 1, 2}));
}
