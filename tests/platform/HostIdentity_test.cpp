/*
 * Checks the host queries either against the system itself or against fixed cases. These cover
 * host name and user id, forward and reverse lookups, InetAddr parsing, MachineGuid formatting of
 * an id file, heap counts around one allocation, and FindFirstMatch wildcards. A NameLookup is
 * judged by Succeeded, with Name, Error and Message checked as each case needs. The
 * HostIdentityFiles fixture gives file-based tests a scratch folder.
 */
#include "platform/HostIdentity.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

using plat_test::CommandOutput;

// A fresh folder per test, removed afterwards.
class HostIdentityFiles : public ::testing::Test {
protected:
    // Returns the path so callers can pass it straight to last_write_time or MachineGuid.
    fs::path Write(const std::string& name, const std::string& content) {
        const fs::path path = Folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    testsupport::TTempFolder Scratch{"plinthar-host"};
    // Declared after Scratch so it is initialised from a folder that already exists.
    const fs::path Folder = Scratch.Path();
};

TEST(HostIdentity, HostNameIsTheSystemsOwn) {
    const plat::NameLookup name = plat::HostName();
    ASSERT_TRUE(name.Succeeded()) << name.Message;
    EXPECT_EQ(name.Name, CommandOutput("hostname"));
}

TEST(HostIdentity, EffectiveUserIdIsTheSystemsOwn) {
    EXPECT_EQ(std::to_string(plat::EffectiveUserId()), CommandOutput("id -u"));
}

TEST(HostIdentity, CanonicalNameOfLocalhostNeedsNoDns) {
    const plat::NameLookup name = plat::CanonicalHostName("localhost");
    ASSERT_TRUE(name.Succeeded()) << name.Message;
    EXPECT_EQ(name.Name, "localhost");
}

TEST(HostIdentity, CanonicalNameOfAnInvalidHostIsAResolverError) {
    // ".invalid" is reserved: no resolver may answer it.
    const plat::NameLookup name = plat::CanonicalHostName("no-such-host.invalid");
    EXPECT_FALSE(name.Succeeded());
    EXPECT_TRUE(name.Name.empty());
    EXPECT_FALSE(name.Message.empty());
}

TEST(HostIdentity, ReverseLookupOfLoopbackNamesIt) {
    // The address is given in network byte order. Passing true requires a name, so returning the
    // numeric text would not count as a success.
    const plat::NameLookup name = plat::ReverseLookupIPv4(htonl(INADDR_LOOPBACK), true);
    ASSERT_TRUE(name.Succeeded()) << name.Message;
    EXPECT_FALSE(name.Name.empty());
    EXPECT_NE(name.Name, "127.0.0.1");
}

TEST(HostIdentity, ReverseLookupWithoutANameFailsWhenANameIsRequired) {
    // 192.0.2.0/24 is kept for documentation and has no names anywhere.
    const plat::NameLookup name = plat::ReverseLookupIPv4(htonl(0xC0000201), true);
    EXPECT_FALSE(name.Succeeded());
    EXPECT_NE(name.Error, 0);
    EXPECT_FALSE(name.Message.empty());
}

TEST(HostIdentity, InetAddrReadsTheSocketLibrarysForms) {
    const struct {
        const char* text;
        uint32_t hostOrder;
    } cases[] = {
        {"192.168.1.2", 0xC0A80102}, {"10.0.0.1", 0x0A000001},
        {"127.1", 0x7F000001},                                   // short form: the last part fills the rest
        {"0x7f.0.0.1", 0x7F000001},  {"1.2.3.256", 0xFFFFFFFF},  // INADDR_NONE
        {"a.b.c.d", 0xFFFFFFFF},     {"", 0xFFFFFFFF},
    };
    // Failures all read as 0xFFFFFFFF (INADDR_NONE). In "127.1" the 1 fills the last 24 bits,
    // giving 0x7F000001.
    for (const auto& c : cases) {
        // ntohl turns the result back to host order so it can be compared with the table.
        EXPECT_EQ(ntohl(plat::InetAddr(c.text)), c.hostOrder) << c.text;
    }
}

TEST(HostIdentity, MachineGuidOfTheSystemsMachineId) {
    std::string id = CommandOutput("cat /etc/machine-id");
    // Without a 32-character id there is nothing to compare against, so the test is skipped rather
    // than failed.
    if (id.size() != 32) {
        GTEST_SKIP() << "this machine has no /etc/machine-id";
    }
    const std::string guid = plat::MachineGuid();
    ASSERT_EQ(guid.size(), 36u);
    std::string digits = guid;
    // With its four dashes removed, the 36-character GUID must equal the file's 32 digits.
    std::erase(digits, '-');
    EXPECT_EQ(digits, id);
}

TEST_F(HostIdentityFiles, MachineGuidFromAnIdFile) {
    const struct {
        const char* content;
        const char* guid;
    } cases[] = {
        {"3d1219c7c4c5404aaa1f6d2a48adfda4\n", "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4"},
        {"3d1219c7c4c5404aaa1f6d2a48adfda4", "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4"},
        {"3D1219C7C4C5404AAA1F6D2A48ADFDA4\n", "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4"},
        {"3d1219c7c4c5404aaa1f6d2a48adfda\n", ""},    // one digit short
        {"3d1219c7c4c5404aaa1f6d2a48adfda4a\n", ""},  // one digit long
        {"3d1219c7c4c5404aaa1f6d2a48adfdag\n", ""},   // not hexadecimal
        {"uninitialized\n", ""},                      // first boot, not yet written
        {"", ""},
    };
    for (const auto& c : cases) {
        // The same file is rewritten for each case. Exactly 32 hex digits, with at most a trailing
        // newline, come back lower-cased in 8-4-4-4-12 groups. Any other length or a non-hex digit
        // gives an empty string.
        EXPECT_EQ(plat::MachineGuid(Write("machine-id", c.content).string()), c.guid) << c.content;
    }
    // A missing file also gives an empty string rather than an error.
    EXPECT_EQ(plat::MachineGuid((Folder / "missing").string()), "");
}

TEST(HostIdentity, AllocatedHeapBytesCountsALiveAllocation) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator reports no statistics";
#else
    // At 16 MiB, the rise stands well above small allocations made between the readings.
    constexpr size_t size = 16 * 1024 * 1024;
    const uint64_t before = plat::AllocatedHeapBytes();
    std::vector<char> block(size, 'x');
    // Keep the compiler from dropping the allocation.
    asm volatile("" : : "g"(block.data()) : "memory");
    const uint64_t during = plat::AllocatedHeapBytes();
    EXPECT_GE(during, before + size);
    // Assigning an empty vector frees the block, so the count must fall below the reading taken
    // while it was live.
    block = std::vector<char>();
    EXPECT_LT(plat::AllocatedHeapBytes(), during);
#endif
}

