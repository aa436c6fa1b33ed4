/*
 * Gathers shared conversions and lookups: date-times to and from a "YYYY-MON-DD hh:mm:ss" text,
 * per-form string and DWORD values under a key of the current user's registry hive, special
 * folders without a trailing separator, and a file's size, DOS-style times and version numbers. It
 * also reads a stream into text and takes the URL and port pieces of a base address. Every integer
 * parse goes through ParseIntegerText, which reads decimal or hex text into a 64-bit value and
 * checks it against the caller's bounds; the Try forms report failure, the Def forms fall back to
 * a default and the plain forms raise EConvertError. The functions keep no state between calls.
 */
#include "core/Utilities.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/Exceptions.h"
#include "core/Format.h"
#include "platform/CodePage.h"
#include "platform/FileFacts.h"
#include "platform/LocalTime.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/TextBytes.h"
#include "platform/Version.h"

namespace {

// Indexed by month - 1; ConvertDateTimeString matches upper-cased text against these, so "Feb"
// reads as 2.
constexpr std::array<std::string_view, 12> MonthAbbreviations = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

constexpr std::string_view FormKeyRoot = "Software\\Brevasko\\WinPlinthar\\";

// Each form gets its own key: FormKeyRoot followed by the form name, in the current user's hive.
std::string FormKeyPath(std::string_view AFormName) {
    std::string path(FormKeyRoot);
    path.append(AFormName);
    return path;
}

[[noreturn]] void ThrowNotAnInteger(std::string_view AValue) {
    throw EConvertError(Format("'%s' is not a valid integer value", AValue));
}

// Reads integer text into [AMin, AMax]: "  -$1F" => -31, "0x10" => 16, "7 " fails.
bool ParseIntegerText(std::string_view AValue, int64_t AMin, int64_t AMax, int64_t& AResult) {
    size_t i = 0;
    while (i < AValue.size() && AValue[i] == ' ') ++i;
    bool negative = false;
    if (i < AValue.size() && (AValue[i] == '+' || AValue[i] == '-')) {
        negative = AValue[i] == '-';
        ++i;
    }
    unsigned base = 10;
    const std::string_view rest = AValue.substr(i);
    // "0x", "$" or a lone "x"/"X" after the sign switch to base 16, so "-$1F" gives magnitude 31
    // and then -31.
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        i += 2;
    } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        base = 16;
        i += 1;
    }
    // Text with nothing after the sign or prefix fails, e.g. "", "-" or "$".
    if (i >= AValue.size()) return false;
    // The magnitude may reach 2^63 (for the most negative value); anything
    // beyond that cannot fit any width we read.
    constexpr uint64_t limit = uint64_t{1} << 63;
    uint64_t magnitude = 0;
    for (; i < AValue.size(); ++i) {
        const int value = plat::HexDigitValue(AValue[i]);
        // A digit value at or above the base fails, so a hex letter without a prefix is rejected
        // in base 10.
        if (value < 0 || static_cast<unsigned>(value) >= base) return false;
        const auto digit = static_cast<unsigned>(value);
        // Checks that magnitude * base + digit stays within 2^63 before computing it. In base 10,
        // 922337203685477580 followed by 8 reaches exactly 2^63 and passes; followed by 9 it
        // fails.
        if (magnitude > (limit - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    int64_t value;
    if (negative) {
        // 2^63 fits only as INT64_MIN and cannot be negated as int64_t, so it is set directly.
        value = magnitude == limit ? INT64_MIN : -static_cast<int64_t>(magnitude);
    } else {
        // Positive 2^63 is one above INT64_MAX.
        if (magnitude >= limit) return false;
        value = static_cast<int64_t>(magnitude);
    }
    // Bounds apply after the sign, so "2147483648" fails for TryStrToInt but passes TryStrToInt64.
    if (value < AMin || value > AMax) return false;
    AResult = value;
    return true;
}

std::vector<std::string_view> SplitAtColons(std::string_view AValue) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t colon = AValue.find(':', start);
        if (colon == std::string_view::npos) {
            pieces.push_back(AValue.substr(start));
            return pieces;
        }
        pieces.push_back(AValue.substr(start, colon - start));
        start = colon + 1;
    }
}

