/*
 * Tests the event-log message batch: the JSON forms of its settings, of the settings list and of
 * the batch, and the dealing of a batch's messages into per-writer lists keyed by event source.
 * MakeBatch builds every batch the same way, so each message's text is its number. The helpers
 * Texts, Keys, AllTexts and Numbers turn dealt results into string vectors that compare directly.
 * The JSON tests pin down partial reads: which members replace the old value, which keep it, and
 * what has already been applied when a member of the wrong kind raises. The dealing tests fix the
 * round-robin and random assignments and replay the random draws from a fixed seed.
 */
#include "core/EventLogMessageBatch.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Exceptions.h"
#include "core/JsonText.h"
#include "core/Random.h"

namespace {

// This is the schedule object that new settings write, with its members in written order; it is
// compared as exact text, so a change of member order or of a default breaks several tests.
constexpr const char* DefaultScheduleJson =
    R"({"repeat":false,"repeatinterval":0,"repeatintervalunit":1,"repeatcount":0,)"
    R"("randomrepeatinterval":false,"messageinterval":0,"randommessageinterval":false,)"
    R"("randommessageorder":false})";

// A batch whose messages are "1".."AMessageCount" (the text of each is its number)
// going to the sources Application/<name> for each name given.
TEventLogMessageBatch MakeBatch(const std::vector<std::string>& ASourceNames, int AMessageCount,
                                bool ARandomOrder = false) {
    TEventLogMessageBatch batch;
    batch.BatchSettings().SetBatchName("B1");
    for (const auto& name : ASourceNames) batch.BatchSettings().EventSources().Add(TEventSource("Application", name));
    batch.BatchSettings().MessageListSchedule().SetRandomMessageOrder(ARandomOrder);
    for (int i = 1; i <= AMessageCount; ++i) {
        TEventLogMessage message;
        message.SetLogMessage(std::to_string(i));
        // Each message already names a key of its own. The dealing tests use it to show that dealt
        // copies carry the key, and the field-width test clears it before comparing the list-file
        // form, which keeps no keys.
        message.SendTo().push_back("System/Other");
        batch.Messages().Add(message);
    }
    return batch;
}

std::vector<std::string> Texts(const TEventLogMessageList& AList) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < AList.Count(); ++i) texts.push_back(AList[i].LogMessage());
    return texts;
}

// Keys come out in the dealt batch's iteration order, which the dealing tests expect to follow the
// order of the event sources.
std::vector<std::string> Keys(const TDealtBatch& ADealt) {
    std::vector<std::string> keys;
    for (const auto& [key, list] : ADealt) keys.push_back(key);
    return keys;
}

// Every message text of every list of a dealt batch, sorted.
std::vector<std::string> AllTexts(const TDealtBatch& ADealt) {
    std::vector<std::string> texts;
    for (const auto& [key, list] : ADealt) {
        const auto part = Texts(list);
        texts.insert(texts.end(), part.begin(), part.end());
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The numbers are sorted as strings ("1", "10", "11", ..., "2"), the same way AllTexts sorts, so
// the two compare as multisets of message numbers.
std::vector<std::string> Numbers(int ACount) {
    std::vector<std::string> texts;
    for (int i = 1; i <= ACount; ++i) texts.push_back(std::to_string(i));
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Runs the action and requires it to raise an Exception whose text is exactly AMessage; a missing
// raise is reported as a failure, and an exception of another base escapes and fails the test.
template <class F>
void ExpectMessage(F&& AAction, const char* AMessage) {
    try {
        AAction();
        ADD_FAILURE() << "no error, expected \"" << AMessage << "\"";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), AMessage);
    }
}

}  // namespace

// ---- Batch settings ----------------------------------------------------------------

