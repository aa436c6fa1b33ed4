/*
 * Tests the byte-level text helpers. They cover hex and percent-escape parsing, ASCII-only case
 * mapping and comparison, and control-character detection in UTF-8. They also cover strict and
 * forgiving Base64, word-at-a-time byte tests over 64-bit loads, decoding files by byte order
 * mark, line splitting and UTF-8 encoding. Most tests are case tables run under SCOPED_TRACE, so a
 * failure names its input. Many cases sit just inside or just outside a range, so each boundary is
 * checked from both sides.
 */
#include "platform/TextBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plat;
using namespace std::string_literals;

TEST(TextBytesTest, HexDigitsBothWays) {
    const std::string digits = "0123456789abcdefABCDEF";
    for (size_t i = 0; i < digits.size(); ++i) {
        SCOPED_TRACE(digits.substr(i, 1));
        const int value = HexDigitValue(digits[i]);
        // Lower-case digits map to their index, and the uppercase letters follow at 16 to 21, so
        // 'A' at 16 gives 16 - 6 = 10.
        EXPECT_EQ(value, static_cast<int>(i < 16 ? i : i - 6));
        // Converting the value back must give the same digit in the case each helper produces.
        EXPECT_EQ(UpperHexDigit(static_cast<unsigned>(value)), AsciiUpper(digits[i]));
        EXPECT_EQ(LowerHexDigit(static_cast<unsigned>(value)), AsciiLower(digits[i]));
    }
    // The neighbours of each range, and bytes that are no ASCII at all.
    for (const char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\0', '\xC3', '\xFF'})
        EXPECT_EQ(HexDigitValue(c), -1) << static_cast<int>(c);
    EXPECT_EQ(UpperHexDigit(0x1B), 'B') << "only the low four bits";
}

TEST(TextBytesTest, PercentEscapes) {
    struct Case {
        std::string Text;
        size_t Index;
        int Value;
    } cases[] = {
        {"%3D", 0, 0x3D}, {"a%3db", 1, 0x3D}, {"%ff", 0, 0xFF}, {"%00"s, 0, 0},  {"%3", 0, -1},   {"%", 0, -1},
        {"%G1", 0, -1},   {"%1G", 0, -1},     {"3D", 0, -1},    {"%%3D", 0, -1}, {"a%3D", 0, -1},  // only at a '%'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text + " at " + std::to_string(c.Index));
        // PercentEscapeValue reads two hex digits after a '%' at Index and gives -1 otherwise. For
        // example, "%%3D" at 0 fails on the second '%', and "a%3D" at 0 fails because Index is not
        // on the '%'.
        EXPECT_EQ(PercentEscapeValue(c.Text, c.Index), c.Value);
    }
}

TEST(TextBytesTest, AsciiCaseLeavesEveryOtherByte) {
    struct Case {
        std::string Text, Upper, Lower;
    } cases[] = {
        {"https", "HTTPS", "https"},
        {"Content-Type", "CONTENT-TYPE", "content-type"},
        {"[\\]^_`{|}~@", "[\\]^_`{|}~@", "[\\]^_`{|}~@"},  // the neighbours of the letters
        {"caf\xC3\xA9 \xE9", "CAF\xC3\xA9 \xE9", "caf\xC3\xA9 \xE9"},
        {"i\xC4\xB1", "I\xC4\xB1", "i\xC4\xB1"},  // no Turkish dotless i either way
        {"a\0b"s, "A\0B"s, "a\0b"s},
        {"", "", ""},
    };
    // Only a to z and A to Z change; bytes from 0x80 up and the embedded NUL stay as they are.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(AsciiUpperCase(c.Text), c.Upper);
        EXPECT_EQ(AsciiLowerCase(c.Text), c.Lower);
    }
}

