/*
 * Tests the event-log message and its list: defaults and deep copies, the compact ASCII JSON form,
 * how each numeric member is read from its JSON text, and the names derived from type, category
 * and ID. It also covers the list's JSON array form and its XML file form. SampleMessage and
 * SampleList supply text that needs escaping, negative numbers, numbers above INT32_MAX and
 * duplicate keys. A list has two JSON readers, one streaming from the text and one over a parsed
 * document, and one test drives both through the same inputs and requires identical results. The
 * file tests use a temporary-folder fixture and check that failed loads and saves leave the list
 * and the old file unchanged.
 */
#include "core/EventLogMessage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/Exceptions.h"
#include "core/JsonText.h"
#include "core/MessageSetReader.h"
#include "core/XmlFile.h"
#include "platform/PlatformTestSupport.h"
#include "support/TempFolder.h"

namespace {

TEventLogMessage SampleMessage() {
    TEventLogMessage message;
    // The class text holds quotes and non-ASCII text, and the log text holds a newline, a tab and
    // the XML-special characters, so both the JSON and the XML writers must escape them.
    message.SetMsgClass("Login \"x\" caf\xC3\xA9");
    message.SetMessageType(16);
    message.SetCategory(-1);
    // An ID above INT32_MAX and a category of -1 expose any mix-up between signed and unsigned in
    // the readers and writers.
    message.SetMessageID(3221225487u);
    message.SetLogMessage("line one\nline <two> & 'three'\t\xF0\x9F\x98\x80");
    // The repeated key is kept, not merged, so copies and reads must preserve duplicates.
    message.SendTo() = {"Application/Demo", "System/Other", "Application/Demo"};
    return message;
}

TEST(EventLogMessage, NewMessagesHaveTheDefaultsAndCopiesAreDeep) {
    const TEventLogMessage fresh;
    EXPECT_EQ(fresh.MsgClass(), "");
    // The defaults are type 4, category 0 and ID 4096; several reading tests below expect fields
    // to fall back to exactly these values.
    EXPECT_EQ(fresh.MessageType(), 4u);
    EXPECT_EQ(fresh.Category(), 0);
    EXPECT_EQ(fresh.MessageID(), 4096u);
    EXPECT_EQ(fresh.LogMessage(), "");
    EXPECT_TRUE(fresh.SendTo().empty());

    const TEventLogMessage original = SampleMessage();
    TEventLogMessage copy(original);
    EXPECT_EQ(copy, original);
    // Growing and changing the copy's keys must not reach the original, so each message owns its
    // key vector.
    copy.SendTo().push_back("Extra/Key");
    copy.SendTo()[0] = "Changed/Key";
    EXPECT_EQ(original.SendTo(), (std::vector<std::string>{"Application/Demo", "System/Other", "Application/Demo"}));
}

TEST(EventLogMessage, JsonTextIsCompactAsciiInMemberOrder) {
    EXPECT_EQ(TEventLogMessage().AsJsonString(),
              R"({"msgClass":"","eventLogMessageType":4,"category":0,"messageId":4096,"logMessage":"","sendTo":[]})");
    EXPECT_EQ(SampleMessage().AsJsonString(),
              R"({"msgClass":"Login \"x\" caf\u00E9","eventLogMessageType":16,"category":-1,)"
              R"("messageId":3221225487,"logMessage":"line one\nline <two> & 'three'\t\uD83D\uDE00",)"
              R"("sendTo":["Application\/Demo","System\/Other","Application\/Demo"]})");
}

TEST(EventLogMessage, JsonTextRoundTripsEveryField) {
    const TEventLogMessage original = SampleMessage();
    EXPECT_EQ(TEventLogMessage::GetFromJsonString(original.AsJsonString()), original);
    EXPECT_EQ(TEventLogMessage::GetFromJsonObject(original.ToJsonObject()), original);
}