// Every number of the model, at the edges of its width, reads back from the JSON form
// of a batch (and a message's from the list file) as the value that was written.
TEST(EventLogMessageBatch, EveryNumberReadsBackAtTheEdgesOfItsWidth) {
    // Each entry pairs a setter and a getter on a fresh batch with the JSON member name used in
    // failure output; Signed picks which edge table applies.
    struct TField {
        const char* Name;
        std::function<void(TEventLogMessageBatch&, int64_t)> Set;
        std::function<int64_t(const TEventLogMessageBatch&)> Get;
        bool Signed;
    };
    // These lambdas return references into the batch and take auto&, so the same lambda serves
    // both the const getters and the non-const setters.
    const auto schedule = [](auto& ABatch) -> auto& { return ABatch.BatchSettings().MessageListSchedule(); };
    const auto message = [](auto& ABatch) -> auto& { return ABatch.Messages()[0]; };
    const TField fields[] = {
        {"messageinterval", [&](auto& b, int64_t v) { schedule(b).SetMessageIntervalMSec(static_cast<uint32_t>(v)); },
         [&](const auto& b) -> int64_t { return schedule(b).MessageIntervalMSec(); }, false},
        {"repeatinterval", [&](auto& b, int64_t v) { schedule(b).SetRepeatInterval(static_cast<int32_t>(v)); },
         [&](const auto& b) -> int64_t { return schedule(b).RepeatInterval(); }, true},
        {"repeatcount", [&](auto& b, int64_t v) { schedule(b).SetRepeatCount(static_cast<int32_t>(v)); },
         [&](const auto& b) -> int64_t { return schedule(b).RepeatCount(); }, true},
        {"sendpattern", [](auto& b, int64_t v) { b.BatchSettings().SetSendPattern(static_cast<int32_t>(v)); },
         [](const auto& b) -> int64_t { return b.BatchSettings().SendPattern(); }, true},
        {"eventLogMessageType", [&](auto& b, int64_t v) { message(b).SetMessageType(static_cast<uint32_t>(v)); },
         [&](const auto& b) -> int64_t { return message(b).MessageType(); }, false},
        {"category", [&](auto& b, int64_t v) { message(b).SetCategory(static_cast<int32_t>(v)); },
         [&](const auto& b) -> int64_t { return message(b).Category(); }, true},
        {"messageId", [&](auto& b, int64_t v) { message(b).SetMessageID(static_cast<uint32_t>(v)); },
         [&](const auto& b) -> int64_t { return message(b).MessageID(); }, false},
    };
    // Unsigned fields get values past INT32_MAX, which would break if written or read as signed,
    // and signed fields get INT32_MIN and -1. Every edge fits its field, so the static_casts in
    // the setters never truncate.
    const int64_t unsignedEdges[] = {0, 1, INT32_MAX, int64_t{INT32_MAX} + 1, UINT32_MAX - 1, UINT32_MAX};
    const int64_t signedEdges[] = {INT32_MIN, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    for (const TField& field : fields) {
        for (const int64_t value :
             field.Signed ? std::span<const int64_t>(signedEdges) : std::span<const int64_t>(unsignedEdges)) {
            TEventLogMessageBatch batch = MakeBatch({"S"}, 1);
            field.Set(batch, value);
            TEventLogMessageBatch read;
            // A failed read becomes a failure naming the field and the value, and the loop goes on
            // through the remaining edges.
            try {
                read.SetAsJson(batch.AsJson());
                EXPECT_EQ(field.Get(read), value) << field.Name;
                // Besides the value itself, the whole text must come back identical, so the edge
                // value may disturb no other member.
                EXPECT_EQ(read.AsJson(), batch.AsJson()) << field.Name << " " << value;
            } catch (const Exception& e) {
                ADD_FAILURE() << field.Name << " " << value << ": " << e.what();
            }

            // The message's own JSON form and its list file (which keeps no writer keys).
            message(batch).SendTo().clear();
            EXPECT_EQ(TEventLogMessage::GetFromJsonString(message(batch).AsJsonString()), message(batch)) << field.Name;
            std::stringstream file;
            batch.Messages().SaveToStream(file);
            TEventLogMessageList fromFile;
            fromFile.LoadFromStream(file);
            EXPECT_EQ(fromFile, batch.Messages()) << field.Name << " " << value;
        }
    }
}

TEST(EventLogBatchSettings, NewSettingsWriteTheirDefaults) {
    EXPECT_EQ(TEventLogBatchSettings().AsJson(), std::string(R"({"batchname":"","schedule":)") + DefaultScheduleJson +
                                                     R"(,"eventsources":[],"sendpattern":0})");
}

TEST(EventLogBatchSettings, JsonRoundTripAndCopyKeepEveryField) {
    TEventLogBatchSettings settings;
    settings.SetBatchName("Nightly/caf\xC3\xA9");
    settings.MessageListSchedule().SetStartTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    settings.MessageListSchedule().SetMessageIntervalMSec(250);
    settings.EventSources().Add(TEventSource("Application", "Demo"));
    settings.EventSources().Add(TEventSource("System", "Other"));
    settings.SetSendPattern(spAll);

    const std::string text = settings.AsJson();
    EXPECT_NE(text.find(R"("batchname":"Nightly\/caf\u00E9")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("starttime":"2024-MAR-05 14:07:09")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("eventsources":[{"channelName":"Application","eventSourceName":"Demo"},)"),
              std::string::npos)
        << text;

    // Creating settings from the parsed written text must reproduce that text byte for byte.
    EXPECT_EQ(TEventLogBatchSettings::CreateFromJsonObject(ParseJsonText(text)).AsJson(), text);

    TEventLogBatchSettings copy(settings);
    EXPECT_EQ(copy.AsJson(), text);
    EXPECT_EQ(copy.SendPattern(), spAll);
    // Clearing the copy's sources and changing its schedule must leave the original's text intact,
    // which requires the copy to own both.
    copy.EventSources().Clear();
    copy.MessageListSchedule().SetMessageIntervalMSec(1);
    EXPECT_EQ(settings.AsJson(), text);  // the copy is deep
}

TEST(EventLogBatchSettings, FormWithoutEventSourcesLeavesNone) {
    TEventLogBatchSettings settings;
    settings.MessageListSchedule().SetStartTime(EncodeDateTime(2024, 3, 5, 12, 0, 0, 0));
    settings.MessageListSchedule().SetRepeatCount(4);
    settings.EventSources().Add(TEventSource("Application", "A"));
    settings.SetSendPattern(spRandom);

    // A missing "eventsources" empties the sources, while a missing "schedule" or "sendpattern"
    // keeps the old value; the checks below cover each case.
    settings.SetAsJson(R"({"batchname":"B1"})");
    EXPECT_EQ(settings.BatchName(), "B1");
    EXPECT_EQ(settings.EventSources().Count(), 0);
    EXPECT_TRUE(settings.MessageListSchedule().StartTimeSet());  // no "schedule": not read at all
    EXPECT_EQ(settings.MessageListSchedule().RepeatCount(), 4);
    EXPECT_EQ(settings.SendPattern(), spRandom);

    // The array replaces the sources rather than adding to them.
    settings.EventSources().Add(TEventSource("Application", "A"));
    settings.SetAsJson(R"({"eventsources":[{"channelName":"System","eventSourceName":"B"}]})");
    ASSERT_EQ(settings.EventSources().Count(), 1);
    EXPECT_EQ(settings.EventSources()[0].EventSourceName(), "B");
}

TEST(EventLogBatchSettings, ScheduleIsReadIntoTheExistingOneAndClearsItsStartTime) {
    TEventLogBatchSettings settings;
    settings.MessageListSchedule().SetStartTime(EncodeDateTime(2024, 3, 5, 12, 0, 0, 0));
    settings.MessageListSchedule().SetRepeatCount(4);
    settings.MessageListSchedule().IncOccurrenceCount();
    settings.SetAsJson(R"({"schedule":{"messageinterval":10}})");
    EXPECT_FALSE(settings.MessageListSchedule().StartTimeSet());
    EXPECT_EQ(settings.MessageListSchedule().RepeatCount(), 4);
    EXPECT_EQ(settings.MessageListSchedule().MessageIntervalMSec(), 10u);
    EXPECT_EQ(settings.MessageListSchedule().OccurrenceCount(), 1);
}

TEST(EventLogBatchSettings, SendPatternIsItsIntegerTextOrZero) {
    const struct {
        const char* Value;
        int32_t Expected;
    } cases[] = {
        {R"("x")", 0}, {"5", 5}, {R"("7")", 7}, {"2.0", 2}, {"1.5", 0}, {"null", 0}, {"-1", -1}, {"4294967296", 0},
    };
    for (const auto& c : cases) {
        TEventLogBatchSettings settings;
        // Each case starts from 9, so a 0 shows that the fallback replaced the value rather than
        // the old value being kept. Whole numbers are taken, also when quoted or written as 2.0.
        // Non-numeric text, 1.5, null and 4294967296 (past the 32-bit range) all give 0.
        settings.SetSendPattern(9);
        settings.SetAsJson(std::string(R"({"sendpattern":)") + c.Value + "}");
        EXPECT_EQ(settings.SendPattern(), c.Expected) << c.Value;
        // The written object must carry the same fallen-back value, so no raw member survives into
        // the JSON form.
        EXPECT_EQ(settings.ToJsonObject()["sendpattern"], c.Expected) << c.Value;
    }
}

TEST(EventLogBatchSettings, MemberOfTheWrongKindRaisesAfterWhatWasReadBeforeIt) {
    TEventLogBatchSettings settings;
    settings.EventSources().Add(TEventSource("Application", "A"));
    settings.EventSources().Add(TEventSource("Application", "B"));

    // Reading stops at the schedule that is an array. The name read before it is kept, and the
    // sources and send pattern are left as they were: sendpattern stays 0, not 2.
    ExpectMessage([&] { settings.SetAsJson(R"({"batchname":"N","schedule":[],"sendpattern":2})"); },
                  "Invalid class typecast");
    EXPECT_EQ(settings.BatchName(), "N");
    EXPECT_EQ(settings.EventSources().Count(), 2);
    EXPECT_EQ(settings.SendPattern(), 0);

    // Not an array: raised before the sources are cleared.
    ExpectMessage([&] { settings.SetAsJson(R"({"eventsources":{},"sendpattern":2})"); }, "Invalid class typecast");
    EXPECT_EQ(settings.EventSources().Count(), 2);
    EXPECT_EQ(settings.SendPattern(), 0);

    // A bad element: the sources were replaced up to it.
    ExpectMessage([&] { settings.SetAsJson(R"({"eventsources":[{"eventSourceName":"C"},5]})"); },
                  "Invalid class typecast");
    ASSERT_EQ(settings.EventSources().Count(), 1);
    EXPECT_EQ(settings.EventSources()[0].EventSourceName(), "C");

    // A schedule number given as non-numeric text raises a conversion error rather than falling
    // back the way sendpattern does.
    EXPECT_THROW(settings.SetAsJson(R"({"schedule":{"repeatcount":"many"}})"), EConvertError);
}

TEST(EventLogBatchSettings, TextThatIsNoObjectChangesNothing) {
    TEventLogBatchSettings settings;
    settings.SetBatchName("B1");
    settings.EventSources().Add(TEventSource("Application", "A"));
    const std::string before = settings.AsJson();
    // Non-object roots, a truncated object and empty text all raise and must leave the settings
    // text as before, so nothing may be applied before the root is checked.
    for (const char* text : {"[]", "null", "3", "{\"batchname\":", ""}) {
        EXPECT_ANY_THROW(settings.SetAsJson(text)) << text;
        EXPECT_EQ(settings.AsJson(), before) << text;
    }
    EXPECT_THROW(settings.SetAsJson("[]"), EInvalidCast);
}

// ---- Batch-settings list ---------------------------------------------------------------

TEST(EventLogBatchSettingsList, IndexesOutsideTheListRaise) {
    TEventLogBatchSettingsList list;
    TEventLogBatchSettings settings;
    settings.SetBatchName("B1");
    list.Add(settings);
    // Both -1 and Count() are out of range; each of the three accessors raises, and the list keeps
    // its one item.
    for (int32_t index : {-1, 1}) {
        ExpectMessage([&] { (void)list.GetListItem(index); }, "Argument out of range");
        ExpectMessage([&] { list.SetListItem(index, TEventLogBatchSettings()); }, "Argument out of range");
        ExpectMessage([&] { list.Delete(index); }, "Argument out of range");
    }
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].BatchName(), "B1");
}

