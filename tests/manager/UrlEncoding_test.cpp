/*
 * Checks PercentEncodePathSegment against a table of texts and their expected encodings.
 */
#include "manager/UrlEncoding.h"

#include <gtest/gtest.h>

namespace {

// Letters, digits, -._~, the sub-delimiters, ':' and '@' stay as they are; every other byte, '%'
// and each UTF-8 byte included, becomes '%' and two uppercase hex digits, so é (C3 A9) gives
// %C3%A9.
TEST(UrlEncoding, EncodesEveryByteButTheUnreservedAndSubDelimiters) {
    const struct {
        const char* Text;
        const char* Encoded;
    } cases[] = {
        {"Nightly", "Nightly"},
        {"Nightly logon storm", "Nightly%20logon%20storm"},
        {"100%", "100%25"},
        {"%20", "%2520"},  // an encoded-looking name is still encoded, so it decodes to itself
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"a/b?c#d", "a%2Fb%3Fc%23d"},
        {"tab\there\x7F", "tab%09here%7F"},
        {"\"<>[]\\^`{|}", "%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
        {"AZaz09-._~!$&'()*+,;=:@", "AZaz09-._~!$&'()*+,;=:@"},
        {"", ""},
    };
    // Streaming c.Text names the failing row.
    for (const auto& c : cases) EXPECT_EQ(PercentEncodePathSegment(c.Text), c.Encoded) << c.Text;
}

}  // namespace