// A piece of a base address counts as a port when it is 32-bit integer text other than -1.
bool IsNumericPiece(std::string_view APiece) {
    int32_t value = 0;
    return TUtilities::TryStrToInt(APiece, value) && value != -1;
}

// A file time as the DOS date-time form holds it: local time, even seconds, no
// milliseconds. Times the form cannot hold (before 1980, after 2107) read as -1.0,
// like a file whose times cannot be read.
TDateTime DosFileTime(int64_t AUnixMilliseconds) {
    const plat::LocalDateTime local = plat::ToLocal(AUnixMilliseconds);
    if (local.Year < 1980 || local.Year > 2107) return -1.0;
    TDateTime value = -1.0;
    if (!TryEncodeDateTime(local.Year, local.Month, local.Day, local.Hour, local.Minute, local.Second / 2 * 2, 0,
                           value))
        return -1.0;
    return value;
}

// The field of characters AFirst..ALast (1-based) of a UTF-16 text, as UTF-8;
// shorter when the text ends before.
std::string Field(std::u16string_view AText, size_t AFirst, size_t ALast) {
    // AFirst is 1-based. A text shorter than AFirst gives empty, and substr clips at the end, so
    // Field(u"abc", 2, 5) gives "bc". Counting UTF-16 units keeps the field positions fixed in
    // characters rather than UTF-8 bytes.
    if (AText.size() < AFirst) return {};
    return plat::Utf16ToUtf8(AText.substr(AFirst - 1, ALast - AFirst + 1));
}

// Removes at most one trailing '/' or '\'.
std::string StripTrailingSeparator(std::string APath) {
    if (!APath.empty() && (APath.back() == '/' || APath.back() == '\\')) APath.pop_back();
    return APath;
}

}  // namespace

// Year padded to four digits, other fields to two, month as its abbreviation; milliseconds are
// dropped.
std::string TUtilities::ConvertDateTimeToString(TDateTime ADateTime) {
    int year, month, day, hour, minute, second, ms;
    DecodeDateTime(ADateTime, year, month, day, hour, minute, second, ms);
    return Format("%.4d-%s-%.2d %.2d:%.2d:%.2d", year, MonthAbbreviations[static_cast<size_t>(month - 1)], day, hour,
                  minute, second);
}

