#pragma once
// Stateless class-level helpers shared by both programs. Never instantiated;
// any thread may call any of them at any time.

#include <chrono>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/DateTime.h"

class TUtilities {
public:
    TUtilities() = delete;

    // ---- Date-time text, registry form settings, folders, files, versions,
    // ---- streams, base addresses, integer text

    // The fixed date-time text "YYYY-MMM-DD hh:nn:ss", month in upper-case
    // English, milliseconds dropped: 2024-03-05 14:07:09.750 => "2024-MAR-05 14:07:09".
    static std::string ConvertDateTimeToString(TDateTime ADateTime);
    // Its reader, by character position; separators are not examined:
    // "2024/Mar/05T14.07.09" => 2024-03-05 14:07:09. EConvertError on bad text.
    static TDateTime ConvertDateTimeString(std::string_view ADateTimeString);

    // Per-user window settings under HKCU "Software\Brevasko\WinPlinthar\<AFormName>".
    // Readers never create the key: missing key or value gives "" / 0; a value
    // of the wrong type throws ERegistryException "Invalid data type for '<name>'".
    // Writers create the key; false when it cannot be created; a failing write
    // throws ERegistryException "Failed to set data for '<name>'".
    static std::string GetFormKey(std::string_view AFormName, std::string_view AValueName);
    static int32_t GetIntegerFormKey(std::string_view AFormName, std::string_view AValueName);
    static bool SetFormKey(std::string_view AFormName, std::string_view AValueName, std::string_view AValue);
    static bool SetIntegerFormKey(std::string_view AFormName, std::string_view AValueName, int32_t AValue);

    // Shell special folders (CSIDL numbers), without a trailing separator.
    static std::string GetSpecialFolder(int ACSIDL);
    static std::string MyDocumentsDir();
    static std::string AppDataDir();
    static std::string AppDataDirNonRoaming();
    static std::string CommonAppDataDir();

    // Size in bytes, -1 when the file's attributes cannot be read.
    static int64_t GetFileSize(const std::string& AFileName);
    // Local time with the two-second resolution of the DOS date-time form
    // (10:00:01.9 => 10:00:00); -1.0 when the attributes cannot be read.
    static TDateTime GetFileCreationTime(const std::string& AFileName);
    static TDateTime GetFileLastWriteTime(const std::string& AFileName);

    // The four file-version numbers embedded in a program file; false and all
    // four 0 when it has none.
    static bool GetVersionInfo(const std::string& AFileName, int32_t& AMajorVersion, int32_t& AMinorVersion,
                               int32_t& AReleaseVersion, int32_t& ABuildNumber);

    // The bytes from the stream's position to its end (all of them when it
    // stands at its end), decoded from Windows-1252 to UTF-8. Leaves the
    // stream at its end.
    static std::string StreamToString(std::istream& Stream);

    // Scheme and host, and port, of a base address:
    //   "http://127.0.0.1:4200" => "http://127.0.0.1", 4200
    //   "127.0.0.1:4200"        => "http://127.0.0.1", 4200
    //   "https://127.0.0.1"     => "https://127.0.0.1", 443
    static std::string GetURLFromURLString(std::string_view AValue);
    static uint16_t GetPortFromURLString(std::string_view AValue);

    // Integer text: optional leading spaces, optional "+" or "-", then decimal
    // digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing
    // after the digits; the value must fit the width read. Otherwise
    // EConvertError "'<text>' is not a valid integer value".
    static int32_t StrToInt(std::string_view AValue);
    static int64_t StrToInt64(std::string_view AValue);
    static bool TryStrToInt(std::string_view AValue, int32_t& AResult);
    static bool TryStrToInt64(std::string_view AValue, int64_t& AResult);
    static int32_t StrToIntDef(std::string_view AValue, int32_t ADefault);

    // Integer text read as 64 bits, then checked for 0..4294967295:
    //   "4294967296" => EConvertError "\"0x0000000100000000\" is not within range of Cardinal data type"
    static uint32_t StrToUInt32(std::string_view AValue);
    // ADefault for bad text or a value out of range; never throws.
    static uint32_t StrToUInt32Def(std::string_view AValue, uint32_t ADefault);
    // A 32-bit field that the model keeps unsigned but that peers have long sent
    // signed: integer text from -2147483648 to 4294967295, kept as its 32-bit
    // pattern, so "-1" and "4294967295" both read as 4294967295 and every value
    // written unsigned reads back. Other text: EConvertError "'<text>' is not a
    // valid integer value" (the Def form gives ADefault instead).
    static bool TryStrToUInt32Bits(std::string_view AValue, uint32_t& AResult);
    static uint32_t StrToUInt32Bits(std::string_view AValue);
    static uint32_t StrToUInt32BitsDef(std::string_view AValue, uint32_t ADefault);

    // ---- Identity of the user and the machine, name lookups, IPv4 dotted
    // ---- quads and byte order, ISO 8601 timestamps, SID text, character
    // ---- classes, digit grouping, memory in use (UtilitiesIdentity.cpp)

    // A signed duration in 100-nanosecond ticks, as a time-zone offset is kept.
    using TTimeSpan = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