TEST_F(HostIdentityFiles, FindFirstMatchTakesTheFirstNameAndItsWriteTime) {
    // Converts Unix seconds to the file clock through from_sys, so the expected milliseconds are
    // those seconds times 1000.
    const auto stamp = [](int64_t unixSeconds) {
        return fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(unixSeconds)));
    };
    // Each entry gets a different write time, so the time returned shows which entry matched.
    fs::last_write_time(Write("b.log", "b"), stamp(1'700'000'000));
    fs::last_write_time(Write("a.log", "a"), stamp(1'600'000'000));
    fs::last_write_time(Write("c[1].txt", "c"), stamp(1'500'000'000));
    fs::last_write_time(Write(".hidden", "h"), stamp(1'400'000'000));
    fs::create_directory(Folder / "sub");
    fs::last_write_time(Folder / "sub", stamp(1'300'000'000));

    const std::string folder = Folder.string() + "/";
    const struct {
        std::string pattern;
        std::string path;
        int64_t ms;
    } cases[] = {
        {"*.log", "a.log", 1'600'000'000'000},     {"b.log", "b.log", 1'700'000'000'000},
        {"?.log", "a.log", 1'600'000'000'000},     {"c[1].txt", "c[1].txt", 1'500'000'000'000},  // "[" is no wildcard
        {"*hidden", ".hidden", 1'400'000'000'000},  // "*" also takes a leading "."
        {"su?", "sub", 1'300'000'000'000},          // folders are entries too
    };
    // "*.log" matches both a.log and b.log. a.log is expected even though b.log was written first,
    // so the order of writing does not decide.
    for (const auto& c : cases) {
        const auto match = plat::FindFirstMatch(folder + c.pattern);
        ASSERT_TRUE(match.has_value()) << c.pattern;
        EXPECT_EQ(match->Path, folder + c.path) << c.pattern;
        EXPECT_EQ(match->LastWriteTimeMs, c.ms) << c.pattern;
    }
    // No match gives an empty optional.
    EXPECT_FALSE(plat::FindFirstMatch(folder + "*.none").has_value());
}

}  // namespace