// Reads fixed character positions: year 1-4, month 6-8, day 10-11, hour 13-14, minute 16-17,
// second 19-20. The separators between them are not checked. An unknown month stays 0 when passed
// to EncodeDateTime. A field that is empty or no integer raises EConvertError from StrToInt.
TDateTime TUtilities::ConvertDateTimeString(std::string_view ADateTimeString) {
    const std::u16string text = plat::Utf8ToUtf16(ADateTimeString);
    const int year = StrToInt(Field(text, 1, 4));
    const std::string monthText = plat::AsciiUpperCase(Field(text, 6, 8));
    int month = 0;
    for (size_t i = 0; i < MonthAbbreviations.size(); ++i)
        if (monthText == MonthAbbreviations[i]) month = static_cast<int>(i) + 1;
    const int day = StrToInt(Field(text, 10, 11));
    const int hour = StrToInt(Field(text, 13, 14));
    const int minute = StrToInt(Field(text, 16, 17));
    const int second = StrToInt(Field(text, 19, 20));
    return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

// A missing value reads as empty text; a value of any type other than string or expandable string
// raises ERegistryException.
std::string TUtilities::GetFormKey(std::string_view AFormName, std::string_view AValueName) {
    const auto value = plat::RegReadValue(plat::RegHive::CurrentUser, FormKeyPath(AFormName), AValueName);
    if (!value) return {};
    if (value->Type != plat::RegType::String && value->Type != plat::RegType::ExpandString)
        throw ERegistryException(Format("Invalid data type for '%s'", AValueName));
    return value->Text;
}

// A missing value reads as 0 and a non-DWORD raises. The DWORD's bits are taken as signed, so
// 0xFFFFFFFF gives -1.
int32_t TUtilities::GetIntegerFormKey(std::string_view AFormName, std::string_view AValueName) {
    const auto value = plat::RegReadValue(plat::RegHive::CurrentUser, FormKeyPath(AFormName), AValueName);
    if (!value) return 0;
    if (value->Type != plat::RegType::Dword) throw ERegistryException(Format("Invalid data type for '%s'", AValueName));
    return static_cast<int32_t>(value->Dword);
}

// Returns false only when the key cannot be created; a failed write after that raises instead.
bool TUtilities::SetFormKey(std::string_view AFormName, std::string_view AValueName, std::string_view AValue) {
    const std::string path = FormKeyPath(AFormName);
    if (!plat::RegCreateKey(plat::RegHive::CurrentUser, path)) return false;
    if (!plat::RegWriteString(plat::RegHive::CurrentUser, path, AValueName, AValue))
        throw ERegistryException(Format("Failed to set data for '%s'", AValueName));
    return true;
}

bool TUtilities::SetIntegerFormKey(std::string_view AFormName, std::string_view AValueName, int32_t AValue) {
    const std::string path = FormKeyPath(AFormName);
    if (!plat::RegCreateKey(plat::RegHive::CurrentUser, path)) return false;
    // Negative values are stored as their 32-bit pattern, which GetIntegerFormKey reads back as
    // the same signed value.
    if (!plat::RegWriteDword(plat::RegHive::CurrentUser, path, AValueName, static_cast<uint32_t>(AValue)))
        throw ERegistryException(Format("Failed to set data for '%s'", AValueName));
    return true;
}

std::string TUtilities::GetSpecialFolder(int ACSIDL) { return plat::SpecialFolderPath(ACSIDL); }

std::string TUtilities::MyDocumentsDir() { return StripTrailingSeparator(GetSpecialFolder(plat::CSIDL_PERSONAL)); }

std::string TUtilities::AppDataDir() { return StripTrailingSeparator(GetSpecialFolder(plat::CSIDL_APPDATA)); }

std::string TUtilities::AppDataDirNonRoaming() {
    return StripTrailingSeparator(GetSpecialFolder(plat::CSIDL_LOCAL_APPDATA));
}

std::string TUtilities::CommonAppDataDir() {
    return StripTrailingSeparator(GetSpecialFolder(plat::CSIDL_COMMON_APPDATA));
}

// -1 when the file's attributes cannot be read; the two time getters below give -1.0 in that case.
int64_t TUtilities::GetFileSize(const std::string& AFileName) {
    const auto facts = plat::GetFileAttributes(AFileName);
    return facts ? facts->Size : -1;
}

TDateTime TUtilities::GetFileCreationTime(const std::string& AFileName) {
    const auto facts = plat::GetFileAttributes(AFileName);
    return facts ? DosFileTime(facts->CreationTimeMs) : -1.0;
}

TDateTime TUtilities::GetFileLastWriteTime(const std::string& AFileName) {
    const auto facts = plat::GetFileAttributes(AFileName);
    return facts ? DosFileTime(facts->LastWriteTimeMs) : -1.0;
}

bool TUtilities::GetVersionInfo(const std::string& AFileName, int32_t& AMajorVersion, int32_t& AMinorVersion,
                                int32_t& AReleaseVersion, int32_t& ABuildNumber) {
    // Zeroed first, so all four outputs are 0 when false is returned.
    AMajorVersion = AMinorVersion = AReleaseVersion = ABuildNumber = 0;
    const auto version = plat::ReadFileVersion(AFileName);
    if (!version) return false;
    AMajorVersion = (*version)[0];
    AMinorVersion = (*version)[1];
    AReleaseVersion = (*version)[2];
    ABuildNumber = (*version)[3];
    return true;
}

std::string TUtilities::StreamToString(std::istream& Stream) {
    // Clears eof and fail bits so that tellg and seekg work after an earlier read reached the end.
    Stream.clear();
    const std::streampos position = Stream.tellg();
    Stream.seekg(0, std::ios::end);
    const std::streampos end = Stream.tellg();
    // With bytes left past the position, only those are read. When none are left, or tellg failed
    // and gave -1, the whole stream is read from the start.
    std::streamoff count = end - position;
    if (count > 0) {
        Stream.seekg(position);
    } else {
        Stream.seekg(0, std::ios::beg);
        count = end;
    }
    std::string bytes(static_cast<size_t>(count > 0 ? count : 0), '\0');
    Stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Keeps only the bytes actually read, since the stream may deliver fewer than counted.
    bytes.resize(static_cast<size_t>(Stream.gcount()));
    return plat::TakeAnsiAsUtf8(std::move(bytes));
}

std::string TUtilities::GetURLFromURLString(std::string_view AValue) {
    const auto pieces = SplitAtColons(AValue);
    if (pieces.size() == 3) return std::string(pieces[0]) + ":" + std::string(pieces[1]);
    if (pieces.size() == 2 && IsNumericPiece(pieces[1])) return "http://" + std::string(pieces[0]);
    return std::string(AValue);
}

// Drops one trailing '/'. Three pieces take the third as the port. Two pieces take a numeric
// second, else 443 when the first contains "https" and 80 otherwise. A single piece must itself be
// the port. Port text that is no integer raises EConvertError.
uint16_t TUtilities::GetPortFromURLString(std::string_view AValue) {
    if (AValue.ends_with('/')) AValue.remove_suffix(1);
    const auto pieces = SplitAtColons(AValue);
    int32_t port;
    if (pieces.size() == 3) {
        port = StrToInt(pieces[2]);
    } else if (pieces.size() == 2) {
        if (IsNumericPiece(pieces[1]))
            port = StrToInt(pieces[1]);
        else
            port = pieces[0].find("https") != std::string_view::npos ? 443 : 80;
    } else {
        port = StrToInt(AValue);
    }
    // Keeps the low 16 bits: 70000 gives 4464, and -1 gives 65535.
    return static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xFFFF);
}

