/*
 * Tests TUtilities' date and integer text, address splitting, stream reading, per-form registry
 * values, special folders, and readers of file size, times and version. The registry, folder and
 * file tests use MachineRootFixture, whose SetUp points PLINTHAR_ROOT at a new temporary folder
 * and whose TearDown unsets it, so each test starts from an empty machine root. ConvertErrorOf
 * gives an EConvertError's message, or the text "no error" when nothing is thrown.
 */
#include "core/Utilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Exceptions.h"
#include "core/Format.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

template <class F>
std::string ConvertErrorOf(F&& ACall) {
    try {
        ACall();
    } catch (const EConvertError& e) {
        return e.what();
    }
    return "no error";
}

// A machine root of the test's own, so registry and folders are fresh.
class MachineRootFixture : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("PLINTHAR_ROOT", FRoot.c_str(), 1); }
    void TearDown() override { ::unsetenv("PLINTHAR_ROOT"); }
    // FScratch is declared before FRoot, so it exists when FRoot copies its path.
    testsupport::TTempFolder FScratch{"plinthar-util"};
    const fs::path FRoot = FScratch.Path();
};

TEST(UtilitiesDateTimeText, WritesTheFixedFormInUpperCaseEnglish) {
    // The written form is yyyy-MMM-dd hh:nn:ss with an upper-case English month; milliseconds are
    // dropped, not rounded, so 59.999 stays 59.
    EXPECT_EQ("2024-MAR-05 14:07:09", TUtilities::ConvertDateTimeToString(EncodeDateTime(2024, 3, 5, 14, 7, 9, 750)));
    EXPECT_EQ("2024-JAN-01 00:00:00", TUtilities::ConvertDateTimeToString(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)));
    EXPECT_EQ("2024-DEC-31 23:59:59",
              TUtilities::ConvertDateTimeToString(EncodeDateTime(2024, 12, 31, 23, 59, 59, 999)));
    EXPECT_EQ("0001-JUN-30 05:04:03", TUtilities::ConvertDateTimeToString(EncodeDateTime(1, 6, 30, 5, 4, 3, 0)));
}

TEST(UtilitiesDateTimeText, ReadsFieldsByPositionIgnoringSeparators) {
    const TDateTime expected = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    // Fields are read by position, the month without regard to case; the separator characters and
    // any text after the seconds are ignored.
    for (const char* text :
         {"2024-MAR-05 14:07:09", "2024-mar-05 14:07:09", "2024/Mar/05T14.07.09", "2024-MAR-05 14:07:09 and more"})
        EXPECT_EQ(expected, TUtilities::ConvertDateTimeString(text)) << text;
    EXPECT_EQ(expected, TUtilities::ConvertDateTimeString(TUtilities::ConvertDateTimeToString(expected)));
}

TEST(UtilitiesDateTimeText, BadTextIsAConversionError) {
    // Year 0, day 30 of February and hour 24 are refused. "MAR-5 " shifts every later field by one
    // place, so the day is read as "5 ".
    for (const char* text : {"2024-XYZ-05 14:07:09", "2024-FEB-30 00:00:00", "2024-MAR-05 24:00:00", "",
                             "2024-MAR-05 14:07", "2024-MAR-5  14:07:09", "0000-JAN-01 00:00:00"})
        EXPECT_THROW(TUtilities::ConvertDateTimeString(text), EConvertError) << text;
    EXPECT_EQ("'' is not a valid integer value", ConvertErrorOf([] { TUtilities::ConvertDateTimeString(""); }));
    EXPECT_EQ("'5 ' is not a valid integer value",
              ConvertErrorOf([] { TUtilities::ConvertDateTimeString("2024-MAR-5  14:07:09"); }));
}