TEST(EventLogBatchSettingsList, ItemsAreReplacedDeletedAndCopied) {
    TEventLogBatchSettingsList list;
    for (const char* name : {"B1", "B2", "B3"}) {
        TEventLogBatchSettings settings;
        settings.SetBatchName(name);
        list.Add(settings);
    }
    TEventLogBatchSettings replacement;
    replacement.SetBatchName("X");
    // Replacing index 1 and then deleting index 0 leaves X and B3: B1 is gone, and X sits where B2
    // was.
    list.SetListItem(1, replacement);
    list.Delete(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].BatchName(), "X");
    EXPECT_EQ(list[1].BatchName(), "B3");

    // The copy owns its items: renaming one of them and clearing the original touch neither side.
    TEventLogBatchSettingsList copy(list);
    copy[0].SetBatchName("changed");
    EXPECT_EQ(list[0].BatchName(), "X");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(copy.Count(), 2);
}

TEST(EventLogBatchSettingsList, JsonTextAppends) {
    TEventLogBatchSettingsList list;
    EXPECT_EQ(list.AsJsonArray(), "[]");
    // Each SetAsJsonArray call appends its elements, so two calls give three items; a sendpattern
    // of 1 reads back as spRandom.
    list.SetAsJsonArray(R"([{"batchname":"B1","sendpattern":1},{"batchname":"B2"}])");
    list.SetAsJsonArray(R"([{"batchname":"B3"}])");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].SendPattern(), spRandom);
    EXPECT_EQ(list[2].BatchName(), "B3");

    const std::string text = list.AsJsonArray();
    TEventLogBatchSettingsList read;
    read.SetAsJsonArray(text);
    EXPECT_EQ(read.AsJsonArray(), text);
}

