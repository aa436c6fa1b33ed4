#include "platform/CodePage.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// U+xxxx as UTF-8, for building expectations from code points.
std::string Utf8Of(char32_t cp) {
    return Utf16ToUtf8(cp >= 0x10000 ? std::u16string{static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                                      static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))}
                                     : std::u16string{static_cast<char16_t>(cp)});
}

TEST(CodePageTest, Windows1252HighControlsMapAsTheCodePageDoes) {
    // 0x80..0x9F; the five undefined bytes come through as the C1 control of their value.
    const char16_t expected[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int b = 0x80; b <= 0x9F; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(Utf8ToUtf16(AnsiToUtf8(Bytes({b}))), std::u16string(1, expected[b - 0x80]));
    }
    EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80 5"), "caf\xC3\xA9 \xE2\x82\xAC 5");
    EXPECT_EQ(TakeAnsiAsUtf8(std::string("caf\xE9 \x80 5")), "caf\xC3\xA9 \xE2\x82\xAC 5");
    EXPECT_EQ(TakeAnsiAsUtf8(std::string("plain ASCII")), "plain ASCII");
    // ASCII is passed over a word at a time: a byte above it is found at every place of one.
    for (size_t at = 0; at <= 20; ++at) {
        std::string text(20, 'a');
        text.insert(at, 1, '\xE9');
        EXPECT_EQ(TakeAnsiAsUtf8(std::string(text)), std::string(at, 'a') + "\xC3\xA9" + std::string(20 - at, 'a'))
            << at;
    }
}

TEST(CodePageTest, EveryAnsiByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(CodePageTest, WhatTheNarrowCodePagesCannotHoldBecomesAQuestionMark) {
    struct Case {
        std::string Utf8, Ansi, Latin1;
    } cases[] = {
        {"plain", "plain", "plain"},
        {Utf8Of(0x20AC), "\x80", "?"},     // euro: 1252 has it, Latin-1 not
        {Utf8Of(0x0080), "?", "\x80"},     // a C1 control 1252 uses for the euro
        {Utf8Of(0x0081), "\x81", "\x81"},  // undefined in 1252: passes through
        {Utf8Of(0x00FF), "\xFF", "\xFF"},
        {Utf8Of(0x03A9), "?", "?"},   // Greek omega
        {Utf8Of(0x1F600), "?", "?"},  // one character, one "?", not two
        {"a\xFF"
         "b",
         "a?b", "a?b"},  // invalid UTF-8 reads as U+FFFD
        {"ASCII first, then " + Utf8Of(0x00E9), "ASCII first, then \xE9", "ASCII first, then \xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Utf8);
        EXPECT_EQ(Utf8ToAnsi(c.Utf8), c.Ansi);
        EXPECT_EQ(Utf8ToLatin1(c.Utf8), c.Latin1);
    }
}

TEST(CodePageTest, Utf16UsesSurrogatePairsBeyondTheBasicPlane) {
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600
    EXPECT_EQ(Utf8ToUtf16(grin), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, 0xDE00}), grin);
    EXPECT_EQ(Utf8ToUtf16("A\xC3\xA9\xE2\x82\xAC"), (std::u16string{u'A', 0x00E9, 0x20AC}));
    EXPECT_EQ(Utf8ToUtf16(Utf8Of(0x10FFFF)), (std::u16string{0xDBFF, 0xDFFF}));
    // Surrogates without their partner become U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D}), Utf8Of(0xFFFD));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDE00, u'x'}), Utf8Of(0xFFFD) + "x");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, u'x'}), Utf8Of(0xFFFD) + "x");
}

TEST(CodePageTest, InvalidUtf8ReadsAsReplacementCharacters) {
    const char16_t R = 0xFFFD;
    struct Case {
        std::string Input;
        std::u16string Expected;
    } cases[] = {
        {"\x80", {R}},                           // stray continuation byte
        {"a\xE2\x82", {u'a', R, R}},             // truncated at the end
        {"\xE2\x82z", {R, R, u'z'}},             // truncated in the middle
        {"\xC0\xAF", {R, R}},                    // overlong "/"
        {"\xE0\x80\xAF", {R, R, R}},             // overlong, three bytes
        {"\xED\xA0\x80", {R, R, R}},             // an encoded surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},      // beyond U+10FFFF
        {"\xFE\xFF", {R, R}},                    // bytes UTF-8 never uses
        {std::string("\0x", 2), {u'\0', u'x'}},  // NUL is a character like any other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Input));
        EXPECT_EQ(Utf8ToUtf16(c.Input), c.Expected);
    }
}

}  // namespace
