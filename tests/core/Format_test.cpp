/*
 * Checks the text Format produces for each directive the system uses: hex, signed and unsigned
 * integers, strings, fixed, %n thousands-grouped, %e and %g floats, %%, indexed and star-width
 * arguments, surplus arguments and null pointers. It also checks that any directive an argument
 * cannot meet throws EConvertError. That error's message quotes the whole format string.
 */
#include "core/Format.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/Exceptions.h"

namespace {

// Actual is computed while the array is built, so a Format call that throws fails the whole test
// before any comparison runs.
struct FormatCase {
    std::string Expected;
    std::string Actual;
};

TEST(Format, FormatsTheDirectivesTheSystemUses) {
    // Formatting -1 as int32 with %u gives 4294967295 and with %x gives eight F's, while the int64
    // -1 with %.16x gives sixteen: the argument's own type sets how many bits are shown.
    const int32_t minusOne = -1;
    const int64_t wideMinusOne = -1;
    // In "%1:s %0:s %s" the plain %s carries on from the index after the last explicit one (0), so
    // it takes argument 1 and the result is "b a b".
    const FormatCase cases[] = {
        {"[0x000000FF]", Format("[0x%.8X]", 255u)},
        {"[0xB2D05E00]", Format("[0x%.8x]", 3000000000u)},
        {"Error loading config file a.xml: gone",
         Format("Error loading config file %s: %s", "a.xml", std::string("gone"))},
        {"-5|-005|   42|42   |  7", Format("%d|%.3d|%5d|%-5d|%03d", -5, -5, 42, 42, 7)},
        {"4294967295|FFFFFFFF", Format("%u|%x", minusOne, minusOne)},
        {"FFFFFFFFFFFFFFFF|0000000100000000", Format("%.16x|%.16x", wideMinusOne, int64_t{4294967296})},
        {"18446744073709551615", Format("%d", UINT64_MAX)},
        {"abc|   ab|ab   |x", Format("%.3s|%5s|%-5s|%s", "abcdef", "ab", "ab", 'x')},
        {"  \xC3\xA9|\xC3\xA9", Format("%3s|%.1s", "\xC3\xA9", "\xC3\xA9\xC3\xA9")},  // widths count characters
        {"3.14|3.142|-0.50", Format("%f|%.3f|%.2f", 3.14159, 3.14159, -0.5)},
        {"1,234,567.89|-1,000.00|12.00", Format("%n|%n|%n", 1234567.891, -1000.0, 12.0)},
        {"1.50000000000000E+003|2.5E-007", Format("%e|%.2e", 1500.0, 2.5e-7)},
        {"0.5|1E+20", Format("%g|%g", 0.5, 1e20)},
        {"100%", Format("100%%")},
        {"b a b", Format("%1:s %0:s %s", "a", "b")},
        {"   42|42   ", Format("%*d|%-*d", 5, 42, 5, 42)},
        {"plain", Format("plain", 1, "ignored")},
        {"[]", Format("[%s]", static_cast<const char*>(nullptr))},
        {"0000000000000000", Format("%p", static_cast<const void*>(nullptr))},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(c.Expected, c.Actual);
}

TEST(Format, MismatchedArgumentsThrowConvertErrorNamingTheFormat) {
    // Returns the text of a thrown EConvertError, or "no error" if the call returns; any other
    // exception type escapes and fails the test.
    const auto message = [](auto&& AFormatCall) -> std::string {
        try {
            AFormatCall();
        } catch (const EConvertError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ("Format '%d' invalid or incompatible with argument", message([] { Format("%d", "text"); }));
    EXPECT_EQ("Format '%s' invalid or incompatible with argument", message([] { Format("%s", 5); }));
    EXPECT_EQ("Format '%f' invalid or incompatible with argument", message([] { Format("%f", 5); }));
    EXPECT_EQ("Format '%x' invalid or incompatible with argument", message([] { Format("%x", 1.5); }));
    // Too few arguments is reported with the full format string, not only the directive left
    // without an argument.
    EXPECT_EQ("Format '%s: %s' invalid or incompatible with argument", message([] { Format("%s: %s", "one"); }));
    EXPECT_EQ("Format '%d' invalid or incompatible with argument", message([] { Format("%d"); }));
    EXPECT_EQ("Format '%q' invalid or incompatible with argument", message([] { Format("%q", 1); }));
    EXPECT_EQ("Format 'ends with %' invalid or incompatible with argument", message([] { Format("ends with %", 1); }));
    // An explicit index past the last argument fails like a missing argument.
    EXPECT_EQ("Format '%5:d' invalid or incompatible with argument", message([] { Format("%5:d", 1); }));
}

}  // namespace