TEST(EventLogMessage, NumbersAreReadThroughTheirText) {
    struct TCase {
        const char* Member;
        const char* Json;
        uint32_t Expected;  // the field's 32-bit pattern
    };
    // Each message starts at 99 in all three fields, so a result of 4, 0 or 4096 shows that the
    // member was read and fell back to its default rather than being skipped. Numbers are taken
    // through their text: 2.0 and 2E0 count as 2, and quoted digits and $-prefixed hex are read,
    // while true and non-numeric text fall back.
    const TCase cases[] = {
        {"eventLogMessageType", "2", 2},
        {"eventLogMessageType", "2.0", 2},
        {"eventLogMessageType", "2E0", 2},
        {"eventLogMessageType", "4.5", 4},
        {"eventLogMessageType", R"("abc")", 4},
        {"eventLogMessageType", R"("16")", 16},
        {"eventLogMessageType", R"("$10")", 16},
        {"eventLogMessageType", "true", 4},
        {"eventLogMessageType", "-1", 0xFFFFFFFF},          // as peers send it: kept as its 32-bit pattern
        {"eventLogMessageType", "4294967295", 0xFFFFFFFF},  // as it is written
        {"eventLogMessageType", "-2147483649", 4},          // neither
        {"eventLogMessageType", "4294967296", 4},
        {"category", "-1", 0xFFFFFFFF},
        {"category", "55", 55},
        {"category", "2147483648", 0},
        {"category", "null", 0},
        {"messageId", "4294967295", 4294967295u},
        {"messageId", "3221225487", 3221225487u},
        {"messageId", "3.221225487E9", 3221225487u},
        {"messageId", "-1", 4096},
        {"messageId", "4294967296", 4096},
        {"messageId", R"("x")", 4096},
    };
    // The value -2147483649 fits neither a signed nor an unsigned 32-bit field, so it falls back.
    // The signed category takes -1 but not 2147483648, and the unsigned ID takes 4294967295 but
    // not -1.
    for (const auto& c : cases) {
        TEventLogMessage message;
        message.SetMessageType(99);
        message.SetCategory(99);
        message.SetMessageID(99);
        message.SetAsJsonString(std::string("{\"") + c.Member + "\":" + c.Json + "}");
        const std::string member = c.Member;
        // The category is cast to its 32-bit pattern so that all three fields compare against one
        // uint32_t column, where -1 is 0xFFFFFFFF.
        const uint32_t read = member == "eventLogMessageType" ? message.MessageType()
                              : member == "category"          ? static_cast<uint32_t>(message.Category())
                                                              : message.MessageID();
        EXPECT_EQ(read, c.Expected) << c.Member << ": " << c.Json;
    }
}

TEST(EventLogMessage, MissingMembersKeepTheirFieldsAndSendToReplacesTheKeys) {
    const TEventLogMessage original = SampleMessage();

    TEventLogMessage message = original;
    // An empty object changes nothing, because only members present in the text are applied.
    message.SetAsJsonString("{}");
    EXPECT_EQ(message, original);

    message.SetAsJsonString(R"({"msgClass":"renamed"})");
    EXPECT_EQ(message.MsgClass(), "renamed");
    EXPECT_EQ(message.SendTo(), original.SendTo());

    // Scalar keys become their text: 7 becomes "7", 2.0 becomes "2" and true becomes "true", and
    // the escaped slash is unescaped.
    message.SetAsJsonString(R"({"sendTo":["A\/B",7,2.0,true]})");
    EXPECT_EQ(message.SendTo(), (std::vector<std::string>{"A/B", "7", "2", "true"}));

    // An empty array empties the keys and leaves the other fields untouched.
    message.SetAsJsonString(R"({"sendTo":[]})");
    EXPECT_TRUE(message.SendTo().empty());
    EXPECT_EQ(message.LogMessage(), original.LogMessage());
}

TEST(EventLogMessage, SendToThatIsNoArrayFailsAfterTheOtherMembers) {
    TEventLogMessage message = SampleMessage();
    try {
        // The members before sendTo are applied, and the keys are emptied before the array check
        // raises, so the message ends with the new class and category and no keys.
        message.SetAsJsonString(R"({"msgClass":"new","category":7,"sendTo":"Application/Demo"})");
        ADD_FAILURE();
    } catch (const EInvalidCast& e) {
        EXPECT_STREQ(e.what(), "Invalid class typecast");
    }
    EXPECT_EQ(message.MsgClass(), "new");
    EXPECT_EQ(message.Category(), 7);
    EXPECT_TRUE(message.SendTo().empty());
}

TEST(EventLogMessage, TextThatIsNoJsonObjectChangesNothing) {
    const TEventLogMessage original = SampleMessage();
    TEventLogMessage message = original;
    // A parse error and a non-object root both leave the message exactly as it was.
    EXPECT_THROW(message.SetAsJsonString(R"({"msgClass":"half")"), EJSONParseException);
    EXPECT_THROW(message.SetAsJsonString(R"([{"msgClass":"in an array"}])"), EInvalidCast);
    EXPECT_THROW(message.SetAsJsonString("\"text\""), EInvalidCast);
    EXPECT_EQ(message, original);
    EXPECT_THROW(TEventLogMessage::GetFromJsonString("4"), EInvalidCast);
}