TEST(TextBytesTest, ComparesWithoutCase) {
    EXPECT_TRUE(EqualsNoCase("Hex(2)", "HEX(2)"));
    EXPECT_TRUE(EqualsNoCase("", ""));
    EXPECT_FALSE(EqualsNoCase("hex", "hex(2)"));
    EXPECT_FALSE(EqualsNoCase("\xC3\xA9", "\xC3\x89")) << "é and É are no ASCII letters";
    EXPECT_FALSE(EqualsNoCase("[", "{")) << "the neighbours of the letters differ by 32 as well";
    // An empty prefix always matches, and a prefix longer than the text never does.
    EXPECT_TRUE(StartsWithNoCase("dword:0000002a", "DWORD:"));
    EXPECT_TRUE(StartsWithNoCase("utf-16le", ""));
    EXPECT_FALSE(StartsWithNoCase("hex", "hex(2):"));
    EXPECT_FALSE(StartsWithNoCase("xhex", "hex"));
}

TEST(TextBytesTest, ControlCharacters) {
    struct Case {
        std::string Text;
        size_t Index, Length;
    } cases[] = {
        {"\x01", 0, 1},     {"a\x1F", 1, 1},    {"\x7F", 0, 1},     {"\0"s, 0, 1},
        {" ", 0, 0},        {"~", 0, 0},        {"\xC2\x80", 0, 2}, {"\xC2\x85", 0, 2},
        {"\xC2\x9F", 0, 2}, {"\xC2\xA0", 0, 0}, {"\xC2~", 0, 0},    {"\xC2", 0, 0},  // cut short
        {"\xC2\x85", 1, 0}, {"\xC3\x85", 0, 0}, {"\x85", 0, 0},                      // a stray byte is no C1
        // Line and paragraph separators and the bidirectional controls, at both ends of each range.
        {"\xE2\x80\xA8", 0, 3}, {"\xE2\x80\xA9", 0, 3}, {"\xE2\x80\x8E", 0, 3}, {"\xE2\x80\x8F", 0, 3},
        {"\xE2\x80\xAA", 0, 3}, {"\xE2\x80\xAE", 0, 3}, {"\xE2\x81\xA6", 0, 3}, {"\xE2\x81\xA9", 0, 3},
        {"a\xE2\x80\xAE", 1, 3},
        // Their neighbours stay: zero width space and joiner, the narrow no-break space, the word
        // joiner, U+206A, a cut sequence, and a continuation byte 0xA8 of another character.
        {"\xE2\x80\x8B", 0, 0}, {"\xE2\x80\x8D", 0, 0}, {"\xE2\x80\xA7", 0, 0}, {"\xE2\x80\xAF", 0, 0},
        {"\xE2\x81\xA0", 0, 0}, {"\xE2\x81\xAA", 0, 0}, {"\xE2\x80", 0, 0},       {"\xE2\x80\xA8", 1, 0},
    };
    // ControlCharacterLength gives the byte count of the control character starting at Index, or 0
    // if there is none. C0 and 0x7F take one byte, a C1 control written C2 80..9F takes two, and
    // the separators and bidirectional controls take three.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Text) + " at " + std::to_string(c.Index));
        EXPECT_EQ(ControlCharacterLength(c.Text, c.Index), c.Length);
        // Only first-place cases describe the whole text: "\xC2\x85" at 1 gives 0, though the text
        // does hold a C1 control.
        if (c.Index == 0) {
            EXPECT_EQ(HoldsControlCharacter(c.Text), c.Length != 0);
        }
    }
    EXPECT_TRUE(IsControlCharacter('\r'));
    EXPECT_TRUE(IsControlCharacter('\x7F'));
    EXPECT_FALSE(IsControlCharacter(' '));
    EXPECT_FALSE(IsControlCharacter('\x85')) << "C1 is two bytes in UTF-8, never one";
    // The C1 control is found after other two-byte letters. The no-break space is not a control,
    // though it shares the same lead byte.
    EXPECT_TRUE(
        HoldsControlCharacter("Gr\xC3\xBC\xC3\x9F"
                              "e\xC2\x85"));
    EXPECT_FALSE(
        HoldsControlCharacter("Gr\xC3\xBC\xC3\x9F"
                              "e \xC2\xA0"));
}