int32_t TUtilities::StrToInt(std::string_view AValue) {
    int32_t value = 0;
    if (!TryStrToInt(AValue, value)) ThrowNotAnInteger(AValue);
    return value;
}

int64_t TUtilities::StrToInt64(std::string_view AValue) {
    int64_t value = 0;
    if (!TryStrToInt64(AValue, value)) ThrowNotAnInteger(AValue);
    return value;
}

bool TUtilities::TryStrToInt(std::string_view AValue, int32_t& AResult) {
    int64_t value = 0;
    // Parsed at 64 bits and checked against the int32 bounds before narrowing.
    if (!ParseIntegerText(AValue, INT32_MIN, INT32_MAX, value)) return false;
    AResult = static_cast<int32_t>(value);
    return true;
}

bool TUtilities::TryStrToInt64(std::string_view AValue, int64_t& AResult) {
    return ParseIntegerText(AValue, INT64_MIN, INT64_MAX, AResult);
}

int32_t TUtilities::StrToIntDef(std::string_view AValue, int32_t ADefault) {
    int32_t value = 0;
    return TryStrToInt(AValue, value) ? value : ADefault;
}

// Text that is no integer raises from StrToInt64; an integer below 0 or above 0xFFFFFFFF raises
// the range error.
uint32_t TUtilities::StrToUInt32(std::string_view AValue) {
    const int64_t value = StrToInt64(AValue);
    if (value < 0 || value > 0xFFFFFFFFLL)
        throw EConvertError(Format("\"0x%.16x\" is not within range of Cardinal data type", value));
    return static_cast<uint32_t>(value);
}

uint32_t TUtilities::StrToUInt32Def(std::string_view AValue, uint32_t ADefault) {
    int64_t value = 0;
    // Falls back to ADefault both for text that is no integer and for values outside
    // 0..0xFFFFFFFF.
    if (!TryStrToInt64(AValue, value) || value < 0 || value > 0xFFFFFFFFLL) return ADefault;
    return static_cast<uint32_t>(value);
}

bool TUtilities::TryStrToUInt32Bits(std::string_view AValue, uint32_t& AResult) {
    int64_t value = 0;
    // Accepts INT32_MIN to UINT32_MAX and keeps the 32-bit pattern: "-1" and "4294967295" both
    // give 0xFFFFFFFF, while "-2147483649" fails.
    if (!ParseIntegerText(AValue, INT32_MIN, UINT32_MAX, value)) return false;
    AResult = static_cast<uint32_t>(value);
    return true;
}

uint32_t TUtilities::StrToUInt32Bits(std::string_view AValue) {
    uint32_t value = 0;
    if (!TryStrToUInt32Bits(AValue, value)) ThrowNotAnInteger(AValue);
    return value;
}

uint32_t TUtilities::StrToUInt32BitsDef(std::string_view AValue, uint32_t ADefault) {
    uint32_t value = 0;
    return TryStrToUInt32Bits(AValue, value) ? value : ADefault;
}