TEST(EventLogMessage, NamesOfTypeCategoryFacilityAndSeverity) {
    // Only the values 0, 1, 2, 4, 8 and 16 have type names; 3 and 32 give an empty name.
    const std::pair<uint32_t, const char*> types[] = {
        {0, "Success"},       {1, "Error"},          {2, "Warning"}, {4, "Information"},
        {8, "Audit Success"}, {16, "Audit Failure"}, {3, ""},        {32, ""}};
    for (const auto& [type, name] : types) EXPECT_EQ(TEventLogMessage::MessageTypeToString(type), name) << type;

    TEventLogMessage message;
    // For the default message, category 0 is "General" and ID 4096 gives facility System and
    // severity Success.
    EXPECT_EQ(message.CategoryString(), "General");
    EXPECT_EQ(message.Facility(), "System");
    EXPECT_EQ(message.Severity(), "Success");
    message.SetCategory(43);
    // ID 0xC003100F names facility IO with severity Error; category 56 has no name and raises.
    message.SetMessageID(0xC003100F);
    EXPECT_EQ(message.CategoryString(), "SecHostVulnerablility");
    EXPECT_EQ(message.Facility(), "IO");
    EXPECT_EQ(message.Severity(), "Error");
    message.SetCategory(56);
    EXPECT_THROW(message.CategoryString(), Exception);
}

// ---- lists

TEventLogMessageList SampleList() {
    // The second message uses different values in every field and an empty log text, so a mismatch
    // in any field or in item order shows.
    TEventLogMessageList list;
    list.Add(SampleMessage());
    TEventLogMessage second;
    second.SetMsgClass("second");
    second.SetMessageType(2);
    second.SetCategory(55);
    second.SetMessageID(0x8002100A);
    second.SetLogMessage("");
    list.Add(second);
    return list;
}

TEST(EventLogMessageList, IndexesOutsideTheListAreOutOfRangeAndChangeNothing) {
    TEventLogMessageList list = SampleList();
    const TEventLogMessageList before = list;
    // Both -1 and Count() are out of range for reading, replacing and deleting, and none of these
    // may change the list.
    for (const int index : {-1, 2}) {
        EXPECT_THROW(list[index], EArgumentOutOfRangeException) << index;
        EXPECT_THROW(list.SetListItem(index, TEventLogMessage()), EArgumentOutOfRangeException) << index;
        EXPECT_THROW(list.Delete(index), EArgumentOutOfRangeException) << index;
    }
    EXPECT_EQ(list, before);
    try {
        list.Delete(2);
    } catch (const EArgumentOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Argument out of range");
    }
}

TEST(EventLogMessageList, ReplaceDeleteClearAndDeepCopies) {
    TEventLogMessageList list = SampleList();
    TEventLogMessageList copy(list);
    TEventLogMessage replacement;
    replacement.SetMsgClass("replacement");
    list.SetListItem(0, replacement);
    EXPECT_EQ(list[0].MsgClass(), "replacement");
    // The copy must hold its own messages: replacing item 0 in the list leaves the copy's item 0
    // equal to a fresh sample.
    EXPECT_EQ(copy[0], SampleMessage()) << "the copy has messages of its own";

    copy[0].SendTo().push_back("Only/InTheCopy");
    EXPECT_EQ(SampleList()[0].SendTo().size(), 3u);

    list.Delete(0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].MsgClass(), "second");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);

    // Assignment copies deeply too, so renaming an item in the list leaves the copy's item alone.
    list = copy;
    EXPECT_EQ(list, copy);
    list[1].SetMsgClass("changed");
    EXPECT_EQ(copy[1].MsgClass(), "second");
}

TEST(EventLogMessageList, MessagesHandedOutStayValidWhileTheListGrows) {
    TEventLogMessageList list;
    list.Add(SampleMessage());
    // The reference taken before 1000 more adds must still refer to item 0, so the list must not
    // move its messages when it grows.
    TEventLogMessage& first = list[0];
    for (int i = 0; i < 1000; ++i) list.Add(TEventLogMessage());
    first.SetMsgClass("still here");
    EXPECT_EQ(list[0].MsgClass(), "still here");
}

TEST(EventLogMessageList, JsonArrayTextRoundTrips) {
    EXPECT_EQ(TEventLogMessageList().AsJsonArrayString(), "[]");
    const TEventLogMessageList list = SampleList();
    const std::string text = list.AsJsonArrayString();
    // The array text equals writing the array document, and also equals the messages' own texts
    // joined by commas with no blanks.
    EXPECT_EQ(text, WriteJsonText(list.ToJsonArray()));
    EXPECT_EQ(text, "[" + list[0].AsJsonString() + "," + list[1].AsJsonString() + "]");

    TEventLogMessageList read;
    read.SetAsJsonArrayString(text);
    EXPECT_EQ(read, list);
}