TEST(EventLogBatchSettingsList, BadElementRaisesAndKeepsTheItemsBeforeIt) {
    TEventLogBatchSettingsList list;
    // The element [] stops the read: B1, before it, has been appended, and B3, after it, never is.
    ExpectMessage([&] { list.SetAsJsonArray(R"([{"batchname":"B1"},[],{"batchname":"B3"}])"); },
                  "Invalid class typecast");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].BatchName(), "B1");

    // Texts that are not an array, or not complete JSON, raise without adding anything.
    for (const char* text : {"{}", "\"x\"", "[", ""}) {
        EXPECT_ANY_THROW(list.SetAsJsonArray(text)) << text;
        EXPECT_EQ(list.Count(), 1) << text;
    }
}

// ---- Batch -----------------------------------------------------------------------------

TEST(EventLogMessageBatch, JsonFormHoldsSettingsThenMessages) {
    const TEventLogMessageBatch batch = MakeBatch({"A"}, 1);
    const std::string text = batch.AsJson();
    // rfind at position 0 only checks that the text starts with the settings object; the next
    // check pins where the settings end and the messages begin.
    EXPECT_EQ(text.rfind(R"({"settings":{"batchname":"B1","schedule":)", 0), 0u) << text;
    EXPECT_NE(text.find(R"(],"sendpattern":0},"messages":[{"msgClass":"")"), std::string::npos) << text;

    TEventLogMessageBatch read;
    read.SetAsJson(text);
    EXPECT_EQ(read.AsJson(), text);
}