TEST(UtilitiesIntegerText, ReadsDecimalAndHexadecimalText) {
    // Leading spaces, a sign, and $, x, X, 0x or 0X hex prefixes are accepted. Hex must also stay
    // within int32_t, so $FFFFFFFF fails rather than wrapping to -1.
    const std::pair<const char*, int32_t> good[] = {
        {"7", 7},
        {"  7", 7},
        {"+7", 7},
        {"-7", -7},
        {"$1F", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
    };
    for (const auto& [text, value] : good) EXPECT_EQ(value, TUtilities::StrToInt(text)) << text;

    // A tab, a trailing space, an empty number after a prefix, and any overflow all fail. The Try
    // form then leaves value at its sentinel 99.
    for (const char* text : {"7 ", "", " ", "+", "-", "abc", "0x", "$", "1 2", "2147483648", "-2147483649", "\t7",
                             "0x-1", "$FFFFFFFF", "1e3", "--1"}) {
        int32_t value = 99;
        EXPECT_FALSE(TUtilities::TryStrToInt(text, value)) << text;
        EXPECT_EQ(99, value);
        EXPECT_EQ(std::string("'") + text + "' is not a valid integer value",
                  ConvertErrorOf([&] { TUtilities::StrToInt(text); }));
    }
    EXPECT_EQ(INT64_MAX, TUtilities::StrToInt64("9223372036854775807"));
    EXPECT_EQ(INT64_MIN, TUtilities::StrToInt64("-9223372036854775808"));
    // With the minus sign, the magnitude 2^63 is accepted in hex as well as decimal.
    EXPECT_EQ(INT64_MIN, TUtilities::StrToInt64("-$8000000000000000"));
    EXPECT_THROW(TUtilities::StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_THROW(TUtilities::StrToInt64("$10000000000000000"), EConvertError);
    EXPECT_EQ(-3, TUtilities::StrToIntDef("x", -3));
}

TEST(UtilitiesIntegerText, StrToUInt32ChecksTheCardinalRange) {
    // Values up to 4294967295 pass. An out-of-range value is reported as its 64-bit pattern in 16
    // hex digits: 4294967296 is 0x0000000100000000 and -1 is 0xFFFFFFFFFFFFFFFF.
    EXPECT_EQ(4294967295u, TUtilities::StrToUInt32("4294967295"));
    EXPECT_EQ(4096u, TUtilities::StrToUInt32("$1000"));
    EXPECT_EQ(4096u, TUtilities::StrToUInt32("0x1000"));
    EXPECT_EQ(7u, TUtilities::StrToUInt32(" 7"));
    EXPECT_EQ("'7 ' is not a valid integer value", ConvertErrorOf([] { TUtilities::StrToUInt32("7 "); }));
    EXPECT_EQ("'abc' is not a valid integer value", ConvertErrorOf([] { TUtilities::StrToUInt32("abc"); }));
    EXPECT_EQ("\"0x0000000100000000\" is not within range of Cardinal data type",
              ConvertErrorOf([] { TUtilities::StrToUInt32("4294967296"); }));
    EXPECT_EQ("\"0xFFFFFFFFFFFFFFFF\" is not within range of Cardinal data type",
              ConvertErrorOf([] { TUtilities::StrToUInt32("-1"); }));

    // The Def form returns its default for empty text, for negatives and for values above the
    // 32-bit range.
    EXPECT_EQ(4096u, TUtilities::StrToUInt32Def("", 4096));
    EXPECT_EQ(4096u, TUtilities::StrToUInt32Def("-1", 4096));
    EXPECT_EQ(4096u, TUtilities::StrToUInt32Def("4294967296", 4096));
    EXPECT_EQ(12u, TUtilities::StrToUInt32Def("12", 4096));
}

TEST(UtilitiesBaseAddress, SplitsSchemeHostAndPort) {
    struct Case {
        const char* Address;
        const char* Url;
        uint16_t Port;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4200", "http://127.0.0.1", 4200},  {"127.0.0.1:4200", "http://127.0.0.1", 4200},
        {"https://127.0.0.1", "https://127.0.0.1", 443},      {"http://127.0.0.1", "http://127.0.0.1", 80},
        {"http://127.0.0.1:4200/", "http://127.0.0.1", 4200}, {"4200", "4200", 4200},
        {"http://127.0.0.1:70000", "http://127.0.0.1", 4464}, {"host:-1", "host:-1", 80},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Url, TUtilities::GetURLFromURLString(c.Address)) << c.Address;
        EXPECT_EQ(c.Port, TUtilities::GetPortFromURLString(c.Address)) << c.Address;
    }
    EXPECT_EQ("127.0.0.1", TUtilities::GetURLFromURLString("127.0.0.1"));
    // Without a colon, the URL text is returned unchanged, but the port reader tries to read the
    // whole address as an integer.
    EXPECT_EQ("'127.0.0.1' is not a valid integer value",
              ConvertErrorOf([] { TUtilities::GetPortFromURLString("127.0.0.1"); }));
    EXPECT_EQ("'port' is not a valid integer value",
              ConvertErrorOf([] { TUtilities::GetPortFromURLString("http://host:port"); }));
}

TEST(UtilitiesStream, ReadsFromThePositionOrFromTheStartAtTheEnd) {
    std::istringstream empty("");
    EXPECT_EQ("", TUtilities::StreamToString(empty));

    // Reading starts at the current position; a stream already at its end is read again from the
    // start.
    std::istringstream abc("abc");
    abc.seekg(1);
    EXPECT_EQ("bc", TUtilities::StreamToString(abc));
    // Now at its end: the whole stream is read again.
    EXPECT_EQ("abc", TUtilities::StreamToString(abc));
    // clear() comes first because tellg gives -1 while the stream is in a failed state; the read
    // leaves the position at the end, 3.
    EXPECT_EQ(std::streampos(3), (abc.clear(), abc.tellg()));

    std::istringstream ansi("\x80 caf\xE9");
    EXPECT_EQ("\xE2\x82\xAC caf\xC3\xA9", TUtilities::StreamToString(ansi));  // Windows-1252 to UTF-8
}

using UtilitiesFormKeys = MachineRootFixture;

TEST_F(UtilitiesFormKeys, ReadersGiveEmptyAndCreateNothing) {
    // A missing key gives "" and 0, and reading never creates the key.
    EXPECT_EQ("", TUtilities::GetFormKey("fmMain", "Width"));
    EXPECT_EQ(0, TUtilities::GetIntegerFormKey("fmMain", "Width"));
    EXPECT_FALSE(plat::RegKeyExists(plat::RegHive::CurrentUser, "Software\\Brevasko\\WinPlinthar\\fmMain"));
}

TEST_F(UtilitiesFormKeys, WritersCreateTheKeyAndValuesReadBack) {
    // Each writer returns true and creates the form's key on first use; writing the same name
    // again replaces its value.
    EXPECT_TRUE(TUtilities::SetFormKey("fmMain", "LastFile", "C:\\lists\\one.xml"));
    EXPECT_TRUE(TUtilities::SetIntegerFormKey("fmMain", "Width", -5));
    EXPECT_TRUE(plat::RegKeyExists(plat::RegHive::CurrentUser, "Software\\Brevasko\\WinPlinthar\\fmMain"));
    EXPECT_EQ("C:\\lists\\one.xml", TUtilities::GetFormKey("fmMain", "LastFile"));
    EXPECT_EQ(-5, TUtilities::GetIntegerFormKey("fmMain", "Width"));
    EXPECT_EQ("", TUtilities::GetFormKey("fmMain", "Missing"));

    EXPECT_TRUE(TUtilities::SetFormKey("fmMain", "LastFile", "two"));
    EXPECT_EQ("two", TUtilities::GetFormKey("fmMain", "LastFile"));
}

TEST_F(UtilitiesFormKeys, AValueOfAnotherTypeIsAnError) {
    ASSERT_TRUE(TUtilities::SetIntegerFormKey("fmMain", "Width", 640));
    ASSERT_TRUE(TUtilities::SetFormKey("fmMain", "Caption", "x"));
    // A value stored as an integer is not converted to text; the reader throws an
    // ERegistryException naming the value.
    try {
        TUtilities::GetFormKey("fmMain", "Width");
        FAIL() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ("Invalid data type for 'Width'", e.what());
    }
    EXPECT_THROW(TUtilities::GetIntegerFormKey("fmMain", "Caption"), ERegistryException);

    // An expandable string is read as stored, not expanded.
    ASSERT_TRUE(plat::RegWriteString(plat::RegHive::CurrentUser, "Software\\Brevasko\\WinPlinthar\\fmMain", "Folder",
                                     "%TEMP%\\x", true));
    EXPECT_EQ("%TEMP%\\x", TUtilities::GetFormKey("fmMain", "Folder"));
}

using UtilitiesFolders = MachineRootFixture;

TEST_F(UtilitiesFolders, SpecialFoldersLieUnderTheMachineRoot) {
    // CommonAppDataDir is exactly the root plus /ProgramData; the per-user folders lie under
    // root/Users/ and never end in a slash.
    EXPECT_EQ(FRoot.string() + "/ProgramData", TUtilities::CommonAppDataDir());
    for (const std::string& folder :
         {TUtilities::AppDataDir(), TUtilities::AppDataDirNonRoaming(), TUtilities::MyDocumentsDir()}) {
        EXPECT_TRUE(folder.starts_with(FRoot.string() + "/Users/")) << folder;
        EXPECT_NE('/', folder.back());
    }
}

using UtilitiesFiles = MachineRootFixture;

TEST_F(UtilitiesFiles, SizeAndTimesOfAFile) {
    const fs::path missing = FRoot / "missing.txt";
    // A missing file gives -1 for its size and -1.0 for each of its times.
    EXPECT_EQ(-1, TUtilities::GetFileSize(missing));
    EXPECT_EQ(-1.0, TUtilities::GetFileCreationTime(missing));
    EXPECT_EQ(-1.0, TUtilities::GetFileLastWriteTime(missing));

    const fs::path empty = FRoot / "empty.txt";
    std::ofstream(empty).close();
    EXPECT_EQ(0, TUtilities::GetFileSize(empty));
    std::ofstream(FRoot / "five.txt") << "12345";
    EXPECT_EQ(5, TUtilities::GetFileSize(FRoot / "five.txt"));

    // Creation time: local, now, with even seconds and no milliseconds.
    const TDateTime created = TUtilities::GetFileCreationTime(empty);
    // TDateTime counts days, so 60/86400 is one minute of tolerance around Now.
    EXPECT_LT(std::fabs(Now() - created), 60.0 / 86400);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(created, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(0, s % 2);
    EXPECT_EQ(0, ms);
}

TEST_F(UtilitiesFiles, FileTimesHaveTheTwoSecondDosResolution) {
    const fs::path file = FRoot / "stamped.txt";
    std::ofstream(file).close();
    // Setting 10:00:01.900 and reading back 10:00:00.000 shows the write time is cut down to the
    // even second below it.
    const int64_t unixMs = DateTimeToUnixMilliseconds(EncodeDateTime(2024, 3, 5, 10, 0, 1, 900));
    // Both the access and the modification time get the same timespec: whole seconds, and the
    // milliseconds times 10^6 as nanoseconds, so 900 ms becomes 900000000 ns.
    const timespec times[2] = {{unixMs / 1000, (unixMs % 1000) * 1000000}, {unixMs / 1000, (unixMs % 1000) * 1000000}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), times, 0));
    EXPECT_EQ(EncodeDateTime(2024, 3, 5, 10, 0, 0, 0), TUtilities::GetFileLastWriteTime(file));
}

TEST_F(UtilitiesFiles, AFileWithoutVersionGivesFalseAndZeros) {
    std::ofstream(FRoot / "text.txt") << "not a program";
    int32_t major = 9, minor = 9, release = 9, build = 9;
    EXPECT_FALSE(TUtilities::GetVersionInfo(FRoot / "text.txt", major, minor, release, build));
    // The four outputs start at 9, and their zero sum shows that a failed read resets each of
    // them.
    EXPECT_EQ(0, major + minor + release + build);
    EXPECT_FALSE(TUtilities::GetVersionInfo(FRoot / "missing", major, minor, release, build));
}

TEST_F(UtilitiesFiles, AProgramGivesTheVersionTheBuildEmbedded) {
    int32_t major = 0, minor = 0, release = 0, build = 0;
    // The test program itself carries version data; the four numbers are joined with dots and
    // compared with PLINTHAR_TEST_VERSION.
    ASSERT_TRUE(TUtilities::GetVersionInfo(plat::ProgramPath(), major, minor, release, build));
    EXPECT_EQ(PLINTHAR_TEST_VERSION, Format("%d.%d.%d.%d", major, minor, release, build));
}

}  // namespace
