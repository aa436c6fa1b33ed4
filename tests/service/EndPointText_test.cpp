// How the endpoint reads a request body's text and a request target, without a socket.

#include "service/EndPointText.h"

#include <gtest/gtest.h>

#include "service/EndPointError.h"

namespace {

// Parameters as RFC 9110 (5.6.6) has them: a ';' or a "charset=" inside a quoted string is
// text, escapes are undone, names and blanks are free; a parameter that breaks the rule is
// skipped without taking its neighbours with it.
TEST(ContentTypeCharsetTest, ReadsParametersAsTokensOrQuotedStrings) {
    struct TCase {
        const char* ContentType;
        const char* Expected;
    };
    const TCase cases[] = {
        {"", ""},
        {"application/json", ""},
        {"application/json; charset=utf-8", "utf-8"},
        {"application/json;charset=UTF-8", "utf-8"},
        {"application/json ; CHARSET=\"Utf-8\"", "utf-8"},
        {"application/json;\tcharset=utf-8\t", "utf-8"},
        {"application/json; foo=\"x;charset=windows-1252\"; charset=utf-8", "utf-8"},
        {"application/json; foo=\"a\\\"; charset=latin1\"; charset=utf-8", "utf-8"},  // an escaped quote
        {"application/json; charset=\"ut\\f-8\"", "utf-8"},                           // an escaped letter
        {"application/json; charset=\"\"", ""},
        {"application/json;; ;charset=utf-8", "utf-8"},                  // empty parameters
        {"application/json; charset=utf-8; charset=latin1", "utf-8"},    // the first counts
        {"application/json; x-charset=latin1; charset=utf-8", "utf-8"},  // another name
        {"application/json; charset = latin1; charset=utf-8", "utf-8"},  // no blanks around '='
        {"application/json; charset=utf 8; charset=latin1", "latin1"},   // a value of two tokens
        {"application/json; charset", ""},
        {"application/json; charset=\"utf-8", ""},  // the quote never closes
        {"application/json; a=\"; charset=latin1", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(endpoint::ContentTypeCharset(c.ContentType), c.Expected) << c.ContentType;

    std::string bytes = "[1]";
    EXPECT_EQ(
        endpoint::TakeBodyText(std::move(bytes), "application/json; foo=\"x;charset=windows-1252\"; charset=utf-8"),
        "[1]");
}

TEST(TakeBodyTextTest, ReadsTheDeclaredCharsetElseTheMarkElseUtf8WhenWellFormedElseWindows1252) {
    const std::string grusseUtf8 =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC";  // "Grüße €"
    const std::string grusse1252 =
        "Gr\xFC\xDF"
        "e \x80";
    struct TCase {
        std::string Bytes;
        const char* ContentType;
        std::string Expected;
    };
    const TCase cases[] = {
        {grusseUtf8, "", grusseUtf8},
        {grusseUtf8, "application/json", grusseUtf8},
        {grusseUtf8, "application/json; charset=utf-8", grusseUtf8},
        {grusseUtf8, "application/json;Charset=\"UTF-8\"", grusseUtf8},
        {grusseUtf8, "text/plain; format=flowed; charset=utf8", grusseUtf8},
        {"\xEF\xBB\xBF" + grusseUtf8, "", grusseUtf8},
        {"\xEF\xBB\xBF"
         "[1]",
         "application/json; charset=windows-1252", "[1]"},  // the mark wins
        {grusse1252, "",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"},
        {grusse1252, "application/x-www-form-urlencoded", grusseUtf8},
        {grusse1252, "application/json; charset=windows-1252", grusseUtf8},
        {grusse1252, "application/json; charset=ISO-8859-1", grusseUtf8},  // read as browsers read it
        {"[\"a\"]", "application/json; charset=us-ascii", "[\"a\"]"},
        // Declared UTF-8 that is not: each bad byte reads as U+FFFD.
        {"a\xFC"
         "b",
         "application/json; charset=utf-8",
         "a\xEF\xBF\xBD"
         "b"},
        // Undeclared and not well-formed: overlong, surrogate, truncated, beyond U+10FFFF.
        {"\xC0\xAF", "", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"ok \xE2\x82", "", "ok \xC3\xA2\xE2\x80\x9A"},
        {"\xF4\x90\x80\x80", "", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        // U+FFFD itself is well-formed.
        {"\xEF\xBF\xBD", "", "\xEF\xBF\xBD"},
        {"", "", ""},
    };
    for (const TCase& c : cases) {
        std::string bytes = c.Bytes;
        EXPECT_EQ(endpoint::TakeBodyText(std::move(bytes), c.ContentType), c.Expected)
            << "[" << c.Bytes << "] as " << c.ContentType;
    }
}

TEST(TakeBodyTextTest, RefusesACharsetItDoesNotRead) {
    for (const char* type : {"application/json; charset=utf-16", "text/plain; charset=shift_jis"}) {
        try {
            endpoint::TakeBodyText("[]", type);
            ADD_FAILURE() << type;
        } catch (const EStatusError& e) {
            EXPECT_EQ(e.Status(), 415u);
            EXPECT_NE(std::string(e.what()).find("send it in utf-8"), std::string::npos) << e.what();
        }
    }
}

TEST(OriginFormOfTest, CutsAnAbsoluteFormTargetToItsPathAndQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:4200/config", "/config"},
        {"HTTPS://host/log?textOnly", "/log?textOnly"},
        {"http://host", "/"},
        {"http://host?x", "/?x"},
        {"http://user@host:1/batch/A%20B", "/batch/A%20B"},
        {"/config", "/config"},
        {"/x/http://y/config", "/x/http://y/config"},
        {"index", "index"},
        {"ftp://host/config", "ftp://host/config"},
        {"*", "*"},
    };
    for (const auto& [target, expected] : cases) EXPECT_EQ(endpoint::OriginFormOf(target), expected) << target;
}

}  // namespace
