/*
 * Checks the built message table byte by byte: a block count, then for each block its lowest and
 * highest identifier and the offset of its entries, then length-prefixed entries for the 56
 * categories and the message identifiers. A second test reads the table back from the program
 * file's resource and requires it to equal a fresh build. The event-log test registers the program
 * file as a source's message file, writes one message per identifier through a started writer and
 * expects each record's text with CR LF appended.
 */
#include "service/MessageTable.h"

#include <cstdint>

#include "core/MessageFile.h"
#include "platform/MachineRoot.h"
#include "platform/MessageTableResource.h"
#include "service/Plinthar.h"
#include "tests/service/ServiceTestSupport.h"

namespace {

// Reads four bytes at AOffset as a little-endian value, shifting in the highest byte first; at()
// throws if the table is shorter than AOffset + 4, so a truncated table fails the test instead of
// reading past it.
uint32_t U32At(const std::string& ABytes, size_t AOffset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(ABytes.at(AOffset + static_cast<size_t>(i)));
    return value;
}

// The same little-endian reading for two bytes: the byte at AOffset is the low one.
uint16_t U16At(const std::string& ABytes, size_t AOffset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(ABytes.at(AOffset)) | static_cast<uint8_t>(ABytes.at(AOffset + 1))
                                                                                << 8);
}

TEST(MessageTable, FollowsTheMessageTableLayout) {
    const std::string table = BuildMessageTable();
    ASSERT_EQ(table.size(), 2896u);
    ASSERT_EQ(U32At(table, 0), 17u);

    struct Block {
        uint32_t Lowest, Highest, Offset;
    };
    // A 4-byte count plus 17 blocks of 12 bytes ends at 4 + 204 = 208, the offset of block 0,
    // whose range covers the category identifiers 0 to 55.
    const Block expected[17] = {
        {0, 55, 208},
        {0x00001000, 0x00001000, 2640},
        {0x00011004, 0x00011004, 2656},
        {0x00021008, 0x00021008, 2672},
        {0x0003100C, 0x0003100C, 2688},
        {0x40001001, 0x40001001, 2704},
        {0x40011005, 0x40011005, 2720},
        {0x40021009, 0x40021009, 2736},
        {0x4003100D, 0x4003100D, 2752},
        {0x80001002, 0x80001002, 2768},
        {0x80011006, 0x80011006, 2784},
        {0x8002100A, 0x8002100A, 2800},
        {0x8003100E, 0x8003100E, 2816},
        {0xC0001003, 0xC0001003, 2832},
        {0xC0011007, 0xC0011007, 2848},
        {0xC002100B, 0xC002100B, 2864},
        {0xC003100F, 0xC003100F, 2880},
    };
    // Block b's three fields sit at 4 + 12·b, then 4 and 8 bytes further on; for b = 2 that is
    // bytes 28, 32 and 36.
    for (size_t b = 0; b < 17; ++b) {
        EXPECT_EQ(U32At(table, 4 + 12 * b), expected[b].Lowest) << "block " << b;
        EXPECT_EQ(U32At(table, 8 + 12 * b), expected[b].Highest) << "block " << b;
        EXPECT_EQ(U32At(table, 12 + 12 * b), expected[b].Offset) << "block " << b;
    }

    // "General": 7 characters, CR LF, one NUL -> 24; "SystemShutdown" -> 40.
    EXPECT_EQ(U16At(table, 208), 24);
    EXPECT_EQ(U16At(table, 210), 1) << "UTF-16 text";
    EXPECT_EQ(U16At(table, 208 + 24), 40);
    size_t offset = 208;
    // Steps by each entry's own length, so one wrong length shifts every later check and the final
    // offset.
    for (int category = 0; category < 56; ++category) {
        const uint16_t length = U16At(table, offset);
        EXPECT_EQ(length % 4, 0) << category;
        EXPECT_EQ(plat::FindMessageText(table, static_cast<uint32_t>(category)),
                  TMessageFile::GetCategoryString(category) + "\r\n");
        offset += length;
    }
    EXPECT_EQ(offset, 2640u) << "the category entries take 2,432 bytes";
    // The 16 single-identifier blocks fill the last 2896 − 2640 = 256 bytes, 16 bytes per entry.
    for (size_t entry = 2640; entry < 2896; entry += 16) EXPECT_EQ(U16At(table, entry), 16) << entry;
}

TEST(MessageTable, IsEmbeddedInTheProgramFile) {
    const auto embedded = plat::ReadMessageTableResource(plat::ProgramPath());
    ASSERT_TRUE(embedded.has_value()) << "the build embeds the table in this test program";
    EXPECT_EQ(*embedded, BuildMessageTable());
}

class MessageTableEventLogTest : public testsupport::ServiceTest {};

// The program file registered as a source's message file gives every one of
// the sixteen identifiers its own text: the message, then CR LF.
TEST_F(MessageTableEventLogTest, EachIdentifierShowsTheMessageTextAsItsDescription) {
    RegisterSource("Application", "Sim", plat::ProgramPath());
    TPlinthar writer("Application", "Sim");
    ASSERT_TRUE(writer.ThreadStart(false, plat::INFINITE));
    TEventLogMessageList list;
    for (int n = 0; n < TMessageFile::MessageIDCount; ++n)
        list.Add(testsupport::Message("text of " + std::to_string(n), 4, n, TMessageFile::MessageIDOf(n)));
    writer.Write(list);

    // Waits until 16 records have arrived before stopping the writer; the checks below take the
    // records in the order the list was written.
    const auto records = WaitForRecords("Application", "Sim", 16);
    writer.ThreadStop(true, plat::INFINITE);
    ASSERT_EQ(records.size(), 16u);
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(records[static_cast<size_t>(n)].EventID, TMessageFile::MessageIDOf(n));
        EXPECT_EQ(records[static_cast<size_t>(n)].Message, "text of " + std::to_string(n) + "\r\n");
    }
}

}  // namespace