TEST(EventLogMessageList, ReadingAnArrayReplacesTheMessages) {
    TEventLogMessageList list = SampleList();
    // Reading an array replaces the messages rather than appending to them, unlike the settings
    // list; each {} becomes a default message.
    list.SetAsJsonArrayString("[]");
    EXPECT_EQ(list.Count(), 0);

    list = SampleList();
    list.SetAsJsonArrayString("[{},{}]");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], TEventLogMessage());
    EXPECT_EQ(list[1], TEventLogMessage());
}

TEST(EventLogMessageList, ElementsThatAreNoObjectsStopTheReadingAndKeepWhatWasRead) {
    TEventLogMessageList list = SampleList();
    // Reading stops at the first element that is not an object. The message before it is kept, the
    // old items are already gone, and later elements are never read.
    EXPECT_THROW(list.SetAsJsonArrayString(R"([{"msgClass":"kept"},3,{"msgClass":"never"}])"), EInvalidCast);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].MsgClass(), "kept");

    // A message whose "sendTo" fails is not added either.
    EXPECT_THROW(list.SetAsJsonArrayString(R"([{"msgClass":"a"},{"sendTo":{}}])"), EInvalidCast);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].MsgClass(), "a");
}

// The text setter reads straight from the text; reading the parsed document must give the
// same list, the same partial state and the same kind of error, whatever the text holds.
TEST(EventLogMessageList, TextSetterReadsAsTheDocumentReaderDoes) {
    // The cases cover duplicate and nested members, every string escape, invalid UTF-8, valid and
    // invalid number forms, literals, blanks and broken structure. They also cover trailing text,
    // a byte-order mark, an embedded NUL, non-array roots and errors that come after a partial
    // read.
    const char* const cases[] = {
        R"([{"msgClass":"a","msgClass":"b","category":1,"category":"x"}])",
        R"([{"sendTo":"Application/Demo","sendTo":["A\/B"]}])",
        R"([{"sendTo":["A\/B"],"logMessage":"t","sendTo":"A"}])",
        R"([{"msgClass":{"msgClass":"deep"},"logMessage":["a"],"category":[1],"messageId":{}}])",
        R"([{"sendTo":[["a"],{"b":"c"},null,1.0,-0.0,false,"k",1e20]}])",
        R"([{"eventLogMessageType":"16","messageId":3.221225487E9,"category":-2147483648}])",
        R"([{"x":{"msgClass":"deep","sendTo":"bad"},"y":[{"sendTo":1}]},{"msgClass":"second"}])",
        R"([{"msgCl\u0061ss":"escaped key","logMessage":"caf\u00E9 \uD83D\uDE00"}])",
        // Strings: raw UTF-8 (a Windows-1252 body arrives converted), every escape, and what
        // JSON forbids in them.
        "[{\"logMessage\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 long enough for whole words\"}]",
        R"([{"logMessage":"\"\\\/\b\f\n\r\t\u0000\u00e9\uDBFF\uDFFF end","msgClass":"a\/b"}])",
        R"([{"logMessage":"\uD83D"}])",
        R"([{"logMessage":"\uDE00\uD83D"}])",
        R"([{"logMessage":"\uD83D\u0041"}])",
        R"([{"logMessage":"\u12G4"}])",
        R"([{"logMessage":"\x"}])",
        "[{\"logMessage\":\"tab\there\"}]",
        "[{\"logMessage\":\"\xC3\"}]",
        "[{\"logMessage\":\"\xE0\x80\xAF overlong\"}]",
        "[{\"logMessage\":\"\xED\xA0\x80 surrogate\"}]",
        "[{\"logMessage\":\"\xF4\x90\x80\x80 beyond\"}]",
        "[{\"logMessage\":\"\xE9 Windows-1252 unconverted\"}]",
        R"([{"logMessage":"unterminated)",
        // Numbers: the text of every kind, and what is no number.
        R"([{"category":-0,"messageId":18446744073709551615,"eventLogMessageType":18446744073709551616}])",
        R"([{"category":-9223372036854775809,"messageId":4.0,"eventLogMessageType":4E0,"msgClass":1e400}])",
        R"([{"msgClass":-1.5e-400,"logMessage":0.1,"sendTo":[4294967295,-2147483648,2.5E+3,1E-2]}])",
        R"([{"category":01}])",
        R"([{"category":1.}])",
        R"([{"category":-}])",
        R"([{"category":1e}])",
        R"([{"category":+1}])",
        // Literals, blanks and structure.
        R"([{"msgClass":true,"logMessage":false,"category":null,"sendTo":[true,false,null]}])",
        " \t\r\n[ \n{ \"msgClass\" : \"a\" , \"sendTo\" : [ \"k\" , \"l\" ] } ,\t{ } ] \r\n",
        R"([{"msgClass":tru}])",
        R"([{"msgClass":nul}])",
        R"([{"msgClass":"a",}])",
        R"([{"msgClass":"a"},])",
        R"([{"msgClass" "a"}])",
        R"([{"msgClass":"a"}{}])",
        R"([{"sendTo":["a",]}])",
        R"([{"x":{"a":[1,{"b":[[],{}]}],"c":{}},"y":[[[[]]]],"msgClass":"after"}])",
        R"([{"x":{"a":[1,{"b":[[],{}]]}]}}])",
        R"([{"x":{"a" 1}}])",
        R"([1,{"msgClass":"never"},"bad)",
        "[{}]\n]",
        "\xEF\xBB\xBF[{\"msgClass\":\"after a byte-order mark\"}]",
        "\xEF\xBB[{}]",
        "[{\"msgClass\":\"a\"}\x00]",
        R"({"a":[1,2,{"b":null}]})",
        "  3  ",
        "[",
        R"([{"msgClass":"kept"},3,{"msgClass":"never"}])",
        R"([{"msgClass":"kept"},[{"msgClass":"never"}],{}])",
        R"([{"msgClass":"kept"},{"msgClass":"dropped","sendTo":{}},{"msgClass":"never"}])",
        R"([{"msgClass":"kept"},3,{])",  // the syntax error wins: nothing changes
        R"([{"msgClass":"a"},{"sendTo":null}] x)",
        R"({"msgClass":"no array"})",
        R"("text")",
        "null",
        "[]",
        "[{},{}]",
        "[{}",
        "",
    };
    for (const char* text : cases) {
        // Each reader starts from SampleList, so a partial read shows in the resulting list. The
        // error is recorded as its kind plus its text, so both must match, and any other exception
        // escapes and fails the test.
        const auto outcome = [](auto ARead) {
            TEventLogMessageList list = SampleList();
            std::string error = "none";
            try {
                ARead(list);
            } catch (const EInvalidCast& e) {
                error = std::string("EInvalidCast ") + e.what();
            } catch (const EJSONParseException& e) {
                error = std::string("EJSONParseException ") + e.what();
            }
            return std::make_pair(error, list);
        };
        const auto streamed = outcome([&](TEventLogMessageList& AList) { AList.SetAsJsonArrayString(text); });
        const auto fromDocument =
            outcome([&](TEventLogMessageList& AList) { AList.FromJsonArray(ParseJsonText(text)); });
        EXPECT_EQ(streamed.first, fromDocument.first) << text;
        // On a mismatch, both lists are printed as JSON to show where the readers differ.
        EXPECT_TRUE(streamed.second == fromDocument.second) << text << "\n"
                                                            << streamed.second.AsJsonArrayString() << "\n"
                                                            << fromDocument.second.AsJsonArrayString();
    }
}

