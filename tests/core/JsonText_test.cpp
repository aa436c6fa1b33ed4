#include "core/JsonText.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::ordered_json;

namespace {

struct TTextCase {
    std::string Input;
    std::string Expected;
};

TEST(JsonTextWriter, EscapesStringsToPureAscii) {
    const TTextCase cases[] = {
        {"plain text", R"("plain text")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"Application/Demo", R"("Application\/Demo")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1F", 3), R"("\u0000\u0001\u001F")"},
        {"\x7F", "\"\x7F\""},               // 127 itself is plain ASCII
        {"caf\xC3\xA9", R"("caf\u00E9")"},  // U+00E9
        {"\xE2\x82\xAC", R"("\u20AC")"},    // euro sign
        {"\xEF\xBF\xBF", R"("\uFFFF")"},
        {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},  // U+1F600 as a surrogate pair
        {"\xF4\x8F\xBF\xBF", R"("\uDBFF\uDFFF")"},  // U+10FFFF
        // Bytes that are not UTF-8 become U+FFFD, one per maximal bad start.
        {"a\xFF"
         "b",
         R"("a\uFFFDb")"},
        {"\xE2\x82"
         "A",
         R"("\uFFFDA")"},                                       // cut-off sequence
        {"\xE2\x82", R"("\uFFFD")"},                            // cut off by the end
        {"\xC0\xAF", R"("\uFFFD\uFFFD")"},                      // overlong slash
        {"\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},            // encoded surrogate
        {"\xF4\x90\x80\x80", R"("\uFFFD\uFFFD\uFFFD\uFFFD")"},  // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteJsonText(ordered_json(c.Input)), c.Expected) << c.Expected;
    }
}

TEST(JsonTextWriter, KeysAreEscapedLikeValues) {
    ordered_json object = ordered_json::object();
    object["a/b\xC3\xA9"] = 1;
    EXPECT_EQ(WriteJsonText(object), R"({"a\/b\u00E9":1})");
}

TEST(JsonTextWriter, WritesCompactlyInMemberOrder) {
    ordered_json object = ordered_json::object();
    object["zeta"] = "z";
    object["messageId"] = 3221225487u;
    object["category"] = -1;
    object["ratio"] = 4.5;
    object["flags"] = {true, false, nullptr};
    object["empty"] = ordered_json::object();
    object["none"] = ordered_json::array();
    object["nested"] = {{"b", ordered_json::array({1, ordered_json::object({{"c", "d"}})})}};
    EXPECT_EQ(WriteJsonText(object), R"({"zeta":"z","messageId":3221225487,"category":-1,"ratio":4.5,)"
                                     R"("flags":[true,false,null],"empty":{},"none":[],"nested":{"b":[1,{"c":"d"}]}})");
}

TEST(JsonTextWriter, FloatingPointNumbersReadBackAsTheSameValue) {
    EXPECT_EQ(WriteJsonText(ordered_json(0.1)), "0.1");
    EXPECT_EQ(WriteJsonText(ordered_json(1e20)), "1e+20");
    EXPECT_EQ(WriteJsonText(ordered_json(4.0)), "4");
    EXPECT_EQ(WriteJsonText(ordered_json(-0.0)), "-0.0");  // "-0" would read back as an integer
    // Numbers that JSON cannot hold are null.
    EXPECT_EQ(WriteJsonText(ordered_json(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(WriteJsonText(ordered_json(std::numeric_limits<double>::quiet_NaN())), "null");
}

TEST(JsonTextWriter, AppendsToExistingText) {
    std::string text = "body=";
    AppendJsonText(text, ordered_json::array({"x"}));
    EXPECT_EQ(text, R"(body=["x"])");
}

TEST(JsonTextReader, RoundTripsThroughTheWriter) {
    const std::string text = R"({"msgClass":"caf\u00E9 \uD83D\uDE00","sendTo":["Application\/Demo","System\/X"],)"
                             R"("messageId":4294967295,"category":-2147483648,"x":[[],{},null,true,0.25]})";
    EXPECT_EQ(WriteJsonText(ParseJsonText(text)), text);
}

TEST(JsonTextReader, DeepNestingNeitherOverflowsNorLosesLevels) {
    const int depth = 100000;
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_EQ(WriteJsonText(ParseJsonText(text)), text);
}

TEST(JsonTextReader, TextThatIsNotJsonNamesThePosition) {
    const TTextCase cases[] = {
        {"", "Invalid JSON text at position 1: "},           {"{x", "Invalid JSON text at position 2: "},
        {"[1,]", "Invalid JSON text at position 4: "},       {"1 2", "Invalid JSON text at position 3: "},
        {R"("\uD800")", "Invalid JSON text at position "},  // a lone surrogate
        {"\"\xFF\"", "Invalid JSON text at position "},     // not UTF-8
        {"1e400", "Invalid JSON text at position "},        // no double holds it
        {"{\"a\":1,}", "Invalid JSON text at position 8: "},
    };
    for (const auto& c : cases) {
        try {
            ParseJsonText(c.Input);
            ADD_FAILURE() << "no error for " << c.Input;
        } catch (const EJSONParseException& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(c.Expected, 0), 0u) << message;
            EXPECT_GT(message.size(), c.Expected.size()) << "no reason given: " << message;
            EXPECT_EQ(message.find("[json.exception"), std::string::npos) << message;
        }
    }
}

TEST(JsonTextReader, ValueTextOfEveryKind) {
    const TTextCase cases[] = {
        {R"("abc")", "abc"},
        {R"("")", ""},
        {"4", "4"},
        {"4.0", "4"},
        {"4E0", "4"},
        {"2.0", "2"},
        {"4.5", "4.5"},
        {"-1", "-1"},
        {"-0.0", "0"},
        {"1e20", "100000000000000000000"},
        {"4294967296", "4294967296"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"{\"a\":1}", ""},
        {"[1]", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonValueText(ParseJsonText(c.Input)), c.Expected) << c.Input;
    }
}

TEST(JsonTextReader, ValuesOfTheWrongKindAreInvalidCasts) {
    EXPECT_NO_THROW(ParseJsonObjectText("{}"));
    EXPECT_NO_THROW(ParseJsonArrayText("[]"));
    for (const char* text : {"[]", "3", "\"{}\"", "null"}) {
        try {
            ParseJsonObjectText(text);
            ADD_FAILURE() << text;
        } catch (const EInvalidCast& e) {
            EXPECT_STREQ(e.what(), "Invalid class typecast");
        }
    }
    EXPECT_THROW(ParseJsonArrayText("{}"), EInvalidCast);
    EXPECT_THROW(JsonAsObject(ordered_json::array()), EInvalidCast);
    EXPECT_THROW(JsonAsArray(ordered_json::object()), EInvalidCast);
    // Text that is no JSON at all stays a parse error, not a cast error.
    EXPECT_THROW(ParseJsonObjectText("{"), EJSONParseException);
}

TEST(JsonTextReader, MembersAreFoundByKeyOnlyInObjects) {
    const ordered_json object = ParseJsonText(R"({"a":"x","n":4.0})");
    EXPECT_EQ(JsonMemberText(object, "a"), "x");
    EXPECT_EQ(JsonMemberText(object, "n"), "4");
    EXPECT_EQ(JsonMemberText(object, "A"), std::nullopt);  // keys are case-sensitive
    EXPECT_EQ(JsonMember(ordered_json::array({"a"}), "a"), nullptr);
}

TEST(JsonTextReader, BooleanTextIsTrueOnlyForTrueInAnyCase) {
    for (const char* text : {"true", "TRUE", "True", "tRuE"}) EXPECT_TRUE(TextToBoolean(text)) << text;
    for (const char* text : {"", "1", "yes", " true", "truee", "false"}) EXPECT_FALSE(TextToBoolean(text)) << text;
}

TEST(JsonTextReader, ListIndexesOutsideTheListAreOutOfRange) {
    EXPECT_NO_THROW(CheckListIndex(0, 1));
    for (const int index : {-1, 1, 2}) {
        try {
            CheckListIndex(index, 1);
            ADD_FAILURE() << index;
        } catch (const EArgumentOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Argument out of range");
        }
    }
    EXPECT_THROW(CheckListIndex(0, 0), EArgumentOutOfRangeException);
}

}  // namespace
