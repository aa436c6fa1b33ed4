#pragma once
// The fixed vocabulary of the service's event message file: 56 categories,
// four facilities, four severities and the sixteen message identifiers in use.
// The service's message table is built from exactly these tables, so a message
// written with one of these identifiers and categories shows its own text in
// an event viewer.
//
// A message identifier is laid out as message-compiler identifiers are:
//   bits 31-30 severity (0 Success, 1 Informational, 2 Warning, 3 Error)
//   bits 29-28 always 0 here
//   bits 27-16 facility (0 System, 1 Runtime, 2 Stubs, 3 IO)
//   bits 15-0  message code, 0x1000 + n for the identifier n = 0..15
// so identifier n is (n % 4) << 30 | (n / 4) << 16 | (0x1000 + n):
//   0x00001000 "Message ID  0", 0x40001001 "Message ID  1", ... 0xC003100F "Message ID 15".

#include <cstdint>
#include <string>
#include <vector>

class TMessageFile {
public:
    TMessageFile() = delete;

    static constexpr int CategoryCount = 56;
    static constexpr int MessageIDCount = 16;

    // The identifier n (0..15) of the table above.
    static constexpr uint32_t MessageIDOf(int AIndex) {
        return static_cast<uint32_t>(AIndex % 4) << 30 | static_cast<uint32_t>(AIndex / 4) << 16 |
               static_cast<uint32_t>(0x1000 + AIndex);
    }

    // The 56 category names, index = category number. 31 repeats 30 and 37
    // repeats 36.
    static std::vector<std::string> GetCategoryList();
    // Raises "Unknown Category Constant 0x0038" for 56 (and 0xFFFFFFFF for -1).
    static std::string GetCategoryString(int ACategory);

    // "System", "Runtime", "Stubs", "IOErrorCode"; index = facility code.
    static std::vector<std::string> GetFacilityList();
    // By code: 0 "System", 1 "Runtime", 2 "Stubs", 3 "IO" (not the list's
    // "IOErrorCode"); empty text for any other code.
    static std::string GetFacilityString(int AFacility);

    // "Success", "Informational", "Warning", "Error"; index = severity code.
    static std::vector<std::string> GetSeverityList();
    // The severity name for 0..3, empty text for any other code.
    static std::string GetSeverityString(int ASeverity);

    // Bits 27-16: 0xC003100F -> 3.
    static int GetFacilityCodeFromMessageID(uint32_t AMessageID);
    // Empty text for the facility codes 4..4095.
    static std::string GetFacilityStringFromMessageID(uint32_t AMessageID);
    // Bits 31-30: 0xC003100F -> 3.
    static int GetSeverityCodeFromMessageID(uint32_t AMessageID);
    // Always one of the four severity names.
    static std::string GetSeverityStringFromMessageID(uint32_t AMessageID);

    // "Message ID  0" (two blanks before one digit) to "Message ID 15" for the
    // sixteen identifiers in use; any other value raises
    // "Unknown MessageID Constant 0x00001010".
    static std::string GetMessageIDString(uint32_t AMessageID);
};
