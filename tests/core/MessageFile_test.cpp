/*
 * Checks TMessageFile's static tables. It covers the sixteen message identifiers with their
 * severity and facility names, and the hex-numbered errors for unknown identifiers and categories.
 * It also covers the 56 category names, repeats and spellings kept, the facility and severity
 * lists and the bit fields decoded from an identifier.
 */
#include "core/MessageFile.h"

#include <gtest/gtest.h>

#include "core/Exceptions.h"

namespace {

// Runs the action and returns the what() text of any Exception it throws, or "no error" when it
// returns normally.
std::string ErrorOf(auto AAction) {
    try {
        AAction();
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

TEST(MessageFile, TheSixteenIdentifiersAndTheirNames) {
    struct TRow {
        uint32_t Identifier;
        const char* Severity;
        const char* Facility;
        const char* Name;
    };
    // Row n packs severity n%4 into bits 31-30, facility n/4 into bits 27-16 and 0x1000+n into the
    // low bits. Row 7 is 3<<30 | 1<<16 | 0x1007 = 0xC0011007 = 3221295111.
    const TRow rows[] = {
        {4096u, "Success", "System", "Message ID  0"},
        {1073745921u, "Informational", "System", "Message ID  1"},
        {2147487746u, "Warning", "System", "Message ID  2"},
        {3221229571u, "Error", "System", "Message ID  3"},
        {69636u, "Success", "Runtime", "Message ID  4"},
        {1073811461u, "Informational", "Runtime", "Message ID  5"},
        {2147553286u, "Warning", "Runtime", "Message ID  6"},
        {3221295111u, "Error", "Runtime", "Message ID  7"},
        {135176u, "Success", "Stubs", "Message ID  8"},
        {1073877001u, "Informational", "Stubs", "Message ID  9"},
        {2147618826u, "Warning", "Stubs", "Message ID 10"},
        {3221360651u, "Error", "Stubs", "Message ID 11"},
        {200716u, "Success", "IO", "Message ID 12"},
        {1073942541u, "Informational", "IO", "Message ID 13"},
        {2147684366u, "Warning", "IO", "Message ID 14"},
        {3221426191u, "Error", "IO", "Message ID 15"},
    };
    // The loop reads MessageIDCount rows, so rows must hold at least that many. The names pad n to
    // two characters ("Message ID  0").
    for (int n = 0; n < TMessageFile::MessageIDCount; ++n) {
        const TRow& row = rows[n];
        EXPECT_EQ(TMessageFile::MessageIDOf(n), row.Identifier) << n;
        EXPECT_EQ(TMessageFile::GetMessageIDString(row.Identifier), row.Name);
        EXPECT_EQ(TMessageFile::GetSeverityStringFromMessageID(row.Identifier), row.Severity);
        EXPECT_EQ(TMessageFile::GetFacilityStringFromMessageID(row.Identifier), row.Facility);
    }
}

TEST(MessageFile, UnknownIdentifiersAndCategoriesRaiseWithTheirNumberInHex) {
    EXPECT_EQ(ErrorOf([] { TMessageFile::GetMessageIDString(0x1010); }), "Unknown MessageID Constant 0x00001010");
    // 0xC003100E carries row 14's facility and low bits but Error severity (row 14 is 0x8003100E),
    // so the lookup matches the whole identifier, not just its low code.
    EXPECT_EQ(ErrorOf([] { TMessageFile::GetMessageIDString(0xC003100E); }), "Unknown MessageID Constant 0xC003100E");
    EXPECT_EQ(ErrorOf([] { TMessageFile::GetCategoryString(56); }), "Unknown Category Constant 0x0038");
    // Categories are padded to at least four hex digits; -1 shows as its 32-bit pattern and
    // 0x12345 keeps all five digits.
    EXPECT_EQ(ErrorOf([] { TMessageFile::GetCategoryString(-1); }), "Unknown Category Constant 0xFFFFFFFF");
    EXPECT_EQ(ErrorOf([] { TMessageFile::GetCategoryString(0x12345); }), "Unknown Category Constant 0x12345");
}

TEST(MessageFile, CategoriesKeepTheirRepeatsAndSpelling) {
    const std::vector<std::string> categories = TMessageFile::GetCategoryList();
    ASSERT_EQ(categories.size(), 56u);
    for (int n = 0; n < 56; ++n) EXPECT_EQ(TMessageFile::GetCategoryString(n), categories[n]);
    EXPECT_EQ(categories[0], "General");
    EXPECT_EQ(categories[30], "IDSFailedDenialOfService");
    EXPECT_EQ(categories[31], "IDSFailedDenialOfService");
    EXPECT_EQ(categories[36], "AuditDomainTrustAdded");
    EXPECT_EQ(categories[37], "AuditDomainTrustAdded");
    EXPECT_EQ(categories[43], "SecHostVulnerablility");
    EXPECT_EQ(categories[55], "BrowserTraffic");
}

TEST(MessageFile, FacilitiesAndSeveritiesByCodeAndByList) {
    // The list names facility 3 "IOErrorCode" while GetFacilityString(3) gives "IO", so the two
    // lookups are not interchangeable.
    EXPECT_EQ(TMessageFile::GetFacilityList(), (std::vector<std::string>{"System", "Runtime", "Stubs", "IOErrorCode"}));
    EXPECT_EQ(TMessageFile::GetSeverityList(),
              (std::vector<std::string>{"Success", "Informational", "Warning", "Error"}));
    EXPECT_EQ(TMessageFile::GetFacilityString(3), "IO");
    // Facility and severity codes outside 0-3 give an empty string instead of throwing.
    EXPECT_EQ(TMessageFile::GetFacilityString(4), "");
    EXPECT_EQ(TMessageFile::GetFacilityString(-1), "");
    EXPECT_EQ(TMessageFile::GetSeverityString(4), "");

    // 0xC003100F has 3 in bits 31-30 and 0x003 in bits 27-16.
    EXPECT_EQ(TMessageFile::GetSeverityCodeFromMessageID(0xC003100F), 3);
    EXPECT_EQ(TMessageFile::GetFacilityCodeFromMessageID(0xC003100F), 3);
    // Facility 5 has no name, but the severity bits always do.
    EXPECT_EQ(TMessageFile::GetFacilityStringFromMessageID(0x80051000), "");
    EXPECT_EQ(TMessageFile::GetSeverityStringFromMessageID(0x80051000), "Warning");
    // Bits 29-28 are not part of the facility.
    EXPECT_EQ(TMessageFile::GetFacilityCodeFromMessageID(0x3FFF0000), 0xFFF);
}

}  // namespace
