/*
 * Exercises TUtilities' identity and text helpers against answers taken from the running system or
 * worked out by hand. User, host, SID and machine GUID are checked against shell commands; the
 * rest covers SID bytes to text, dotted quads and byte order, ISO 8601 and timestamp reading and
 * writing, file times found by wildcard, character classes, and digit grouping. MessageOf turns a
 * thrown exception into its text so the exact wording of each error is pinned down. Ms and MsOf
 * reduce TDateTime values to whole milliseconds, so results compare as integers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Utilities.h"
#include "platform/PlatformTestSupport.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

using plat_test::CommandOutput;

// The message of the exception that `call` throws; empty when it throws none.
template <class E = Exception, class F>
std::string MessageOf(F call) {
    try {
        call();
    } catch (const E& e) {
        // Only exceptions of type E are caught; any other type passes out of the lambda and gtest
        // reports the test as failed by an unexpected exception.
        return e.what();
    }
    // Empty stands for nothing thrown, so a test that expects a message also fails when the call
    // succeeds.
    return std::string();
}

int64_t Ms(TDateTime AValue) { return DateTimeToMilliseconds(AValue); }

int64_t MsOf(int y, int m, int d, int h, int n, int s, int ms) {
    return DateTimeToMilliseconds(EncodeDateTime(y, m, d, h, n, s, ms));
}

// ---- Identity of the user and the machine, checked against the system's own answers

std::string ExpectedNetBiosName() {
    // The NetBIOS form is the host name cut at its first dot, then cut to at most 15 characters,
    // then upper-cased: "build-server-0042.lab" gives "BUILD-SERVER-00". Without a dot, find gives
    // npos and the first substr keeps the whole name.
    std::string name = CommandOutput("hostname");
    name = name.substr(0, name.find('.')).substr(0, 15);
    for (char& c : name) {
        // The cast to unsigned char keeps toupper's argument non-negative for bytes above 127,
        // where a plain char may be negative.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

TEST(UtilitiesIdentity, UserAndDomainAreTheSystemsOwn) {
    EXPECT_EQ(TUtilities::GetLoggedInUserName(), CommandOutput("id -un"));
    EXPECT_EQ(TUtilities::GetLocalMachineName(), ExpectedNetBiosName());
    // A local account's domain is the machine's own name.
    EXPECT_EQ(TUtilities::GetLoggedInDomain(), TUtilities::GetLocalMachineName());
}

TEST(UtilitiesIdentity, SidOfTheUserIsTheUnixUserForm) {
    std::string userName = "stale", domainName = "stale";
    // Both out-parameters start as "stale", so the test also proves that GetSID overwrites them.
    // The SID is the Unix-user form with the numeric uid appended: uid 1000 gives "S-1-22-1-1000".
    EXPECT_EQ(TUtilities::GetSID(userName, domainName), "S-1-22-1-" + CommandOutput("id -u"));
    EXPECT_EQ(userName, CommandOutput("id -un"));
    EXPECT_EQ(domainName, ExpectedNetBiosName());
}

TEST(UtilitiesIdentity, MachineGuidIsTheMachineIdWrittenAsAGuid) {
    const std::string id = CommandOutput("cat /etc/machine-id");
    // When /etc/machine-id does not give 32 characters, GetMachineGUID is expected to give the
    // empty string.
    if (id.size() != 32) {
        EXPECT_EQ(TUtilities::GetMachineGUID(), "");
        return;
    }
    // The 32 hex digits are grouped 8-4-4-4-12: "00112233445566778899aabbccddeeff" becomes
    // "00112233-4455-6677-8899-aabbccddeeff".
    const std::string expected =
        id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" + id.substr(20);
    EXPECT_EQ(TUtilities::GetMachineGUID(), expected);
}

TEST(UtilitiesIdentity, FqdnIsTheResolversCanonicalName) {
    // "hostname -f" asks the resolver the same question; without an answer
    // (no entry in /etc/hosts, no DNS) both fail.
    const std::string canonical = CommandOutput("hostname -f");
    if (!canonical.empty()) {
        EXPECT_EQ(TUtilities::GetFQDN(), canonical);
    } else {
        // rfind with position 0 only matches at the start, so this is a starts-with test; the
        // error code that follows is free to vary.
        EXPECT_EQ(MessageOf([] { TUtilities::GetFQDN(); }).rfind("GetComputerNameEx failed again with error code ", 0),
                  0u);
    }
}

TEST(UtilitiesIdentity, ReverseLookupNamesLoopbackAndRefusesANamelessAddress) {
    // Loopback must resolve to some name other than its own address text, whatever name the system
    // gives it.
    const std::string name = TUtilities::GetFullyQualifiedDomainName("127.0.0.1");
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "127.0.0.1");

    // 192.0.2.0/24 is kept for documentation: no name anywhere.
    const std::string message = MessageOf([] { TUtilities::GetFullyQualifiedDomainName("192.0.2.1"); });
    // Only the start of the message and its final full stop are fixed; what lies between depends
    // on the system's resolver.
    EXPECT_EQ(message.rfind("getnameinfo returned erro code ", 0), 0u) << message;
    EXPECT_TRUE(message.ends_with(".")) << message;
}

TEST(UtilitiesIdentity, Ipv4AdaptersIsANewEmptyMapEachCall) {
    auto first = TUtilities::GetIPv4Adapters();
    auto second = TUtilities::GetIPv4Adapters();
    // ASSERT rather than EXPECT, because the dereference below would crash on a null pointer.
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->empty());
    // Distinct addresses show that each call allocates a new map rather than handing out a shared
    // one.
    EXPECT_NE(first.get(), second.get());
}

TEST(UtilitiesIdentity, MemoryUsedCountsALiveAllocation) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator reports no statistics";
#else
    // 16 MiB is far more than the test's other allocations, so MemoryUsed must rise by at least
    // this much while the block lives.
    constexpr uint32_t size = 16 * 1024 * 1024;
    const uint32_t before = TUtilities::MemoryUsed();
    std::vector<char> block(size, 'x');
    // The empty asm takes the buffer's address and clobbers memory, so the optimizer cannot drop
    // the unused vector before MemoryUsed is read again.
    asm volatile("" : : "g"(block.data()) : "memory");
    // Modulo 2^32: the difference is right even when the count wraps.
    EXPECT_GE(static_cast<uint32_t>(TUtilities::MemoryUsed() - before), size);
#endif
}

// ---- SID text

TEST(UtilitiesIdentity, SidToStrWritesValidSids) {
    // Binary SID layout: byte 0 is the revision, byte 1 the sub-authority count, bytes 2 to 7 a
    // big-endian 48-bit authority, then four little-endian bytes per sub-authority. In the first
    // case the authority is 5 and the sub-authorities are 32 and 0x20 + 2*256 = 544. The authority
    // is written in decimal when its top two bytes are zero, and otherwise as 0x with 12 hex
    // digits.
    const struct {
        Bytes sid;
        const char* text;
    } cases[] = {
        {{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}, "S-1-5-32-544"},
        {{1, 0, 0, 0, 0, 0, 0, 5}, "S-1-5"},  // no sub-authorities
        {{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "S-1-0-0"},
        {{1, 1, 0, 0, 0, 0, 0, 22, 0xFF, 0xFF, 0xFF, 0xFF}, "S-1-22-4294967295"},
        {{1, 1, 0, 0, 0x12, 0x34, 0x56, 0x78, 1, 0, 0, 0}, "S-1-305419896-1"},  // 32-bit authority in decimal
        {{1, 1, 0, 0xAB, 0, 0, 0, 1, 1, 0, 0, 0}, "S-1-0x00AB00000001-1"},      // wider in hexadecimal
        {{1, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, "S-1-0x123456789ABC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUtilities::SIDToStr(c.sid), c.text) << c.text;
    }

    // Fifteen sub-authorities is the largest count the case list accepts; sixteen is refused in
    // the next test.
    Bytes fifteen = {1, 15, 0, 0, 0, 0, 0, 5};
    std::string expected = "S-1-5";
    for (int i = 1; i <= 15; ++i) {
        // Sub-authority i is written as four little-endian bytes, so its value is i itself.
        fifteen.insert(fifteen.end(), {static_cast<uint8_t>(i), 0, 0, 0});
        expected += "-" + std::to_string(i);
    }
    EXPECT_EQ(TUtilities::SIDToStr(fifteen), expected);
}

TEST(UtilitiesIdentity, SidToStrRefusesInvalidSids) {
    // resize zero-fills room for all sixteen sub-authorities, so the byte count agrees with the
    // header and only the count itself is out of range.
    Bytes sixteen = {1, 16, 0, 0, 0, 0, 0, 5};
    sixteen.resize(8 + 16 * 4);
    // The cases show that the revision must be 1, the count at most 15, the bytes must cover every
    // sub-authority, and the 8-byte header must be complete; an empty array is refused too.
    const Bytes cases[] = {
        {2, 0, 0, 0, 0, 0, 0, 5},               // revision 2
        {0, 0, 0, 0, 0, 0, 0, 5},               // revision 0
        sixteen,                                // more than 15 sub-authorities
        {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0},  // second sub-authority missing
        {1, 0, 0, 0, 0, 0, 0},                  // header cut short
        {},
    };
    for (const Bytes& sid : cases) {
        EXPECT_EQ(MessageOf([&] { TUtilities::SIDToStr(sid); }), "Invalid Security ID Exception");
    }
}

// Only the six authority bytes are read, under SIDToStr's rule: decimal when the top two bytes are
// zero, otherwise 0x and 12 hex digits. A length of 0 gives the empty string even when bytes are
// present.
TEST(UtilitiesIdentity, ByteArrayToSidStringWritesTheAuthorityAlone) {
    const struct {
        Bytes bytes;
        int32_t length;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0, 0, 5}, 6, "5"},
        {{0, 0, 0, 0, 0, 5, 0x15, 0, 0, 0}, 10, "5"},  // only the first six bytes count
        {{0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 6, "4294967295"},
        {{0, 1, 0, 0, 0, 5}, 6, "0x000100000005"},
        {{0xA0, 0, 0, 0, 0xB, 0xC}, 6, "0xA00000000B0C"},
        {{0, 0, 0, 0, 0, 5}, 0, ""},
        {{}, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUtilities::ByteArrayToSidString(c.bytes, c.length), c.text) << c.text;
    }
    // A length of 5 is short of the six authority bytes and is refused rather than padded.
    EXPECT_EQ(MessageOf([] {
                  TUtilities::ByteArrayToSidString(Bytes{0, 0, 0, 0, 5}, 5);
              }),
              "Invalid Security ID Exception");
}

// Revision 1, two sub-authorities, authority 5; the sub-authorities are 0x15 = 21 and 0xFFFFFFFF =
// 4294967295.
const Bytes DomainSid = {1, 2, 0, 0, 0, 0, 0, 5, 0x15, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

// A sub-authority is read when its start offset lies before the length. At length 12 the second
// one starts at 12 and is skipped; at length 9 the first one starts at 8 and is read whole. Unlike
// SIDToStr, the revision and count are not checked, and the authority is always written in
// decimal.
TEST(UtilitiesIdentity, BytesToSidStringReadsSubAuthoritiesWithinTheLength) {
    const struct {
        Bytes bytes;
        int32_t length;
        const char* text;
    } cases[] = {
        {DomainSid, 16, "S-1-5-21-4294967295"},
        {DomainSid, 12, "S-1-5-21"},  // the second starts at the length
        {DomainSid, 9, "S-1-5-21"},   // the first starts before it
        {DomainSid, 8, "S-1-5"},
        {DomainSid, 0, ""},
        {{3, 9, 0, 0, 0, 0, 1, 0}, 8, "S-3-256"},                               // revision and count as they stand
        {{1, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 8, "S-1-20015998343868"},  // 48 bits in decimal
        {{1, 3, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}, 24, "S-1-5-1-2-3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUtilities::BytesToSidString(c.bytes, c.length), c.text) << c.text;
    }
    // A length that promises bytes the array does not hold.
    const Bytes cut(DomainSid.begin(), DomainSid.begin() + 14);
    // The second sub-authority starts at 12, before the length of 16, but only two of its four
    // bytes exist in the array, so the call throws.
    EXPECT_EQ(MessageOf([&] { TUtilities::BytesToSidString(cut, 16); }), "Invalid Security ID Exception");
    EXPECT_EQ(MessageOf([] {
                  // Six bytes cannot hold the 8-byte header, whatever length is passed.
                  TUtilities::BytesToSidString(Bytes{1, 0, 0, 0, 0, 5}, 6);
              }),
              "Invalid Security ID Exception");
}

std::istringstream StreamOf(const Bytes& ABytes) {
    // The bytes pass through a std::string, which holds 0x00 and 0xFF like any other byte; the
    // stream is returned by move.
    return std::istringstream(std::string(ABytes.begin(), ABytes.end()));
}

TEST(UtilitiesIdentity, StreamToSidStringReadsFromThePosition) {
    std::istringstream whole = StreamOf(DomainSid);
    EXPECT_EQ(TUtilities::StreamToSidString(whole), "S-1-5-21-4294967295");

    Bytes prefixed = {0xEE, 0xEE};
    prefixed.insert(prefixed.end(), DomainSid.begin(), DomainSid.end());
    std::istringstream atTwo = StreamOf(prefixed);
    // Reading starts at the current position, so the two 0xEE bytes before it are never seen.
    atTwo.seekg(2);
    EXPECT_EQ(TUtilities::StreamToSidString(atTwo), "S-1-5-21-4294967295");

    // Sub-authorities are read while fewer bytes than the stream's size have
    // been read: a 12-byte stream of a SID with two gives the first only.
    const Bytes twelve(DomainSid.begin(), DomainSid.begin() + 12);
    std::istringstream shortened = StreamOf(twelve);
    EXPECT_EQ(TUtilities::StreamToSidString(shortened), "S-1-5-21");

    std::istringstream empty;
    // A stream with no bytes at all gives the empty string, not an error.
    EXPECT_EQ(TUtilities::StreamToSidString(empty), "");

    const Bytes cut(DomainSid.begin(), DomainSid.begin() + 14);
    std::istringstream truncated = StreamOf(cut);
    // As with BytesToSidString, a sub-authority whose four bytes are not all present makes the
    // call throw.
    EXPECT_EQ(MessageOf([&] { TUtilities::StreamToSidString(truncated); }), "Invalid Security ID Exception");
}

// ---- Dotted quads and byte order

TEST(UtilitiesIdentity, DottedQuadToUInt32) {
    // Each piece is read as integer text, with leading spaces, a sign and $ hex allowed, and only
    // its low 8 bits are kept: 256 gives 0x00 and -1 gives 0xFF, so " 1.2.3.-1" is 0x010203FF.
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"192.168.1.2", 0xC0A80102},
        {"10.0.0.1", 0x0A000001},
        {"1.2.3.256", 0x01020300},  // low 8 bits of each piece
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"$C0.$A8.1.2", 0xC0A80102},  // integer text, hexadecimal too
        {" 1.2.3.-1", 0x010203FF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUtilities::DottedQuadToUInt32(c.text), c.value) << c.text;
    }
    // The piece count is checked before any piece is parsed, so "" and "1234", each a single
    // piece, fail as an address and not as integer text.
    for (const char* text : {"1.2.3", "1.2.3.4.5", "", "1234"}) {
        EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>([&] { TUtilities::DottedQuadToUInt32(text); }),
                  "Invalid dotted quad address")
            << text;
    }
    EXPECT_EQ(MessageOf<EConvertError>([] { TUtilities::DottedQuadToUInt32("a.b.c.d"); }),
              "'a' is not a valid integer value");
    // The empty piece between the two dots reaches the integer reader and fails with its empty
    // text quoted.
    EXPECT_EQ(MessageOf<EConvertError>([] { TUtilities::DottedQuadToUInt32("1..2.3"); }),
              "'' is not a valid integer value");
}

TEST(UtilitiesIdentity, TryDottedQuadToUInt32) {
    uint32_t out = 0;
    EXPECT_TRUE(TUtilities::TryDottedQuadToUInt32("10.0.0.1", out));
    EXPECT_EQ(out, 0x0A000001u);
    EXPECT_TRUE(TUtilities::TryDottedQuadToUInt32("255.0.255.0", out));
    EXPECT_EQ(out, 0xFF00FF00u);
    // The Try form is stricter than DottedQuadToUInt32: 256, -1, a trailing space or a wrong piece
    // count all give false. out keeps its sentinel 0x12345678, which shows it is written only on
    // success.
    for (const char* text : {"192.168.1.256", "1.2.3", "a.b.c.d", "1.2.3.-1", "1.2.3.4.5", "", "1.2.3.4 "}) {
        out = 0x12345678;
        EXPECT_FALSE(TUtilities::TryDottedQuadToUInt32(text, out)) << text;
        EXPECT_EQ(out, 0x12345678u) << text;
    }
}

TEST(UtilitiesIdentity, UInt32ToDottedQuadAndByteOrder) {
    EXPECT_EQ(TUtilities::UInt32ToDottedQuad(0xC0A80102), "192.168.1.2");
    EXPECT_EQ(TUtilities::UInt32ToDottedQuad(0), "0.0.0.0");
    EXPECT_EQ(TUtilities::UInt32ToDottedQuad(0xFFFFFFFF), "255.255.255.255");
    for (uint32_t value : {0xC0A80102u, 0u, 0xFFFFFFFFu, 0x0A000001u}) {
        // Every value survives a round trip through text and back.
        EXPECT_EQ(TUtilities::DottedQuadToUInt32(TUtilities::UInt32ToDottedQuad(value)), value);
    }

    // These expectations assume a little-endian host, where host-to-network order reverses the
    // four bytes.
    EXPECT_EQ(TUtilities::HostToNetworkByteOrder(0x01020304), 0x04030201u);
    EXPECT_EQ(TUtilities::NetworkToHostByteOrder(0x04030201), 0x01020304u);
    const uint32_t network = TUtilities::HostToNetworkByteOrder(0xC0A80102);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&network);
    EXPECT_EQ(bytes[0], 0xC0);  // network order: most significant byte first in memory
    EXPECT_EQ(bytes[3], 0x02);
}

// ---- ISO 8601

TEST(UtilitiesIdentity, Iso8601ReaderTakesTheClockTimeAsWritten) {
    // The result is the clock time as written: a final Z is dropped and any +hh:mm offset is
    // ignored. Fractions are cut to milliseconds, so .5 is 500, .25 is 250 and .123456 is 123. A
    // fraction that is not integer text, as in .5x, gives 0 rather than an error. 1899-12-30
    // midnight is TDateTime's zero, hence 0 ms.
    const struct {
        const char* text;
        int64_t ms;
    } cases[] = {
        {"2024-03-05T14:07:09Z", MsOf(2024, 3, 5, 14, 7, 9, 0)},
        {"2024-03-05T14:07:09", MsOf(2024, 3, 5, 14, 7, 9, 0)},
        {"2024-03-05T14:07:09.000", MsOf(2024, 3, 5, 14, 7, 9, 0)},
        {"2024-03-05T14:07:09.5Z", MsOf(2024, 3, 5, 14, 7, 9, 500)},
        {"2024-03-05T14:07:09.25", MsOf(2024, 3, 5, 14, 7, 9, 250)},
        {"2024-03-05T14:07:09.123456", MsOf(2024, 3, 5, 14, 7, 9, 123)},
        {"2024-03-05T14:07:09.", MsOf(2024, 3, 5, 14, 7, 9, 0)},
        {"2024-03-05T14:07:09.5x", MsOf(2024, 3, 5, 14, 7, 9, 0)},     // fraction no integer text
        {"2024-03-05T14:07:09+01:00", MsOf(2024, 3, 5, 14, 7, 9, 0)},  // no zone conversion
        {"2024-03-05T14:07:09.123.4", MsOf(2024, 3, 5, 14, 7, 9, 123)},
        {"2024-03-05T14:07:09.123.4Z", MsOf(2024, 3, 5, 14, 7, 9, 0)},
        {"1899-12-30T00:00:00Z", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ms(TUtilities::ConvertIso8601StringToDateTime(c.text)), c.ms) << c.text;
    }
}

// A text without exactly two parts around T fails as a DateTime. A date part that is not three
// integer fields fails as a Date Part, and a time part that is not three fields fails as a Time
// Part. Each message quotes the text after a final Z has been removed.
TEST(UtilitiesIdentity, Iso8601ReaderErrors) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"2024-03-05", "Invalid Iso 8601 DateTime 2024-03-05"},
        {"2024-03-05T14:07:09T1", "Invalid Iso 8601 DateTime 2024-03-05T14:07:09T1"},
        {"", "Invalid Iso 8601 DateTime "},
        {"2024-xx-05T14:07:09", "Invalid Iso 8601 Date Part 2024-xx-05T14:07:09"},
        {"2024-03T14:07:09Z", "Invalid Iso 8601 Date Part 2024-03T14:07:09"},  // the text after its "Z" went
        {"2024-03-05T14:o7:09", "Invalid Iso 8601 Time Part 2024-03-05T14:o7:09"},
        {"2024-03-05T14:07", "Invalid Iso 8601 Time Part 2024-03-05T14:07"},
        {"Z2024-03-05T14:07:09Z",
         "Invalid Iso 8601 Date Part Z2024-03-05T14:07:09Z"},  // only a first "Z" at the end goes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageOf<EConvertError>([&] { TUtilities::ConvertIso8601StringToDateTime(c.text); }), c.message)
            << c.text;
    }
    // An impossible date is a conversion error of its own.
    for (const char* text : {"2024-02-30T00:00:00", "2024-03-05T24:00:00", "2024-13-05T00:00:00"}) {
        // Only that the message is an EConvertError from outside the format checks is tested; its
        // wording is left to the date encoding.
        const std::string message = MessageOf<EConvertError>([&] { TUtilities::ConvertIso8601StringToDateTime(text); });
        EXPECT_FALSE(message.empty()) << text;
        EXPECT_EQ(message.find("Invalid Iso 8601"), std::string::npos) << text;
    }
}

// Fields are taken at fixed positions, so separators may be any characters. After the seconds, an
// optional dot is skipped and up to three fraction digits are read, padded on the right: "42"
// gives 420 ms, ".75" gives 750, and ".1239999" gives 123. An offset is not applied.
TEST(UtilitiesIdentity, TimestampReaderByPosition) {
    const struct {
        const char* text;
        int64_t ms;
    } cases[] = {
        {"2024-03-05T14:07:09.7Z", MsOf(2024, 3, 5, 14, 7, 9, 700)},
        {"2024-03-05T14:07:09", MsOf(2024, 3, 5, 14, 7, 9, 0)},
        {"2024-03-05T14:07:09.75", MsOf(2024, 3, 5, 14, 7, 9, 750)},
        {"2024-03-05T14:07:09.750+01:30", MsOf(2024, 3, 5, 14, 7, 9, 750)},
        {"2024-03-05T14:07:09.1239999Z", MsOf(2024, 3, 5, 14, 7, 9, 123)},
        {"2024-03-05T14:07:09Z", MsOf(2024, 3, 5, 14, 7, 9, 0)},
        {"2024-03-05T14:07:0942", MsOf(2024, 3, 5, 14, 7, 9, 420)},  // the "." is optional
        {"2024/03/05 14.07.09.5", MsOf(2024, 3, 5, 14, 7, 9, 500)},  // separators are not examined
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ms(TUtilities::ISOTimestampStringToDateTime(c.text)), c.ms) << c.text;
    }
    // The text ends before the seconds, so that field is read as empty text.
    EXPECT_EQ(MessageOf<EConvertError>([] { TUtilities::ISOTimestampStringToDateTime("2024-03-05T14:07"); }),
              "'' is not a valid integer value");
    EXPECT_EQ(MessageOf<EConvertError>([] { TUtilities::ISOTimestampStringToDateTime("2024-03-xxT14:07:09"); }),
              "'xx' is not a valid integer value");
    EXPECT_FALSE(
        MessageOf<EConvertError>([] { TUtilities::ISOTimestampStringToDateTime("2024-02-30T14:07:09"); }).empty());
}

TEST(UtilitiesIdentity, TimestampWritersAndTheOffsetReaderRoundTrip) {
    const TDateTime value = EncodeDateTime(2024, 3, 5, 14, 7, 9, 750);
    // The writer always gives a four-digit zero-padded year, three millisecond digits and Z when
    // no offset is passed: year 9 becomes "0009".
    EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(value), "2024-03-05T14:07:09.750Z");
    EXPECT_EQ(TUtilities::DateTimeToISOTimestampString(EncodeDateTime(9, 1, 2, 3, 4, 5, 6)),
              "0009-01-02T03:04:05.006Z");

    // A zero span is written as Z. Other spans become a sign and hh:mm, so 1h30m45s drops its
    // seconds and 26h drops its whole day to give +02:00. readBack is what the offset reader
    // recovers from that text.
    const struct {
        TUtilities::TTimeSpan span;
        const char* text;
        TUtilities::TTimeSpan readBack;
    } cases[] = {
        {0h, "2024-03-05T14:07:09.750Z", 0h},
        {-5h, "2024-03-05T14:07:09.750-05:00", -5h},
        {1h + 30min, "2024-03-05T14:07:09.750+01:30", 1h + 30min},
        {-30min, "2024-03-05T14:07:09.750-00:30", -30min},
        {1h + 30min + 45s, "2024-03-05T14:07:09.750+01:30", 1h + 30min},  // seconds are not written
        {26h, "2024-03-05T14:07:09.750+02:00", 2h},                       // nor whole days
    };
    for (const auto& c : cases) {
        const std::string text = TUtilities::DateTimeToISOTimestampString(value, c.span);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(TUtilities::ISOTimestampStringToOffset(text), c.readBack) << text;
    }
}

TEST(UtilitiesIdentity, OffsetReader) {
    const struct {
        const char* text;
        TUtilities::TTimeSpan span;
    } cases[] = {
        {"2024-03-05T14:07:09.750+01:30", 1h + 30min},
        {"2024-03-05T14:07:09.750-05:00", -5h},
        {"2024-03-05T14:07:09.7-05:00", -5h},  // any number of fraction digits
        {"2024-03-05T14:07:09.123456+12:45", 12h + 45min},
        {"2024-03-05T14:07:09.750Z", 0h},
        {"Z", 0h},
    };
    // The offset is found after the fraction, whatever its length; a Z there, or a lone "Z", means
    // zero.
    for (const auto& c : cases) {
        EXPECT_EQ(TUtilities::ISOTimestampStringToOffset(c.text), c.span) << c.text;
    }
    // Without a sign past the fraction there are no hours to read.
    for (const char* text : {"", "2024-03-05T14:07:09.750", "2024-03-05T14:07:09"}) {
        EXPECT_EQ(MessageOf<EConvertError>([&] { TUtilities::ISOTimestampStringToOffset(text); }),
                  "'' is not a valid integer value")
            << text;
    }
}

// ---- File time by search

class UtilitiesIdentityFiles : public ::testing::Test {
protected:
    // A file whose last write is at the given unix time.
    void Touch(const std::string& AName, int64_t AUnixMilliseconds) {
        // The file's own name is its content; the write time is set from Unix milliseconds through
        // the file clock's from_sys conversion.
        const fs::path path = Folder / AName;
        std::ofstream(path) << AName;
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(
                                      std::chrono::milliseconds(AUnixMilliseconds))));
    }

    // Folder is declared after Scratch, so Scratch is already constructed when Folder is
    // initialized from its Path; swapping the two declarations would read an unconstructed member.
    testsupport::TTempFolder Scratch{"plinthar-identity"};
    const fs::path Folder = Scratch.Path();
};

// The two files' write times are set almost a day apart. Both match "service*.log", and the test
// expects the 0305 file's time back. The 750 ms survive, since the result is compared with
// UnixMillisecondsToDateTime of the same value. A pattern that matches nothing gives -1.0.
TEST_F(UtilitiesIdentityFiles, FileModDateOfTheFirstMatchInLocalTime) {
    Touch("service20240305.log", 1'709'647'629'750);
    Touch("service20240306.log", 1'709'734'029'000);
    const std::string folder = Folder.string() + "/";

    const int64_t first = Ms(UnixMillisecondsToDateTime(1'709'647'629'750));
    EXPECT_EQ(Ms(TUtilities::GetFileModDate(folder + "service20240305.log")), first);
    EXPECT_EQ(Ms(TUtilities::GetFileModDate(folder + "service*.log")), first);
    EXPECT_EQ(Ms(TUtilities::GetFileModDate(folder + "service2024030?.log")), first);
    EXPECT_EQ(Ms(TUtilities::GetFileModDate(folder + "*0306.log")), Ms(UnixMillisecondsToDateTime(1'709'734'029'000)));
    EXPECT_EQ(TUtilities::GetFileModDate(folder + "*.txt"), -1.0);
}

// ---- Character classes and text

TEST(UtilitiesIdentity, CharacterClassesAreBasicLatin) {
    // '-' counts as a letter here, which is why "abc-12" forms a single run below.
    for (char16_t c : std::u16string(u"azAZmQ-")) {
        EXPECT_TRUE(TUtilities::IsAlpha(c)) << static_cast<int>(c);
        EXPECT_TRUE(TUtilities::IsAlphaNumeric(c)) << static_cast<int>(c);
        EXPECT_FALSE(TUtilities::IsNumeric(c)) << static_cast<int>(c);
    }
    for (char16_t c : std::u16string(u"0519")) {
        EXPECT_FALSE(TUtilities::IsAlpha(c)) << static_cast<int>(c);
        EXPECT_TRUE(TUtilities::IsNumeric(c)) << static_cast<int>(c);
        EXPECT_TRUE(TUtilities::IsAlphaNumeric(c)) << static_cast<int>(c);
    }
    // Around the ranges, and letters and digits outside basic Latin.
    for (char16_t c : std::u16string(u" _.@[`{/:\u00E9\u00C4\u03A9\u0663\uFF11\uFF41")) {
        EXPECT_FALSE(TUtilities::IsAlphaNumeric(c)) << static_cast<int>(c);
    }
}

// The leading run of letters, digits and '-' is returned and cut from the text. In "café" the é is
// two UTF-8 bytes outside the class, so the run stops at "caf"; '_' also stops it.
TEST(UtilitiesIdentity, ExtractAlphaNumericStrTakesTheLeadingRun) {
    const struct {
        const char* text;
        const char* run;
        const char* rest;
    } cases[] = {
        {"abc-12 def", "abc-12", " def"}, {" x", "", " x"},   {"", "", ""}, {"Run-42", "Run-42", ""},
        {"caf\u00E9", "caf", "\u00E9"},   {"a_b", "a", "_b"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(TUtilities::ExtractAlphaNumericStr(text), c.run) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

// Digits are grouped in threes from the right after any sign. INT64_MIN, whose magnitude does not
// fit in int64_t, must still come out as sign plus grouped digits.
TEST(UtilitiesIdentity, IntToStrWithSeperatorsGroupsThreeDigits) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {123, "123"},
        {0, "0"},
        {100, "100"},
        {1000, "1,000"},
        {-100, "-100"},
        {-999999, "-999,999"},
        {100000, "100,000"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TUtilities::IntToStrWithSeperators(c.value), c.text);
    }
}

}  // namespace
