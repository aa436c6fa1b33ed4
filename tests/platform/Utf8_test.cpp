#include "platform/CodePage.h"
#include "platform/TextBytes.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct Utf8Case {
    std::string_view Bytes;
    std::size_t Length;  // of the sequence at the start, 0 for none
};

// The boundaries of each form: the smallest and largest code point it may hold, and the
// first value beyond on either side.
TEST(Utf8, SequenceLengthsAtTheEdgesOfEachForm) {
    const Utf8Case cases[] = {
        {"A", 1},
        {"\x7F", 1},
        {"\xC2\x80", 2},          // U+0080
        {"\xDF\xBF", 2},          // U+07FF
        {"\xC1\xBF", 0},          // overlong U+007F
        {"\xE0\xA0\x80", 3},      // U+0800
        {"\xE0\x9F\xBF", 0},      // overlong U+07FF
        {"\xED\x9F\xBF", 3},      // U+D7FF
        {"\xED\xA0\x80", 0},      // U+D800, a surrogate
        {"\xEF\xBF\xBF", 3},      // U+FFFF
        {"\xF0\x90\x80\x80", 4},  // U+10000
        {"\xF0\x8F\xBF\xBF", 0},  // overlong U+FFFF
        {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
        {"\xF4\x90\x80\x80", 0},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\x80", 0},      // a stray continuation byte
        {"\xE2\x82", 0},  // cut short
        {"\xE2\x82"
         "A",
         0},  // continuation missing
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(plat::Utf8SequenceLength(c.Bytes, 0), c.Length) << testing::PrintToString(std::string(c.Bytes));
        EXPECT_EQ(plat::IsUtf8(c.Bytes), c.Length == c.Bytes.size()) << testing::PrintToString(std::string(c.Bytes));
    }
}

TEST(Utf8, TextIsValidOnlyWhenEverySequenceIs) {
    EXPECT_TRUE(plat::IsUtf8(""));
    EXPECT_TRUE(plat::IsUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    EXPECT_FALSE(plat::IsUtf8("caf\xC3\xA9 \xE2\x82"));
    EXPECT_FALSE(plat::IsUtf8("\xC3\xA9\xA9"));
}

}  // namespace
