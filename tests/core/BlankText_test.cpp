#include "core/BlankText.h"

#include <gtest/gtest.h>

TEST(BlankText, TrimBlanksTakesEveryCharacterUpToCode32OffBothEnds) {
    const struct {
        std::string_view Text;
        std::string_view Trimmed;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"\x01 a b \x1F", "a b"},
        {"caf\xC3\xA9 ", "caf\xC3\xA9"},  // bytes above 127 are not blank
        {"a", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimBlanks(c.Text), c.Trimmed) << c.Text;
        EXPECT_EQ(IsBlank(c.Text), c.Trimmed.empty()) << c.Text;
    }
}

TEST(BlankText, BlankControlsMakesEveryControlCharacterOneBlank) {
    const struct {
        std::string_view Text;
        std::string_view Blanked;
    } cases[] = {
        {"bad\r\nSet-Cookie: x", "bad  Set-Cookie: x"},
        {"a\x7F"
         "b\x01",
         "a b "},
        {"a\xC2\x85"
         "b",
         "a b"},                                                           // NEL
        {"\xC2\x80\xC2\x9F", "  "},                                        // first and last C1 control
        {"\xC2\xA0\xC3\xA9\xE2\x82\xAC", "\xC2\xA0\xC3\xA9\xE2\x82\xAC"},  // NBSP, é, € stay
        {"\xE2\x80\x85", "\xE2\x80\x85"},  // a continuation byte 85 inside another character
        {"end\xC2", "end\xC2"},            // a cut sequence is left to the decoder
        // A viewer breaks the line at U+2028 or U+2029; U+202E turns what follows around.
        {"user\xE2\x80\xA8"
         "2026-Dec-17 FATAL - forged",
         "user 2026-Dec-17 FATAL - forged"},
        {"a\xE2\x80\xA9"
         "b\xE2\x80\xAE"
         "gol.exe\xE2\x81\xA6"
         "c\xE2\x80\x8F",
         "a b gol.exe c "},
        {"\xE2\x80\x8B", "\xE2\x80\x8B"},  // zero width space: no line break, no turn
    };
    for (const auto& c : cases) EXPECT_EQ(BlankControls(c.Text), c.Blanked) << c.Text;
}
