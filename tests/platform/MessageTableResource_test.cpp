/*
 * Tests the reading of message texts: FindMessageText looks an id up in a table given as raw
 * bytes, ReadElfSection pulls a named section's bytes out of an ELF file, and
 * ReadMessageTableResource reports nothing for a program that carries no table. SmallMessageTable
 * supplies a fixed table with several blocks, so lookups and damaged copies can be checked against
 * known bytes.
 */
#include "platform/MessageTableResource.h"

#include <gtest/gtest.h>

#include "platform/ElfSection.h"
#include "platform/MachineRoot.h"
#include "tests/platform/SmallMessageTable.h"

namespace {

TEST(FindMessageText, FindsEveryEntryOfEveryBlock) {
    const std::string table = SmallMessageTable();
    // Texts come back as stored, placeholders, the doubled percent sign and the CR LF ending
    // included.
    EXPECT_EQ(plat::FindMessageText(table, 1), "Disk %1 on %2 is 100%% full\r\n");
    EXPECT_EQ(plat::FindMessageText(table, 2), "%3 only\r\n");
    EXPECT_EQ(plat::FindMessageText(table, 0x40001001), "%1\r\n");
    // Absent ids include 0, 3, 0x40001000 just below a present id, and the largest id; each gives
    // nullopt.
    for (uint32_t missing : {0u, 3u, 0x40001000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(plat::FindMessageText(table, missing).has_value()) << missing;
    }
}

TEST(FindMessageText, RefusesTruncatedOrBrokenTables) {
    const std::string table = SmallMessageTable();
    // Every cut leaves the table short somewhere, from empty up to one byte short of the end; no
    // lookup may then yield text, not even for the last id.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{20}, size_t{40}, table.size() - 1}) {
        EXPECT_FALSE(plat::FindMessageText(table.substr(0, cut), 0x40001001).has_value()) << cut;
    }
    std::string zeroLength = table;
    zeroLength[28] = zeroLength[29] = '\0';  // first entry claims length 0
    // The zeroed length makes the table unreadable, so id 2 is not found either.
    EXPECT_FALSE(plat::FindMessageText(zeroLength, 2).has_value());
}

TEST(FindMessageText, ReadsAnsiEntriesAsWindows1252) {
    // The entry is 12 bytes: a 2-byte length of 12, 2 bytes of flags 0, the 5 bytes of text and 3
    // zero bytes. The table is a block count of 1, then the block with low id 9, high id 9 and
    // entry offset 16, which is 4 bytes of count plus 12 of block.
    std::string entry = std::string("\x0C\x00\x00\x00", 4) + "\x80 5\r\n" + std::string(3, '\0');
    std::string table = MessageTableU32(1) + MessageTableU32(9) + MessageTableU32(9) + MessageTableU32(16) + entry;
    // Byte 0x80 must come out as the euro sign, as Windows-1252 maps it, encoded in UTF-8.
    EXPECT_EQ(plat::FindMessageText(table, 9), "\u20AC 5\r\n");
}

TEST(ReadElfSection, ReadsSectionsOfAProgramFile) {
    const std::string self = plat::ProgramPath();
    // The test reads its own binary through ProgramPath, so an ELF file with a .text section is
    // always at hand.
    auto text = plat::ReadElfSection(self, ".text");
    ASSERT_TRUE(text.has_value());
    EXPECT_GT(text->size(), 0u);
    EXPECT_FALSE(plat::ReadElfSection(self, ".no_such_section").has_value());
    EXPECT_FALSE(plat::ReadElfSection("/no/such/file", ".text").has_value());
    // The file exists and reads, but is text, so it must be refused.
    EXPECT_FALSE(plat::ReadElfSection("/proc/self/status", ".text").has_value()) << "not an ELF file";
}

TEST(ReadMessageTableResource, NothingForAProgramWithoutTable) {
    // A system shell is an ELF program that holds no message table.
    EXPECT_FALSE(plat::ReadMessageTableResource("/bin/sh").has_value());
}

}  // namespace