TEST(EventLogMessageBatch, MissingMessagesKeepThemAndPresentOnesReplace) {
    TEventLogMessageBatch batch = MakeBatch({"A"}, 3);
    // Without "messages" the messages stay. The settings are replaced, including their sources,
    // which the absent "eventsources" empties.
    batch.SetAsJson(R"({"settings":{"batchname":"B2","sendpattern":2}})");
    EXPECT_EQ(batch.BatchSettings().BatchName(), "B2");
    EXPECT_EQ(batch.BatchSettings().EventSources().Count(), 0);
    EXPECT_EQ(batch.Messages().Count(), 3);

    // A present "messages" array replaces all three messages, and the absent "settings" keeps the
    // batch name.
    batch.SetAsJson(R"({"messages":[{"logMessage":"only"}]})");
    EXPECT_EQ(Texts(batch.Messages()), std::vector<std::string>{"only"});
    EXPECT_EQ(batch.BatchSettings().BatchName(), "B2");
}

TEST(EventLogMessageBatch, MemberOfTheWrongKindRaises) {
    TEventLogMessageBatch batch = MakeBatch({"A"}, 2);
    // A non-object "settings" raises a cast error. With good settings and bad messages, the
    // settings are already applied when the messages raise.
    EXPECT_THROW(batch.SetAsJson(R"({"settings":5})"), EInvalidCast);
    ExpectMessage([&] { batch.SetAsJson(R"({"settings":{"batchname":"N"},"messages":{}})"); },
                  "Invalid class typecast");
    EXPECT_EQ(batch.BatchSettings().BatchName(), "N");
    EXPECT_EQ(batch.Messages().Count(), 2);
    EXPECT_THROW(batch.SetAsJson("[]"), EInvalidCast);
}