TEST(EventLogMessageList, TextThatIsNoJsonArrayChangesNothing) {
    TEventLogMessageList list = SampleList();
    // A non-array root raises a cast error and broken or empty text raises a parse error. The
    // document reader refuses an object root the same way, and none of these touches the list.
    EXPECT_THROW(list.SetAsJsonArrayString("{}"), EInvalidCast);
    EXPECT_THROW(list.SetAsJsonArrayString("[{}"), EJSONParseException);
    EXPECT_THROW(list.SetAsJsonArrayString(""), EJSONParseException);
    EXPECT_THROW(list.FromJsonArray(nlohmann::ordered_json::object()), EInvalidCast);
    EXPECT_EQ(list, SampleList());
}

// Arrays and objects nest as deep in a message set as in any JSON text the model reads, and
// not deeper, whichever reader reads it.
TEST(EventLogMessageList, NestingInASetIsReadToTheLimitAndRefusedBeyond) {
    // Builds one message whose "x" member is nested ADepth arrays deep, followed by a key, all
    // inside the outer array.
    const auto set = [](std::size_t ADepth) {
        return R"([{"x":)" + std::string(ADepth, '[') + std::string(ADepth, ']') + R"(,"sendTo":["k"]}])";
    };
    const std::function<void(TEventLogMessageList&, const std::string&)> readers[] = {
        [](TEventLogMessageList& AList, const std::string& AText) { AList.SetAsJsonArrayString(AText); },
        [](TEventLogMessageList& AList, const std::string& AText) {
            // The second reader is the bounded read with default-constructed bounds, so the
            // nesting limit must hold there too.
            AList.SetAsJsonArrayString(AText, TMessageSetBounds{});
        }};
    for (const auto& read : readers) {
        TEventLogMessageList list;
        read(list, set(kMaxJsonDepth - 2));  // the array, the message, then 62 levels
        EXPECT_EQ(list.Count(), 1);
        try {
            // One level more, 65 in all, must raise a parse error and keep the one message read
            // before.
            read(list, set(kMaxJsonDepth - 1));
            ADD_FAILURE() << "no error";
        } catch (const EJSONParseException& e) {
            EXPECT_STREQ(e.what(), "Invalid JSON text at position 69: arrays and objects nested deeper than 64 levels");
        }
        EXPECT_EQ(list.Count(), 1);
    }
}