TEST(TextBytesTest, Base64RoundTripsEveryTailLength) {
    struct Case {
        std::string Bytes, Text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},  // the last two letters of the alphabet
        {"\0\0"s, "AAA="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string text = "x:";
        // AppendBase64 writes after the "x:" already there. The cases leave 0, 1 or 2 bytes after
        // the whole groups, which gives no pad, "==" or "=" in turn.
        AppendBase64(text, c.Bytes);
        EXPECT_EQ(text, "x:" + c.Text) << "appended to what is there";
        EXPECT_EQ(DecodeBase64(c.Text), c.Bytes);
        EXPECT_EQ(DecodeBase64Skipping(c.Text), c.Bytes);
    }
}

TEST(TextBytesTest, StrictBase64RefusesWhatTheSkippingOneReads) {
    struct Case {
        std::string Text;
        std::string Skipped;  // what the forgiving decoder reads
    } cases[] = {
        {"Zm8", "fo"},               // not whole groups
        {"Zm9vY", "foo"},            // an incomplete last group
        {"Zm=8", "fo"},              // a pad before a letter
        {"Z===", ""},                // three pads
        {"Zm==Zm8=", "fff"},         // padding before the last group
        {"Zm 8", "fo"},              // a blank
        {"Zm9v\r\nYmFy", "foobar"},  // a line break
        {"Zm-8", "fo"},              // the URL alphabet is another one
    };
    // DecodeBase64 gives nullopt for anything but whole, padded groups of the standard alphabet.
    // The skipping decoder drops every other character, pads included, turns a last group of 2 or
    // 3 letters into 1 or 2 bytes, and drops a lone letter. So "Zm==Zm8=" keeps ZmZm8, which gives
    // "fff" from ZmZm while the lone 8 adds nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Text));
        EXPECT_EQ(DecodeBase64(c.Text), std::nullopt);
        EXPECT_EQ(DecodeBase64Skipping(c.Text), c.Skipped);
    }
}

TEST(TextBytesTest, WordTestsFlagExactlyTheWordsThatHoldTheByte) {
    // Each byte value at each of the eight places: a word is flagged when, and only when, it
    // holds what the test asks for, whatever else sits around it (a borrow never reaches into
    // a word that holds none).
    for (const char fill : {'a', '\x1F', '\x80', '"'}) {
        for (int place = 0; place < 8; ++place) {
            for (int value = 0; value < 256; ++value) {
                // Each word is eight 'a' bytes with the tested value at place and the fill just
                // before it, 4 * 8 * 256 words in all. memcpy loads them in host order, which the
                // byte-by-byte check does not depend on.
                char bytes[8];
                for (char& b : bytes) b = 'a';
                bytes[place] = static_cast<char>(value);
                if (place > 0) bytes[place - 1] = fill;
                uint64_t w;
                std::memcpy(&w, bytes, 8);
                // This is the reference answer: true when any of the eight bytes meets the
                // predicate.
                const auto holds = [&](auto APredicate) {
                    for (const char b : bytes)
                        if (APredicate(static_cast<unsigned char>(b))) return true;
                    return false;
                };
                SCOPED_TRACE(testing::Message() << "fill " << int(fill) << " place " << place << " value " << value);
                EXPECT_EQ(word::HoldsHighByte(w) != 0, holds([](unsigned char b) { return b >= 0x80; }));
                EXPECT_EQ(word::HoldsByteBelow(w, 0x20) != 0, holds([](unsigned char b) { return b < 0x20; }));
                EXPECT_EQ(word::HoldsByte(w, '"') != 0, holds([](unsigned char b) { return b == '"'; }));
                EXPECT_EQ(word::HoldsByte(w, '\xC2') != 0, holds([](unsigned char b) { return b == 0xC2; }));
            }
        }
    }
}