TEST(EventLogMessageBatch, CopyAndNewSettingsAreDeep) {
    TEventLogMessageBatch batch = MakeBatch({"A", "B"}, 2);
    batch.BatchSettings().SetSendPattern(spAll);
    // Changing the copy's settings and messages must leave the original batch's settings and
    // messages as they were.
    TEventLogMessageBatch copy(batch);
    EXPECT_EQ(copy.AsJson(), batch.AsJson());
    EXPECT_EQ(copy.BatchSettings().SendPattern(), spAll);

    TEventLogBatchSettings settings;
    settings.SetBatchName("replaced");
    copy.SetBatchSettings(settings);
    copy.Messages().Clear();
    EXPECT_EQ(copy.BatchSettings().BatchName(), "replaced");
    EXPECT_EQ(batch.BatchSettings().BatchName(), "B1");
    EXPECT_EQ(batch.Messages().Count(), 2);
}

// ---- Dealing ---------------------------------------------------------------------------

TEST(EventLogMessageBatch, SequentialDealingGoesRoundRobin) {
    const TEventLogMessageBatch batch = MakeBatch({"A", "B", "C"}, 5);
    // Round robin sends message i to source (i-1) mod 3, so A gets 1 and 4, B gets 2 and 5, and C
    // gets only 3. A key that is not a source yields nullptr from Find.
    const TDealtBatch dealt = batch.GetPreparedSequentialBatches();
    EXPECT_EQ(Keys(dealt), (std::vector<std::string>{"Application/A", "Application/B", "Application/C"}));
    EXPECT_EQ(Texts(*dealt.Find("Application/A")), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(Texts(*dealt.Find("Application/B")), (std::vector<std::string>{"2", "5"}));
    EXPECT_EQ(Texts(*dealt.Find("Application/C")), (std::vector<std::string>{"3"}));
    EXPECT_EQ(dealt.Find("Application/D"), nullptr);
}

TEST(EventLogMessageBatch, SingleDealingGivesOneListWithEveryMessage) {
    // Single dealing ignores the sources, so neither an empty source list nor a duplicated A is
    // refused. Without random order the one list keeps the batch order.
    for (const auto& sources : {std::vector<std::string>{}, std::vector<std::string>{"A", "B", "A"}}) {
        const TDealtBatch dealt = MakeBatch(sources, 4).GetPreparedSingleBatch();
        EXPECT_EQ(Keys(dealt), std::vector<std::string>{"OnlyOne"});
        EXPECT_EQ(Texts(*dealt.Find("OnlyOne")), (std::vector<std::string>{"1", "2", "3", "4"}));
    }
}

TEST(EventLogMessageBatch, RandomDealingGivesEachMessageToOneSourceInListOrder) {
    // With 300 messages over 3 sources, a source drawing nothing is so unlikely that each list is
    // required to be non-empty. Without random order the pool is taken from its front, so each
    // list stays in ascending numeric order.
    const TDealtBatch dealt = MakeBatch({"A", "B", "C"}, 300).GetPreparedRandomBatches();
    EXPECT_EQ(Keys(dealt), (std::vector<std::string>{"Application/A", "Application/B", "Application/C"}));
    EXPECT_EQ(AllTexts(dealt), Numbers(300));
    for (const auto& [key, list] : dealt) {
        EXPECT_GT(list.Count(), 0) << key;
        const auto texts = Texts(list);
        // The comparison is numeric, because as strings "10" would sort before "2".
        EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) < std::stoi(b);
        })) << key;
    }
}

