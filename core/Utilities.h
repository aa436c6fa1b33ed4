#pragma once
// Stateless class-level helpers shared by both programs. Never instantiated;
// any thread may call any of them at any time.

#include <cstdint>
#include <istream>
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
    static int64_t StrToInt64Def(std::string_view AValue, int64_t ADefault);

    // Integer text read as 64 bits, then checked for 0..4294967295:
    //   "4294967296" => EConvertError "\"0x0000000100000000\" is not within range of Cardinal data type"
    static uint32_t StrToUInt32(std::string_view AValue);
    // ADefault for bad text or a value out of range; never throws.
    static uint32_t StrToUInt32Def(std::string_view AValue, uint32_t ADefault);
};
