#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

using TOutcome = plat::TDecodedText::TOutcome;

// A text that does not convert keeps what converted before the bad sequence and where that
// sequence begins, so that a reader can name its place.
TEST(TextEncoding, DecodesOrTellsWhereTheTextStopsConverting) {
    struct TCase {
        std::string Text;
        std::string Encoding;
        TOutcome Outcome;
        std::string Decoded;
        std::size_t MalformedAt;  // 0 unless malformed
    };
    const TCase cases[] = {
        {"caf\xE9 \x80", "windows-1252", TOutcome::Decoded, "caf\xC3\xA9 \xE2\x82\xAC", 0},
        {"\xF0\xD4", "KOI8-R", TOutcome::Decoded, "\xD0\x9F\xD1\x82", 0},
        {"x", "no-such-set", TOutcome::UnknownEncoding, "", 0},
        {"ab\ncd\xE9z", "US-ASCII", TOutcome::Malformed, "ab\ncd", 5},
        {"ok\x81", "windows-1252", TOutcome::Malformed, "ok", 2},
        // UTF-16LE: "a", an unpaired surrogate, "b"; then "a" and a unit cut short.
        {std::string("a\0\x00\xDC"
                     "b\0",
                     6),
         "UTF-16LE", TOutcome::Malformed, "a", 2},
        {std::string("a\0b", 3), "UTF-16LE", TOutcome::Malformed, "a", 2},
    };
    for (const auto& c : cases) {
        const plat::TDecodedText decoded = plat::DecodeToUtf8(c.Text, c.Encoding);
        EXPECT_EQ(decoded.Outcome, c.Outcome) << c.Encoding << " " << c.Decoded;
        EXPECT_EQ(decoded.Text, c.Decoded) << c.Encoding;
        EXPECT_EQ(decoded.MalformedAt, c.MalformedAt) << c.Encoding << " " << c.Decoded;
    }
}

}  // namespace