// Read for the writers, a set makes only messages that go somewhere, refuses one that names
// more keys than the bounds allow, and tells the charge what its messages cost, once for each
// key; what is refused changes nothing.
TEST(EventLogMessageList, BoundedReadingMakesOnlyWhatWritersTake) {
    std::vector<uint64_t> told;
    // The bounds allow at most three keys per message and record each charge in told; total() sums
    // the charges and clears them between reads.
    TMessageSetBounds bounds{true, 3, [&](uint64_t ABytes) { told.push_back(ABytes); }};
    const auto total = [&] {
        uint64_t sum = 0;
        for (uint64_t bytes : told) sum += bytes;
        told.clear();
        return sum;
    };
    TEventLogMessageList list;
    // Of the four messages only the one with a key is made; {}, an empty sendTo and an unrelated
    // member each yield none.
    list.SetAsJsonArrayString(R"([{},{"msgClass":"a","sendTo":["k"]},{"sendTo":[]},{"x":1}])", bounds);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].MsgClass(), "a");
    const uint64_t oneKey = total();
    // The charge for a one-key message exceeds the size of the message object itself.
    EXPECT_GT(oneKey, sizeof(TEventLogMessage));

    list.SetAsJsonArrayString(R"([{"msgClass":"a","sendTo":["k","l","m"]}])", bounds);
    // A message with three keys is charged once for each key, so the total is at least three times
    // the one-key cost.
    EXPECT_GE(total(), 3 * oneKey);

    const TEventLogMessageList before = list;
    try {
        // The second message has four keys, one over the bound, so the whole set is refused even
        // though the first message was fine.
        list.SetAsJsonArrayString(R"([{"sendTo":["k"]},{"sendTo":["k","l","m","n"]}])", bounds);
        ADD_FAILURE() << "no error";
    } catch (const EJSONParseException&) {
        ADD_FAILURE() << "a parse error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "A message names more than 3 keys in \"sendTo\"; nothing of the message set was read");
    }
    using namespace std::string_literals;
    // Text after a NUL and a leading byte-order mark are parse errors for the bounded reader, and
    // the unbounded reader also refuses the NUL; none of these refusals changes the list.
    EXPECT_THROW(list.SetAsJsonArrayString("[{\"sendTo\":[\"k\"]}]\0 not JSON"s, bounds), EJSONParseException);
    EXPECT_THROW(list.SetAsJsonArrayString("\xEF\xBB\xBF[{\"sendTo\":[\"k\"]}]", bounds), EJSONParseException);
    EXPECT_THROW(list.SetAsJsonArrayString("[{\"sendTo\":[\"k\"]}]\0 not JSON"s), EJSONParseException);
    EXPECT_EQ(list, before);

    // 200,000 messages without keys: checked, none made, nothing charged.
    std::string empties = "[";
    // Each message without keys is checked and dropped, so 200,000 of them make an empty list and
    // no charge.
    for (int i = 0; i < 200000; ++i) empties += i ? ",{}" : "{}";
    list.SetAsJsonArrayString(empties + "]", bounds);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(total(), 0u);
}

class EventLogMessageListFile : public ::testing::Test {
protected:
    std::string PathOf(const std::string& AName) const { return (FFolder / AName).string(); }

