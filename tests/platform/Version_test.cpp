/*
 * Tests ReadFileVersion on the helper program the build stamps with the PLINTHAR_TEST_VERSION
 * numbers, and on damaged copies that must give no version. Slurp and Spill move whole files in
 * binary mode, so the program bytes copy unchanged. The bad files go into a temporary folder, and
 * "missing" is never written. The folder itself and this test program cover a directory and a
 * program that carry no record.
 */
#include "platform/Version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "PlatformTestSupport.h"

using namespace plat;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void Spill(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(VersionTest, ReadsTheVersionTheBuildEmbedded) {
    auto version = ReadFileVersion(plat_test::HelperPath());
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(*version, (std::array<uint16_t, 4>{PLINTHAR_TEST_VERSION_MAJOR, PLINTHAR_TEST_VERSION_MINOR,
                                                 PLINTHAR_TEST_VERSION_PATCH, PLINTHAR_TEST_VERSION_TWEAK}));
}

TEST(VersionTest, FilesWithoutTheRecordHaveNoVersion) {
    testsupport::TTempFolder dir;
    const std::string helper = Slurp(plat_test::HelperPath());
    // The helper must exceed 4096 bytes, so the 64-byte and half-size copies really cut it short.
    ASSERT_GT(helper.size(), 4096u);
    Spill(dir / "text.txt", "just some text, not a program\n");
    Spill(dir / "empty", "");
    Spill(dir / "elf-header-only", helper.substr(0, 64));
    Spill(dir / "cut-in-half", helper.substr(0, helper.size() / 2));  // section headers sit at the end
    std::string wrongMagic = helper;
    // This changes only the first byte of the first VersionMagic found and leaves the rest of the
    // file intact.
    size_t record = wrongMagic.find(std::string(VersionMagic, sizeof VersionMagic));
    ASSERT_NE(record, std::string::npos);
    wrongMagic[record] = 'X';
    Spill(dir / "wrong-magic", wrongMagic);

    for (const char* name : {"text.txt", "empty", "elf-header-only", "cut-in-half", "wrong-magic", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ReadFileVersion(dir / name).has_value());
    }
    EXPECT_FALSE(ReadFileVersion(dir.Path()).has_value());  // a folder
    EXPECT_FALSE(ReadFileVersion(ProgramPath()).has_value()) << "the test program embeds no version";
}

}  // namespace