TEST(EventLogMessageBatch, RandomOrderTakesEveryMessageExactlyOnce) {
    Randomize();
    // Random order must still deal each message exactly once in every dealing kind. The single
    // list differs from the batch order unless the shuffle happens to return the identity order.
    TEventLogMessageBatch batch = MakeBatch({"A", "B", "C"}, 60, true);
    const TDealtBatch single = batch.GetPreparedSingleBatch();
    EXPECT_EQ(AllTexts(single), Numbers(60));
    EXPECT_NE(Texts(*single.Find("OnlyOne")), Texts(batch.Messages()));  // 1 in 60! to fail
    EXPECT_EQ(AllTexts(batch.GetPreparedSequentialBatches()), Numbers(60));
    EXPECT_EQ(AllTexts(batch.GetPreparedRandomBatches()), Numbers(60));
}

// The draws come in the stated order: per message the event source, then the pool
// item (the j-th of the messages not taken yet). Replaying the same seed with a
// plain simulation of that pool must give the same lists.
TEST(EventLogMessageBatch, RandomDrawsComeInTheStatedOrder) {
    for (bool randomOrder : {false, true}) {
        const TEventLogMessageBatch batch = MakeBatch({"A", "B", "C", "D"}, 40, randomOrder);
        // The seed is set before the simulation and again before the dealing, so both consume the
        // same sequence of draws.
        SetRandSeed(2024);
        std::vector<std::vector<std::string>> expected(4);
        std::vector<std::string> pool = Texts(batch.Messages());
        while (!pool.empty()) {
            // One draw per message picks one of the four sources. Only in random order does a
            // second draw pick the j-th message left in the pool; otherwise the front one is
            // taken.
            const auto source = static_cast<std::size_t>(Random(4));
            const auto j = randomOrder ? static_cast<std::size_t>(Random(static_cast<int64_t>(pool.size()))) : 0;
            expected[source].push_back(pool[j]);
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(j));
        }
        SetRandSeed(2024);
        const TDealtBatch dealt = batch.GetPreparedRandomBatches();
        for (int32_t i = 0; i < 4; ++i) {
            // Lists are indexed by their position in the dealt batch, which must follow the source
            // order A, B, C, D to match the simulated vectors.
            const auto& [key, list] = *(dealt.begin() + i);
            EXPECT_EQ(Texts(list), expected[static_cast<std::size_t>(i)]) << key << " random order " << randomOrder;
        }

        // Single dealing draws no source, only the pool index, so this simulation skips the source
        // draw.
        SetRandSeed(7);
        std::vector<std::string> order;
        pool = Texts(batch.Messages());
        while (!pool.empty()) {
            const auto j = randomOrder ? static_cast<std::size_t>(Random(static_cast<int64_t>(pool.size()))) : 0;
            order.push_back(pool[j]);
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(j));
        }
        SetRandSeed(7);
        EXPECT_EQ(Texts(*batch.GetPreparedSingleBatch().Find("OnlyOne")), order) << "random order " << randomOrder;
    }
}