    static std::string ReadAll(const std::string& APath) {
        std::ifstream file(APath, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    static void WriteAll(const std::string& APath, const std::string& AText) {
        std::ofstream(APath, std::ios::binary) << AText;
    }

    // FScratch is declared before FFolder, so the folder is constructed before FFolder takes its
    // path; member order matters here.
    testsupport::TTempFolder FScratch{"plinthar-messages"};
    const std::filesystem::path FFolder = FScratch.Path();
};

TEST_F(EventLogMessageListFile, SavedFileHoldsOneElementPerMessageWithFiveAttributes) {
    TEventLogMessageList list;
    TEventLogMessage message;
    message.SetMsgClass("A&B");
    message.SetCategory(-1);
    message.SetMessageID(3221225487u);
    message.SendTo().push_back("Not/Stored");
    list.Add(message);
    list.Add(TEventLogMessage());
    list.SaveToFile(PathOf("list.xml"));
    // The document has a fixed declaration, root and indentation. Attribute values are escaped (&
    // as &amp;), the ID is written unsigned, and the keys are not stored.
    EXPECT_EQ(
        ReadAll(PathOf("list.xml")),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<EventLogMessages>\n"
        "  <EventLogMessage MsgClass=\"A&amp;B\" MessageType=\"4\" Category=\"-1\" MessageID=\"3221225487\" "
        "LogMessage=\"\" />\n"
        "  <EventLogMessage MsgClass=\"\" MessageType=\"4\" Category=\"0\" MessageID=\"4096\" LogMessage=\"\" />\n"
        "</EventLogMessages>\n");
}

TEST_F(EventLogMessageListFile, FileRoundTripKeepsTheFiveFieldsButNoKeys) {
    const TEventLogMessageList saved = SampleList();
    saved.SaveToFile(PathOf("list.xml"));
    TEventLogMessageList loaded;
    loaded.Add(TEventLogMessage());  // replaced by the file's messages
    loaded.LoadFromFile(PathOf("list.xml"));

    ASSERT_EQ(loaded.Count(), saved.Count());
    for (int i = 0; i < saved.Count(); ++i) {
        // Each loaded message must equal the saved one with its keys cleared, since the file holds
        // no keys.
        TEventLogMessage expected = saved[i];
        expected.SendTo().clear();
        EXPECT_EQ(loaded[i], expected) << i;
    }
}

TEST_F(EventLogMessageListFile, ReaderTakesEveryChildElementAndDefaultsWhatIsMissingOrBad) {
    // Any root name and any child element name is read as a message, while comments, text and
    // elements nested inside a message are skipped; each missing or unreadable attribute takes its
    // default.
    WriteAll(PathOf("odd.xml"),
             "<AnyRoot>\n"
             "  <!-- a comment is no message -->\n"
             "  <Whatever MsgClass=\"c\" LogMessage=\"t\"/>\n"
             "  text between elements\n"
             "  <EventLogMessage MessageType=\"abc\" Category=\"0x10\" MessageID=\"-1\"/>\n"
             "  <EventLogMessage MessageType=\"-1\" Category=\"2147483648\" MessageID=\"4294967295\">\n"
             "    <Nested MsgClass=\"ignored\"/>\n"
             "  </EventLogMessage>\n"
             "</AnyRoot>\n");
    TEventLogMessageList list;
    list.LoadFromFile(PathOf("odd.xml"));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].MsgClass(), "c");
    EXPECT_EQ(list[0].LogMessage(), "t");
    EXPECT_EQ(list[0].MessageType(), 4u);
    // Traced: type abc gives 4, category 0x10 gives 16 and ID -1 gives 4096; type -1 gives
    // 0xFFFFFFFF, category 2147483648 gives 0 and ID 4294967295 is kept.
    EXPECT_EQ(list[1].MessageType(), 4u);
    EXPECT_EQ(list[1].Category(), 16);
    EXPECT_EQ(list[1].MessageID(), 4096u);
    EXPECT_EQ(list[2].MessageType(), 0xFFFFFFFFu);
    EXPECT_EQ(list[2].Category(), 0);
    EXPECT_EQ(list[2].MessageID(), 4294967295u);
    EXPECT_EQ(list[2].MsgClass(), "");
}

