// How the endpoint reads a request body's text and a request target, without a socket.

#include "service/EndPointText.h"

#include <gtest/gtest.h>

#include "service/EndPointError.h"

namespace {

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
