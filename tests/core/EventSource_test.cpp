/*
 * Tests an event source value, which holds a channel name and an event source name, and a list of
 * such values. A source joins its two names into a writer key and writes or reads them as a JSON
 * object. The list writes a JSON array of those objects, and reading an array appends its elements
 * in order. Input that is not an object, or not an array for the list, raises EInvalidCast.
 * Malformed text raises EJSONParseException.
 */
#include "core/EventSource.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Exceptions.h"
#include "core/JsonText.h"

namespace {

TEST(EventSource, WriterKeyIsChannelSlashSourceUnescaped) {
    EXPECT_EQ(TEventSource("Application", "Demo").WriterKey(), "Application/Demo");
    // The names are joined with one slash and nothing else, so two empty names give just "/".
    EXPECT_EQ(TEventSource().WriterKey(), "/");
    EXPECT_EQ(TEventSource("a/b", "c").WriterKey(), "a/b/c");
    // The free function joins the same way and keeps leading and trailing spaces.
    EXPECT_EQ(WriterKey("System", " Spaced "), "System/ Spaced ");
}

TEST(EventSource, CopiesAreSeparateObjectsWithEqualNames) {
    const TEventSource empty;
    EXPECT_EQ(empty.ChannelName(), "");
    EXPECT_EQ(empty.EventSourceName(), "");
    const TEventSource original("Application", "Demo");
    TEventSource copy(original);
    EXPECT_EQ(copy, original);
    // The copy is a separate object, so renaming it leaves the original's channel as it was.
    copy.SetChannelName("System");
    EXPECT_EQ(original.ChannelName(), "Application");
}

TEST(EventSource, JsonTextHasExactlyTheTwoNamesAndKeepsThemUnchanged) {
    EXPECT_EQ(TEventSource("Application", "Demo").AsJson(),
              R"({"channelName":"Application","eventSourceName":"Demo"})");
    EXPECT_EQ(TEventSource().AsJson(), R"({"channelName":"","eventSourceName":""})");

    const TEventSource awkward(
        "  S\xC3\xA9"
        "curit\xC3\xA9 Log ",
        "my/Source\tMIXED case");
    EXPECT_EQ(awkward.AsJson(),
              R"({"channelName":"  S\u00E9curit\u00E9 Log ","eventSourceName":"my\/Source\tMIXED case"})");
    EXPECT_EQ(TEventSource::GetFromJsonString(awkward.AsJson()), awkward);
}

TEST(EventSource, ReadingKeepsMissingNamesAndIgnoresOtherMembers) {
    TEventSource source("Application", "Demo");
    source.SetAsJson("{}");
    EXPECT_EQ(source, TEventSource("Application", "Demo"));
    // Members are matched by exact case, so "channelname" is ignored, and the number 12.0 becomes
    // the name "12".
    source.SetAsJson(R"({"eventSourceName":12.0,"other":"x","channelname":"wrong case"})");
    EXPECT_EQ(source, TEventSource("Application", "12"));
    // Missing members on a new source leave both names empty.
    EXPECT_EQ(TEventSource::GetFromJsonString("{}"), TEventSource());
}

TEST(EventSource, TextThatIsNoJsonObjectChangesNothing) {
    TEventSource source("Application", "Demo");
    EXPECT_THROW(source.SetAsJson("[]"), EInvalidCast);
    EXPECT_THROW(source.SetAsJson(R"({"channelName":)"), EJSONParseException);
    // Neither failed read changed the names.
    EXPECT_EQ(source, TEventSource("Application", "Demo"));
}

TEventSourceList TwoSources() {
    TEventSourceList list;
    list.Add(TEventSource("Application", "One"));
    list.Add(TEventSource("System", "Two"));
    return list;
}

TEST(EventSourceList, IndexesOutsideTheListAreOutOfRange) {
    TEventSourceList list = TwoSources();
    for (const int index : {-1, 2}) {
        // Both -1 and Count(), here 2, are out of range for reading, replacing and deleting.
        EXPECT_THROW(list[index], EArgumentOutOfRangeException) << index;
        EXPECT_THROW(list.SetListItem(index, TEventSource()), EArgumentOutOfRangeException) << index;
        EXPECT_THROW(list.Delete(index), EArgumentOutOfRangeException) << index;
    }
    EXPECT_EQ(list, TwoSources());
}

TEST(EventSourceList, ReplaceDeleteClearAndDeepCopies) {
    TEventSourceList list = TwoSources();
    const TEventSourceList copy(list);
    list.SetListItem(1, TEventSource("Security", "Three"));
    EXPECT_EQ(list[1], TEventSource("Security", "Three"));
    EXPECT_EQ(copy[1], TEventSource("System", "Two"));
    list.Delete(0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].EventSourceName(), "Three");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Assignment copies the items too, so renaming list[0] does not reach copy.
    list = copy;
    list[0].SetEventSourceName("Renamed");
    EXPECT_EQ(copy[0].EventSourceName(), "One");
}

TEST(EventSourceList, JsonArrayRoundTrips) {
    EXPECT_EQ(TEventSourceList().AsJson(), "[]");
    const std::string text = TwoSources().AsJson();
    EXPECT_EQ(text, R"([{"channelName":"Application","eventSourceName":"One"},)"
                    R"({"channelName":"System","eventSourceName":"Two"}])");
    EXPECT_EQ(TEventSourceList::GetFromJsonString(text), TwoSources());
}

TEST(EventSourceList, ReadingAnArrayAppends) {
    TEventSourceList list = TwoSources();
    // Reading appends rather than replaces: 2 items plus 1 gives 3.
    list.SetAsJson(R"([{"channelName":"Security","eventSourceName":"Three"}])");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2], TEventSource("Security", "Three"));

    // An empty object in the array becomes a source with empty names.
    list.FromJsonArray(ParseJsonText("[{}]"));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], TEventSource());
}

TEST(EventSourceList, ElementsThatAreNoObjectsStopTheReadingAndKeepWhatWasAppended) {
    TEventSourceList list = TwoSources();
    // The first object is appended before the string element throws, so the third is never read
    // and the count is 3.
    EXPECT_THROW(list.SetAsJson(R"([{"channelName":"Kept"},"Application/Demo",{"channelName":"Never"}])"),
                 EInvalidCast);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2].ChannelName(), "Kept");

    // A top-level object is refused for a list, and malformed text fails before anything is
    // appended.
    EXPECT_THROW(list.SetAsJson(R"({"channelName":"x"})"), EInvalidCast);
    EXPECT_THROW(list.SetAsJson("[{]"), EJSONParseException);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_THROW(TEventSourceList::GetFromJsonString("null"), EInvalidCast);
}

}  // namespace
