/*
 * Turns message category, facility and severity codes into their names, and pulls the facility and
 * severity codes out of 32-bit message IDs. The List functions give every name in code order, so a
 * name's position is its code. The String functions look up one code: a category outside
 * 0..CategoryCount-1 raises Exception, while an unknown facility or severity gives empty text. The
 * FromMessageID functions first cut the code out of the ID and then look it up.
 */
#include "core/MessageFile.h"

#include <array>
#include <string_view>

#include "core/Exceptions.h"
#include "core/Format.h"

namespace {

// The spelling of every name is part of the message file; 43 is spelled so.
constexpr std::array<std::string_view, TMessageFile::CategoryCount> kCategories = {
    "General",                    // 0
    "SystemShutdown",             // 1
    "SystemStarted",              // 2
    "AuditLoginFailed",           // 3
    "AuditLoginSuccess",          // 4
    "AuditAccessGranted",         // 5
    "AuditAccessRevoked",         // 6
    "AuditAccessModified",        // 7
    "AuditAccountCreated",        // 8
    "AuditAccountDeleted",        // 9
    "AuditAccountDisabled",       // 10
    "AuditObjectAccessFailed",    // 11
    "AuditObjectAccessSuccess",   // 12
    "OpsCritical",                // 13
    "OpsError",                   // 14
    "OpsWarning",                 // 15
    "OpsInfo",                    // 16
    "DroppedPacket",              // 17
    "IDSRecon",                   // 18
    "IDSSuspicious",              // 19
    "IDSAttack",                  // 20
    "IDSMalware",                 // 21
    "IDSDenialOfService",         // 22
    "IDSActivity",                // 23
    "PermittedPacket",            // 24
    "IDSMisuse",                  // 25
    "IDSCompromise",              // 26
    "IDSFailedSuspicious",        // 27
    "IDSFailedAttack",            // 28
    "IDSFailedMalware",           // 29
    "IDSFailedDenialOfService",   // 30
    "IDSFailedDenialOfService",   // 31, the same text as 30
    "IDSFailedMisuse",            // 32
    "AuditSessionCreated",        // 33
    "AuditSessionEnded",          // 34
    "AuditPayrollUpdated",        // 35
    "AuditDomainTrustAdded",      // 36
    "AuditDomainTrustAdded",      // 37, the same text as 36
    "AuditServiceStarted",        // 38
    "AuditServiceStopped",        // 39
    "OpsNetflowSummary",          // 40
    "OpsNetflowDetail",           // 41
    "OpsWebAccess",               // 42
    "SecHostVulnerablility",      // 43
    "OpsEmailTracking",           // 44
    "AuditUserAddedToGroup",      // 45
    "AuditUserRemovedFromGroup",  // 46
    "AuditGroupCreated",          // 47
    "AuditGroupModified",         // 48
    "AuditGroupDeleted",          // 49
    "AuditOrderTransaction",      // 50
    "PortScanDetected",           // 51
    "CVEVulnerabilityDetected",   // 52
    "ActionFileSystem",           // 53
    "PolicyUpdated",              // 54
    "BrowserTraffic",             // 55
};

// The list shows the last facility as "IOErrorCode", but GetFacilityString names code 3 "IO", so a
// list entry and the name of its code can differ.
constexpr std::array<std::string_view, 4> kFacilityList = {"System", "Runtime", "Stubs", "IOErrorCode"};
constexpr std::array<std::string_view, 4> kFacilityNames = {"System", "Runtime", "Stubs", "IO"};
// Indexed by the top two bits of a message ID, so every severity code cut from an ID (0..3) has a
// name here.
constexpr std::array<std::string_view, 4> kSeverities = {"Success", "Informational", "Warning", "Error"};

// Copies the names into owned strings, keeping their order.
template <std::size_t N>
std::vector<std::string> ToList(const std::array<std::string_view, N>& ANames) {
    return {ANames.begin(), ANames.end()};
}

// Gives empty text for a negative code or one past the table, e.g. NameOfCode(kSeverities, 4)
// gives "".
template <std::size_t N>
std::string NameOfCode(const std::array<std::string_view, N>& ANames, int ACode) {
    if (ACode < 0 || static_cast<std::size_t>(ACode) >= N) return {};
    return std::string(ANames[static_cast<std::size_t>(ACode)]);
}

}  // namespace

std::vector<std::string> TMessageFile::GetCategoryList() { return ToList(kCategories); }

std::string TMessageFile::GetCategoryString(int ACategory) {
    // The message writes the code as at least four hex digits: 56 gives "Unknown Category Constant
    // 0x0038".
    if (ACategory < 0 || ACategory >= CategoryCount)
        throw Exception(Format("Unknown Category Constant 0x%.4x", ACategory));
    return std::string(kCategories[static_cast<std::size_t>(ACategory)]);
}

std::vector<std::string> TMessageFile::GetFacilityList() { return ToList(kFacilityList); }

// Only codes 0..3 have names; code 3 gives "IO".
std::string TMessageFile::GetFacilityString(int AFacility) { return NameOfCode(kFacilityNames, AFacility); }

std::vector<std::string> TMessageFile::GetSeverityList() { return ToList(kSeverities); }

std::string TMessageFile::GetSeverityString(int ASeverity) { return NameOfCode(kSeverities, ASeverity); }

// Bits 16..27 of the ID: 0xC0070005 >> 16 is 0xC007, masked to 7, which has no name here.
int TMessageFile::GetFacilityCodeFromMessageID(uint32_t AMessageID) {
    return static_cast<int>((AMessageID >> 16) & 0xFFF);
}

std::string TMessageFile::GetFacilityStringFromMessageID(uint32_t AMessageID) {
    return GetFacilityString(GetFacilityCodeFromMessageID(AMessageID));
}

// The unsigned shift leaves only bits 30..31, so the result is 0..3; 0xC0070005 gives 3, "Error".
int TMessageFile::GetSeverityCodeFromMessageID(uint32_t AMessageID) { return static_cast<int>(AMessageID >> 30); }

std::string TMessageFile::GetSeverityStringFromMessageID(uint32_t AMessageID) {
    return GetSeverityString(GetSeverityCodeFromMessageID(AMessageID));
}

// Searches the indexes in order and names the first one whose ID matches; "%2d" pads to width two,
// so index 5 gives "Message ID  5".
std::string TMessageFile::GetMessageIDString(uint32_t AMessageID) {
    for (int n = 0; n < MessageIDCount; ++n) {
        if (MessageIDOf(n) == AMessageID) return Format("Message ID %2d", n);
    }
    // An ID found at no index raises, written as eight hex digits, e.g. 0x0000002A.
    throw Exception(Format("Unknown MessageID Constant 0x%.8x", AMessageID));
}
