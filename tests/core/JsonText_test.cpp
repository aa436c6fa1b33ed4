#include "core/JsonText.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

std::string Nested(std::size_t ADepth, std::string_view AInner = "") {
    return std::string(ADepth, '[') + std::string(AInner) + std::string(ADepth, ']');
}

// Deeper nesting is refused before any of it is built, whatever the depth: every reader after
// the parser (copies, the model's readers) would follow it level by level.
TEST(JsonTextReader, NestingIsReadToItsLimitAndRefusedBeyond) {
    const std::string deepest = Nested(kMaxJsonDepth, "1");
    EXPECT_EQ(WriteJsonText(ParseJsonText(deepest)), deepest);
    const std::string limitMessage = "arrays and objects nested deeper than 64 levels";
    const TTextCase refused[] = {
        {Nested(kMaxJsonDepth + 1), "Invalid JSON text at position 65: " + limitMessage},
        {Nested(100000, "1"), "Invalid JSON text at position 65: " + limitMessage},
        {R"({"a":)" + std::string(100000, '{'), "Invalid JSON text at position 69: " + limitMessage},
        // Brackets inside strings are text; an escaped quote does not end the string.
        {R"(["\"[[[[)" + std::string(100, '[') + R"("," \\"])", ""},
    };
    for (const auto& c : refused) {
        if (c.Expected.empty()) {
            EXPECT_NO_THROW(ParseJsonText(c.Input));
            EXPECT_NO_THROW(CheckJsonText(c.Input));
            continue;
        }
        for (const auto& read : {+[](std::string_view AText) { (void)ParseJsonText(AText); },
                                 +[](std::string_view AText) { CheckJsonText(AText); },
                                 +[](std::string_view AText) { (void)ParseJsonText(AText, TJsonShape{}); }}) {
            try {
                read(c.Input);
                ADD_FAILURE() << "no error for " << c.Input.substr(0, 80);
            } catch (const EJSONParseException& e) {
                EXPECT_EQ(e.what(), c.Expected);
            }
        }
    }
}

// A NUL byte ends the text for nlohmann's lexer, which reads it as it reads string literals,
// and it skips a byte-order mark: neither may make text that is no JSON read as JSON.
TEST(JsonTextReader, TextIsJsonFromItsFirstByteToItsLast) {
    using namespace std::string_literals;
    const TTextCase refused[] = {
        {"[1]\0}}}} not JSON"s, "Invalid JSON text at position 4: a NUL byte is no JSON text"},
        {"{\"a\":1}\0"s, "Invalid JSON text at position 8: a NUL byte is no JSON text"},
        {"\0"s, "Invalid JSON text at position 1: a NUL byte is no JSON text"},
        {"[\"a\0b\"]"s, "Invalid JSON text at position 4: a NUL byte is no JSON text"},
        {"[\"a\\\0\"]"s, "Invalid JSON text at position 5: a NUL byte is no JSON text"},
        {"\xEF\xBB\xBF[1]", "Invalid JSON text at position 1: a byte-order mark is no JSON text"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[1]", "Invalid JSON text at position 1: a byte-order mark is no JSON text"},
    };
    for (const auto& c : refused) {
        for (const auto& read : {+[](std::string_view AText) { (void)ParseJsonText(AText); },
                                 +[](std::string_view AText) { CheckJsonText(AText); }}) {
            try {
                read(c.Input);
                ADD_FAILURE() << "no error for " << c.Input;
            } catch (const EJSONParseException& e) {
                EXPECT_EQ(e.what(), c.Expected);
            }
        }
    }
    // Escaped, U+0000 is a character like any other.
    EXPECT_EQ(ParseJsonText(R"(["a\u0000b"])")[0].get<std::string>(), std::string("a\0b", 3));
}

// A shape builds what a reader takes: members it names (the others are skipped), elements of
// arrays it reads; an array or object read for its text alone is kept empty, of its kind.
TEST(JsonTextReader, AShapeBuildsOnlyWhatItTakes) {
    static constexpr TJsonShape kTexts{};
    static constexpr TJsonMemberShape kItemMembers[] = {{"name"}, {"tags", &kTexts}};
    static constexpr TJsonShape kItem{kItemMembers};
    static constexpr TJsonShape kItems{{}, false, &kItem};
    static constexpr TJsonShape kAny{{}, true};
    static constexpr TJsonMemberShape kRootMembers[] = {{"items", &kItems}, {"scalar"}, {"any", &kAny}};
    static constexpr TJsonShape kRoot{kRootMembers};
    const TTextCase cases[] = {
        {R"({"items":[{"name":"a","x":[[1,2],{"y":3}],"tags":["t",[1],{"z":1}]},7,[1]],"scalar":{"deep":[1]},)"
         R"("other":"skipped","any":{"k":1,"l":[2],"m":{"n":3}}})",
         R"({"items":[{"name":"a","tags":["t",[],{}]},7,[]],"scalar":{},"any":{"k":1,"l":[],"m":{}}})"},
        // The last of a member named twice wins, as in a whole document.
        {R"({"scalar":1,"scalar":[2]})", R"({"scalar":[]})"},
        {R"([{"a":1}])", R"([])"},  // the root has no element shape: its elements are text
        {R"("text")", R"("text")"},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteJsonText(ParseJsonText(c.Input, kRoot)), c.Expected) << c.Input;
    EXPECT_THROW(ParseJsonText(R"({"other":[1,})", kRoot), EJSONParseException);  // skipped text is still checked
}

// What is built is told to the charge a step at a time, and what is skipped costs nothing; a
// charge that throws stops the reading.
TEST(JsonTextReader, WhatAShapeBuildsIsCharged) {
    static constexpr TJsonShape kTexts{};
    static constexpr TJsonMemberShape kMembers[] = {{"kept", &kTexts}};
    static constexpr TJsonShape kRoot{kMembers};
    std::string many;
    for (int i = 0; i < 200000; ++i) many += (i ? ",\"" : "\"") + std::to_string(i) + "\"";

    std::vector<uint64_t> told;
    const TParsedSizeCharge charge = [&](uint64_t ABytes) { told.push_back(ABytes); };
    ParseJsonText(R"({"skipped":[)" + many + "]}", kRoot, charge);
    uint64_t skipped = 0;
    for (uint64_t bytes : told) skipped += bytes;
    EXPECT_LT(skipped, 200u);

    told.clear();
    ParseJsonText(R"({"kept":[)" + many + "]}", kRoot, charge);
    ASSERT_GE(told.size(), 2u);
    uint64_t kept = 0;
    for (uint64_t bytes : told) kept += bytes;
    EXPECT_GE(told.front(), kParsedSizeStep);
    EXPECT_GT(kept, 200000u * 32);

    const TParsedSizeCharge refusing = [](uint64_t) { throw Exception("no room"); };
    EXPECT_THROW(ParseJsonText(R"({"kept":[)" + many + "]}", kRoot, refusing), Exception);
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