// The type is read as a signed number, so it is written as one: every value the field can
// hold comes back from the file as it was.
TEST_F(EventLogMessageListFile, EveryMessageTypeReadsBackAsSaved) {
    WriteAll(PathOf("types.xml"),
             "<EventLogMessages><EventLogMessage MessageType=\"-5\"/><EventLogMessage MessageType=\"16\"/>"
             "</EventLogMessages>");
    TEventLogMessageList list;
    list.LoadFromFile(PathOf("types.xml"));
    // Types with the top bit set, and INT32_MAX, are added to what the file held, then saved and
    // loaded again.
    for (const uint32_t type : {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        list.Add(TEventLogMessage());
        list[list.Count() - 1].SetMessageType(type);
    }
    list.SaveToFile(PathOf("again.xml"));
    // The type read as -5 is written back as -5, not as its unsigned pattern.
    EXPECT_NE(ReadAll(PathOf("again.xml")).find("MessageType=\"-5\""), std::string::npos);

    TEventLogMessageList loaded;
    loaded.LoadFromFile(PathOf("again.xml"));
    EXPECT_EQ(loaded, list);
    EXPECT_EQ(loaded[0].MessageType(), static_cast<uint32_t>(-5));
}

// A full disk while saving over a list keeps the old list whole and says which file and why.
TEST_F(EventLogMessageListFile, ASaveThatFailsHalfWayKeepsTheOldFile) {
    const std::string file = PathOf("keep.xml");
    TEventLogMessageList old;
    for (int i = 0; i < 5; ++i) old.Add(TEventLogMessage());
    old.SaveToFile(file);
    TEventLogMessageList bigger;
    for (int i = 0; i < 200; ++i) bigger.Add(SampleMessage());

    // A file-size limit makes the write fail part way, as a full disk would; in a forked
    // child ("fast": it shares this test's folder), so the limit stays there.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child saves under a 4096-byte limit and exits with 0 only if the save raises
    // EFileStreamError; the error text it prints to stderr must match the expected message naming
    // the file.
    EXPECT_EXIT(
        {
            plat_test::FileSizeLimit limit(4096);
            try {
                bigger.SaveToFile(file);
            } catch (const EFileStreamError& e) {
                std::fputs(e.what(), stderr);
                std::exit(0);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "^Cannot create file \"" + file + "\"\\. File too large$");

    TEventLogMessageList loaded;
    // Back in the parent, the old five-message file must load unchanged and must be the only entry
    // in the folder.
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded, old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder), std::filesystem::directory_iterator()), 1)
        << "the unfinished file is removed";
}

// What loads saves: a message far longer than a screen goes to the file and back; a save
// that is refused names the file, the message (row from 1, class) and the cause, and
// writes nothing.
TEST_F(EventLogMessageListFile, LongMessagesSaveAndARefusedSaveNamesFileMessageAndCause) {
    const std::string file = PathOf("long.xml");
    TEventLogMessageList list = SampleList();
    // 1,200,000 characters stay under the limit for an XML value, so this save succeeds.
    list[0].SetLogMessage(std::string(1'200'000, 'm'));
    list.SaveToFile(file);
    TEventLogMessageList loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded[0].LogMessage(), list[0].LogMessage());

    TEventLogMessageList tooLong = list;
    tooLong[1].SetMsgClass("Login");
    tooLong[1].SetLogMessage(std::string(2'000'000, '"'));  // 12,000,000 bytes as "&quot;"
    try {
        // The second message, at index 1, is reported as Message 2; its 12,000,000 saved bytes
        // exceed the 10,000,000 allowed, and the earlier file must survive.
        tooLong.SaveToFile(file);
        ADD_FAILURE() << "saved";
    } catch (const EFileStreamError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + file +
                      "\". Message 2 (class \"Login\"): LogMessage is 12000000 bytes long as saved; "
                      "an XML value may hold 10000000");
    }
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded[0].LogMessage(), list[0].LogMessage()) << "the old file stays";
}

TEST_F(EventLogMessageListFile, FailedLoadsLeaveTheListUnchanged) {
    TEventLogMessageList list = SampleList();
    // A missing file raises EFileStreamError, and a file with an unclosed element raises
    // EXmlParseError naming the path and the position of the mismatched end tag.
    EXPECT_THROW(list.LoadFromFile(PathOf("missing.xml")), EFileStreamError);
    WriteAll(PathOf("broken.xml"), "<EventLogMessages>\n  <EventLogMessage MsgClass=\"x\">\n</EventLogMessages>");
    try {
        list.LoadFromFile(PathOf("broken.xml"));
        ADD_FAILURE() << "loaded";
    } catch (const EXmlParseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "XML parse error in \"" + PathOf("broken.xml") + "\" at line 3, column 3: Start-end tags mismatch");
    }
    EXPECT_EQ(list, SampleList());
}

TEST_F(EventLogMessageListFile, StreamsCarryTheSameDocument) {
    const TEventLogMessageList saved = SampleList();
    std::stringstream stream;
    saved.SaveToStream(stream);
    saved.SaveToFile(PathOf("list.xml"));
    // Saving to a stream and saving to a file must produce the same bytes.
    EXPECT_EQ(stream.str(), ReadAll(PathOf("list.xml")));

    TEventLogMessageList loaded;
    loaded.LoadFromStream(stream);  // the stream stands at its end; loading starts at the beginning
    EXPECT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded[0].LogMessage(), saved[0].LogMessage());
}

}  // namespace