TEST(TextBytesTest, AsciiRunsAcrossWordsAndTails) {
    // 37 bytes make four whole 8-byte words and a 5-byte tail. The high byte goes on each side of
    // the word boundaries and inside the tail, and the run must end exactly there.
    const std::string ascii(37, 'x');
    EXPECT_EQ(AsciiRunLength(""), 0u);
    EXPECT_EQ(AsciiRunLength(ascii), 37u);
    for (size_t at : {0u, 1u, 7u, 8u, 15u, 16u, 33u, 36u}) {
        std::string text = ascii;
        text[at] = '\xC3';
        EXPECT_EQ(AsciiRunLength(text), at) << "a high byte at " << at;
    }
    const char sample[] = "0123456789abcdefghij";
    // 'c' sits at 12, inside the word from 8 to 15. With no flag, SkipUnflagged passes both words
    // and stops at 16, where only four bytes remain.
    const char* stop = word::SkipUnflagged(sample, sample + 20, [](uint64_t w) { return word::HoldsByte(w, 'c'); });
    EXPECT_EQ(stop - sample, 8) << "the start of the word that holds 'c'";
    stop = word::SkipUnflagged(sample, sample + 20, [](uint64_t w) { return word::HoldsByte(w, '#'); });
    EXPECT_EQ(stop - sample, 16) << "the start of the tail shorter than a word";
}

TEST(TextBytesTest, FileTextByItsByteOrderMark) {
    struct Case {
        std::string Name, Bytes, Text;
    } cases[] = {
        {"UTF-16LE",
         "\xFF\xFE"
         "a\0\xAC\x20\n\0"s,
         "a\xE2\x82\xAC\n"},
        {"UTF-16BE",
         "\xFE\xFF"
         "\0a\x20\xAC\0\n"s,
         "a\xE2\x82\xAC\n"},
        {"UTF-16LE, odd byte",
         "\xFF\xFE"
         "a\0b"s,
         "a"},
        {"UTF-16LE, surrogate pair",
         "\xFF\xFE"
         "\x3D\xD8\x00\xDE"s,
         "\xF0\x9F\x98\x80"},
        {"UTF-16LE, lone surrogate",
         "\xFF\xFE"
         "\x3D\xD8"s,
         "\xEF\xBF\xBD"},
        {"UTF-8",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "caf\xC3\xA9"},
        {"mark only", "\xEF\xBB\xBF", ""},
        {"ANSI", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"half a mark is ANSI",
         "\xEF\xBB"
         "a",
         "\xC3\xAF\xC2\xBB"
         "a"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without a full mark, the bytes are read in a single-byte code page, so half a UTF-8 mark
        // becomes two two-byte characters. An odd last UTF-16 byte is dropped, and a lone
        // surrogate becomes U+FFFD.
        EXPECT_EQ(TextByByteOrderMark(c.Bytes), c.Text);
    }
    // The flag chooses big-endian when true; an odd trailing byte is dropped either way.
    EXPECT_EQ(Utf16Units("a\0b"s, false), u"a");
    EXPECT_EQ(Utf16Units("\0a\0b"s, true), u"ab");
}

TEST(TextBytesTest, LinesEndAtEveryKindOfBreak) {
    struct Case {
        std::string Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\r", {"a", ""}},  // LF CR is two breaks, not one
        {"\r\n", {""}},
        {"\r\r\n", {"", ""}},
        {"", {}},
        {"no break", {"no break"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Text));
        // CR, LF and CRLF each end one line. A break at the very end adds no empty line, and empty
        // text gives none.
        EXPECT_EQ(SplitLines(c.Text), c.Lines);
    }
}

TEST(TextBytesTest, Utf8OfEachLengthAtItsBounds) {
    struct Case {
        char32_t CodePoint;
        std::string Bytes;
    } cases[] = {
        {0x00, "\0"s},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        // Each code point is the first or last of a UTF-8 length from one to four bytes, appended
        // after the "x" already in out.
        AppendUtf8(out, c.CodePoint);
        EXPECT_EQ(out, "x" + c.Bytes) << std::hex << static_cast<uint32_t>(c.CodePoint);
    }
}