TEST(EventLogMessageBatch, BatchWithoutMessagesGivesAnEmptyListPerSource) {
    const TEventLogMessageBatch batch = MakeBatch({"A", "B"}, 0, true);
    // Even with no messages, each source gets its own empty list. With no sources there is nothing
    // to deal and no error, unlike messages that have no sources.
    for (const TDealtBatch& dealt : {batch.GetPreparedSequentialBatches(), batch.GetPreparedRandomBatches()}) {
        EXPECT_EQ(Keys(dealt), (std::vector<std::string>{"Application/A", "Application/B"}));
        for (const auto& [key, list] : dealt) EXPECT_EQ(list.Count(), 0) << key;
    }
    EXPECT_EQ(batch.GetPreparedSingleBatch().Find("OnlyOne")->Count(), 0);
    // No sources and no messages: nothing to deal, nothing to refuse.
    EXPECT_EQ(MakeBatch({}, 0).GetPreparedSequentialBatches().Count(), 0);
    EXPECT_EQ(MakeBatch({}, 0).GetPreparedRandomBatches().Count(), 0);
}

TEST(EventLogMessageBatch, DealingRefusesMessagesWithoutSourcesAndDuplicateKeys) {
    for (bool randomOrder : {false, true}) {
        const TEventLogMessageBatch noSources = MakeBatch({}, 2, randomOrder);
        // Messages with no source to go to raise "Argument out of range" in both dealing kinds and
        // in either order mode.
        ExpectMessage([&] { (void)noSources.GetPreparedSequentialBatches(); }, "Argument out of range");
        ExpectMessage([&] { (void)noSources.GetPreparedRandomBatches(); }, "Argument out of range");

        const TEventLogMessageBatch twice = MakeBatch({"A", "B", "A"}, 2, randomOrder);
        // A source named twice makes the same key twice and is refused, and the batch itself keeps
        // its messages.
        ExpectMessage([&] { (void)twice.GetPreparedSequentialBatches(); }, "Duplicates not allowed");
        ExpectMessage([&] { (void)twice.GetPreparedRandomBatches(); }, "Duplicates not allowed");
        EXPECT_EQ(twice.Messages().Count(), 2);
    }
    // Keys compare exactly: a different case is another writer.
    TEventLogMessageBatch cased = MakeBatch({"A"}, 1);
    cased.BatchSettings().EventSources().Add(TEventSource("application", "A"));
    // Channel names that differ only in case make distinct keys, so there are two lists and no
    // duplicate error.
    EXPECT_EQ(cased.GetPreparedSequentialBatches().Count(), 2);
}

TEST(EventLogMessageBatch, DealtMessagesAreCopiesOfTheirOwn) {
    const TEventLogMessageBatch batch = MakeBatch({"A", "B"}, 2);
    const std::string before = batch.AsJson();
    {
        // Changing a dealt message and its keys, and then dropping the dealt batch, must leave the
        // batch's JSON unchanged.
        TDealtBatch dealt = batch.GetPreparedSequentialBatches();
        TEventLogMessage& copy = (*dealt.Find("Application/A"))[0];
        EXPECT_EQ(copy.SendTo(), std::vector<std::string>{"System/Other"});
        copy.SetLogMessage("changed");
        copy.SendTo().clear();
    }
    EXPECT_EQ(batch.AsJson(), before);
}