    // The login name of the effective user, and the domain of that account:
    // for the local accounts of this machine the machine's name, as
    // GetLocalMachineName gives it. EOSError when the host name cannot be read.
    static std::string GetLoggedInUserName();
    static std::string GetLoggedInDomain();
    // Both of the above (the user name cut to 80 characters) and the user's
    // SID text, the Unix-user form "S-1-22-1-<uid>".
    static std::string GetSID(std::string& UserName, std::string& DomainName);
    // A SID in its byte form (revision, count, 6 authority bytes most
    // significant first, count 32-bit sub-authorities least significant byte
    // first) as text: "S-1-5-32-544". Exception "Invalid Security ID
    // Exception" when the revision is not 1, there are more than 15
    // sub-authorities or the bytes end before the SID does.
    static std::string SIDToStr(std::span<const uint8_t> Input);

    // The host name up to its first dot, upper-cased, at most 15 characters
    // ("build7.example.org" => "BUILD7"); empty when it cannot be read.
    static std::string GetLocalMachineName();
    // The host's canonical name from the resolver. Exception
    // "GetComputerNameEx failed with error code %d: %s" when the host name
    // cannot be read, "... failed again ..." when the resolver cannot name it.
    static std::string GetFQDN();
    // /etc/machine-id as a GUID, "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4";
    // empty when it cannot be read.
    static std::string GetMachineGUID();
    // The host name of a dotted quad by reverse lookup, a name being required.
    // Exception "getnameinfo returned erro code %d: %s." with the resolver's
    // code and text.
    static std::string GetFullyQualifiedDomainName(std::string_view AIPAddress);
    // A new, empty map; no adapters are listed.
    static std::unique_ptr<std::map<int32_t, std::string>> GetIPv4Adapters();

    // "192.168.1.2" <=> 0xC0A80102 (the first piece is the most significant
    // byte). DottedQuadToUInt32 takes the low 8 bits of each piece
    // ("1.2.3.256" => 0x01020300) and throws EArgumentOutOfRangeException
    // "Invalid dotted quad address" unless there are four pieces, EConvertError
    // for a piece that is no integer text. The Try form wants four pieces of
    // 0..255 and leaves AIPOut alone when it returns false.
    static uint32_t DottedQuadToUInt32(std::string_view ADottedQuadAddress);
    static bool TryDottedQuadToUInt32(std::string_view ADottedQuadAddress, uint32_t& AIPOut);
    static std::string UInt32ToDottedQuad(uint32_t AUInt32Address);
    static uint32_t HostToNetworkByteOrder(uint32_t AUInt32Address);
    static uint32_t NetworkToHostByteOrder(uint32_t AUInt32Address);

    // ISO 8601 readers and writers; the clock time is taken and written as it
    // stands, with no time-zone conversion.
    //   "2024-03-05T14:07:09.5Z" => 2024-03-05 14:07:09.500
    // Exceptions (EConvertError) "Invalid Iso 8601 DateTime %s", "Invalid Iso
    // 8601 Date Part %s", "Invalid Iso 8601 Time Part %s"; conversion errors
    // for an impossible date or time.
    static TDateTime ConvertIso8601StringToDateTime(std::string_view ADateTimeString);
    // By position: year 1-4, month 6-7, day 9-10, hour 12-13, minutes 15-16,
    // seconds 18-19, then an optional "." and a fraction ("2024-03-05T14:07:09.7Z"
    // => 14:07:09.700). Whatever follows the fraction is ignored.
    static TDateTime ISOTimestampStringToDateTime(std::string_view AValue);
    // "2024-03-05T14:07:09.750+01:30" => +1 h 30 min, "...-05:00" => -5 h,
    // "...Z" => 0. Text without a sign after the fraction is a conversion error.
    static TTimeSpan ISOTimestampStringToOffset(std::string_view AValue);
    // "2024-03-05T14:07:09.750Z"; with a non-zero span "2024-03-05T14:07:09.750+01:30"
    // (whole days of the span are not written).
    static std::string DateTimeToISOTimestampString(TDateTime ADateTime);
    static std::string DateTimeToISOTimestampString(TDateTime ADateTime, TTimeSpan ATimeSpan);

    // The last-write time (local) of the first entry, in name order, that
    // AFileName matches ("*" and "?" are wildcards); -1.0 when none does.
    static TDateTime GetFileModDate(const std::string& AFileName);

    // SID text from its byte form (layout as for SIDToStr); empty for a
    // length of 0, and Exception "Invalid Security ID Exception" when the
    // bytes end before the part to be read.
    //   ByteArrayToSidString: the authority of the first six bytes alone,
    //     00 00 00 00 00 05 => "5", 01 02 03 04 05 06 => "0x010203040506"
    //   BytesToSidString, StreamToSidString (from the stream's position):
    //     01 02 00 00 00 00 00 05 15 00 00 00 FF FF FF FF => "S-1-5-21-4294967295"
    static std::string ByteArrayToSidString(std::span<const uint8_t> AByteArray, int32_t ArrayLength);
    static std::string BytesToSidString(std::span<const uint8_t> AByteArray, int32_t ArrayLength);
    static std::string StreamToSidString(std::istream& AStream);

    // Basic Latin only: IsAlpha is "a".."z", "A".."Z" and "-"; IsNumeric "0".."9".
    static bool IsAlpha(char16_t AChar);
    static bool IsNumeric(char16_t AChar);
    static bool IsAlphaNumeric(char16_t AChar);
    // Takes the leading alphanumeric run off VString: "abc-12 def" gives
    // "abc-12" and leaves " def".
    static std::string ExtractAlphaNumericStr(std::string& VString);
    // 1234567 => "1,234,567", -1234 => "-1,234"; always ",", whatever the locale.
    static std::string IntToStrWithSeperators(int64_t AValue);
    // Bytes the allocator has handed out and not taken back, modulo 2^32.
    static uint32_t MemoryUsed();
};
