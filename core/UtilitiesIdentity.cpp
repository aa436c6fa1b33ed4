// The identity, address and timestamp helpers of TUtilities.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Utilities.h"
#include "platform/CodePage.h"
#include "platform/HostIdentity.h"
#include "platform/MachineRoot.h"
#include "platform/TextBytes.h"

namespace {

// Implements the identity, address and timestamp helpers of TUtilities on top of the plat layer:
// user and host names, SIDs for Unix users, dotted quads, ISO 8601 text, character classes and
// digit grouping. The three SID writers share one byte layout, read through AuthorityText,
// Authority48 and LittleEndian32, and one message for malformed bytes. Host-name failures become
// exceptions, except in GetLocalMachineName, which gives empty text. The timestamp readers cut
// fields at fixed 1-based positions through Copy, and MillisecondsOfFraction turns any fraction
// into a three-digit millisecond count. None of the helpers here keeps state between calls.
const char* const InvalidSidMessage = "Invalid Security ID Exception";

// The longest NetBIOS computer name.
constexpr size_t MaxComputerNameLength = 15;

// Pieces of AText between every ASeparator, empty ones kept:
// "1..2" => "1", "", "2".
std::vector<std::string_view> SplitAt(std::string_view AText, char ASeparator) {
    // Each separator found closes a piece, and the text after the last one is always pushed, so
    // empty text gives one empty piece and "1.2.3" gives three, which DottedQuadToUInt32 rejects.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t found = AText.find(ASeparator); found != std::string_view::npos;
         found = AText.find(ASeparator, start)) {
        pieces.push_back(AText.substr(start, found - start));
        start = found + 1;
    }
    pieces.push_back(AText.substr(start));
    return pieces;
}

// ACount characters from the 1-based position AIndex, fewer where the text
// ends first: Copy("2024-03-05", 6, 2) => "03", Copy("2024", 6, 2) => "".
std::string_view Copy(std::string_view AText, size_t AIndex, size_t ACount) {
    // A start past the end gives empty text, because substr would throw once AIndex - 1 exceeded
    // the size.
    if (AIndex > AText.size()) {
        return std::string_view();
    }
    return AText.substr(AIndex - 1, ACount);
}

// The first ACount characters (code points) of UTF-8 text.
std::string FirstCharacters(const std::string& AText, size_t ACount) {
    size_t characters = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        // UTF-8 continuation bytes have the top bits 10; only lead bytes and ASCII bytes start a
        // character.
        const bool startsCharacter = (static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80;
        // Cuts at the byte that starts character number ACount + 1, so no sequence is split:
        // "ABCDE" with 3 stops at index 3 and gives "ABC". Shorter text comes back whole.
        if (startsCharacter && characters++ == ACount) {
            return AText.substr(0, i);
        }
    }
    return AText;
}

std::string NetBiosName(const std::string& AHostName) {
    // With no dot, find gives npos and substr keeps the whole name. The text is upper-cased before
    // the 15-character cut.
    return FirstCharacters(plat::AsciiUpperCase(AHostName.substr(0, AHostName.find('.'))), MaxComputerNameLength);
}

uint32_t LittleEndian32(std::span<const uint8_t, 4> ABytes) {
    // Least significant byte first: 15 00 00 00 => 21.
    return static_cast<uint32_t>(ABytes[0]) | static_cast<uint32_t>(ABytes[1]) << 8 |
           static_cast<uint32_t>(ABytes[2]) << 16 | static_cast<uint32_t>(ABytes[3]) << 24;
}

// The six bytes of an identifier authority, most significant first, as a
// SID's text writes them: in hexadecimal when it needs more than 32 bits
// (00 00 00 00 00 05 => "5", 01 02 03 04 05 06 => "0x010203040506").
std::string AuthorityText(std::span<const uint8_t, 6> AAuthority) {
    // A non-zero byte in the top two means the value needs more than 32 bits, so all twelve
    // hexadecimal digits are written; otherwise the low four bytes are written in decimal.
    if (AAuthority[0] != 0 || AAuthority[1] != 0) {
        return Format("0x%.2x%.2x%.2x%.2x%.2x%.2x", AAuthority[0], AAuthority[1], AAuthority[2], AAuthority[3],
                      AAuthority[4], AAuthority[5]);
    }
    const uint32_t low = static_cast<uint32_t>(AAuthority[2]) << 24 | static_cast<uint32_t>(AAuthority[3]) << 16 |
                         static_cast<uint32_t>(AAuthority[4]) << 8 | static_cast<uint32_t>(AAuthority[5]);
    return Format("%u", low);
}

// The authority as one 48-bit decimal number.
uint64_t Authority48(std::span<const uint8_t, 6> AAuthority) {
    // Shifts each byte in, most significant first. Unlike AuthorityText, it stays decimal even
    // above 32 bits.
    uint64_t value = 0;
    for (uint8_t byte : AAuthority) {
        value = value << 8 | byte;
    }
    return value;
}

// The SID of a Unix user: authority 22 (Unix users and groups), then 1
// (users) and the uid, as the byte form lays it out.
std::array<uint8_t, 16> UnixUserSid(uint32_t AUid) {
    // Revision 1, two sub-authorities, authority 00 00 00 00 00 16 (22), sub-authority 1, then the
    // uid least significant byte first. SIDToStr turns uid 1000 into "S-1-22-1-1000".
    return {1,
            2,
            0,
            0,
            0,
            0,
            0,
            22,
            1,
            0,
            0,
            0,
            static_cast<uint8_t>(AUid),
            static_cast<uint8_t>(AUid >> 8),
            static_cast<uint8_t>(AUid >> 16),
            static_cast<uint8_t>(AUid >> 24)};
}

// The three-digit millisecond field of a fraction: "5" => 500, "25" => 250,
// "123456" => 123; 0 when the digits are no integer text.
int MillisecondsOfFraction(std::string_view AFraction) {
    // At most three digits are kept and padded with '0' on the right. "5Z" becomes "5Z0", which is
    // no integer text, so the result is 0.
    std::string digits(AFraction.substr(0, 3));
    digits.resize(3, '0');
    int32_t milliseconds = 0;
    return TUtilities::TryStrToInt(digits, milliseconds) ? milliseconds : 0;
}

// The hours and minutes components of a span: what is left of it after the
// whole days are taken out, each with the span's sign.
void SpanHoursAndMinutes(TUtilities::TTimeSpan ASpan, int& AHours, int& AMinutes) {
    using namespace std::chrono;
    // The remainder keeps the span's sign, so -1 day -5 h leaves -5 h, and -5 h 30 min gives -5
    // and -30.
    const auto withinDay = ASpan % days(1);
    AHours = static_cast<int>(duration_cast<hours>(withinDay).count());
    AMinutes = static_cast<int>(duration_cast<minutes>(withinDay % hours(1)).count());
}

}  // namespace

std::string TUtilities::GetLoggedInUserName() { return plat::UserName(); }

std::string TUtilities::GetLoggedInDomain() {
    const plat::NameLookup host = plat::HostName();
    if (!host.Succeeded()) {
        // The platform's error code and message go into the EOSError unchanged.
        throw EOSError(host.Error, host.Message);
    }
    // Gives the same text as GetLocalMachineName, but throws where that one gives empty text.
    return NetBiosName(host.Name);
}

std::string TUtilities::GetSID(std::string& UserName, std::string& DomainName) {
    // The 80 are counted in code points, so a multi-byte character is never cut.
    UserName = FirstCharacters(GetLoggedInUserName(), 80);
    DomainName = GetLoggedInDomain();
    // Built from the effective uid, so the text always begins "S-1-22-1-".
    return SIDToStr(UnixUserSid(plat::EffectiveUserId()));
}

std::string TUtilities::SIDToStr(std::span<const uint8_t> Input) {
    constexpr size_t headerSize = 8;
    constexpr uint8_t maxSubAuthorities = 15;
    // Checks for an 8-byte header, revision 1, at most 15 sub-authorities, and 4 bytes for each: a
    // count of 2 needs 16 bytes, so 15 bytes throw.
    if (Input.size() < headerSize || Input[0] != 1 || Input[1] > maxSubAuthorities ||
        Input.size() < headerSize + 4 * size_t{Input[1]}) {
        throw Exception(InvalidSidMessage);
    }
    // The revision was checked to be 1, so it is written as a fixed "1" and not read from the
    // bytes.
    std::string text = "S-1-" + AuthorityText(Input.subspan<2, 6>());
    for (size_t i = 0; i < Input[1]; ++i) {
        // Sub-authority i starts at byte 8 + 4i.
        text += Format("-%u", LittleEndian32(Input.subspan(headerSize + 4 * i).first<4>()));
    }
    return text;
}

std::string TUtilities::GetLocalMachineName() {
    const plat::NameLookup host = plat::HostName();
    return host.Succeeded() ? NetBiosName(host.Name) : std::string();
}

std::string TUtilities::GetFQDN() {
    const plat::NameLookup host = plat::HostName();
    if (!host.Succeeded()) {
        throw Exception(Format("GetComputerNameEx failed with error code %d: %s", host.Error, host.Message));
    }
    // The host name from the first lookup is passed to the resolver for its canonical name. Both
    // messages keep the Windows call name.
    const plat::NameLookup canonical = plat::CanonicalHostName(host.Name);
    if (!canonical.Succeeded()) {
        throw Exception(
            Format("GetComputerNameEx failed again with error code %d: %s", canonical.Error, canonical.Message));
    }
    return canonical.Name;
}

std::string TUtilities::GetMachineGUID() { return plat::MachineGuid(); }

std::string TUtilities::GetFullyQualifiedDomainName(std::string_view AIPAddress) {
    // Windows wants its socket library started around the lookup (WSAStartup,
    // with a table of messages for the ways that start can fail). The resolver
    // here needs no start, so there is no such failure to report.
    const uint32_t address = plat::InetAddr(plat::Utf8ToAnsi(AIPAddress));
    // The true requires a name, so an address without one fails here instead of coming back as
    // numeric text.
    const plat::NameLookup host = plat::ReverseLookupIPv4(address, true);
    if (!host.Succeeded()) {
        throw Exception(Format("getnameinfo returned erro code %d: %s.", host.Error, host.Message));
    }
    return host.Name;
}

std::unique_ptr<std::map<int32_t, std::string>> TUtilities::GetIPv4Adapters() {
    // Always empty; the caller owns the map.
    return std::make_unique<std::map<int32_t, std::string>>();
}

uint32_t TUtilities::DottedQuadToUInt32(std::string_view ADottedQuadAddress) {
    const std::vector<std::string_view> pieces = SplitAt(ADottedQuadAddress, '.');
    if (pieces.size() != 4) {
        throw EArgumentOutOfRangeException("Invalid dotted quad address");
    }
    uint32_t address = 0;
    for (std::string_view piece : pieces) {
        // Each piece shifts the earlier ones up a byte, so the first piece ends in the top byte.
        // StrToInt throws on a bad piece, and & 0xFF keeps the low byte: 256 => 0, -1 => 255.
        address = address << 8 | (static_cast<uint32_t>(StrToInt(piece)) & 0xFF);
    }
    return address;
}

bool TUtilities::TryDottedQuadToUInt32(std::string_view ADottedQuadAddress, uint32_t& AIPOut) {
    const std::vector<std::string_view> pieces = SplitAt(ADottedQuadAddress, '.');
    if (pieces.size() != 4) {
        return false;
    }
    uint32_t address = 0;
    for (std::string_view piece : pieces) {
        int32_t byte = 0;
        // Unlike DottedQuadToUInt32, out-of-range pieces are refused here. AIPOut is written only
        // after all four pieces pass.
        if (!TryStrToInt(piece, byte) || byte < 0 || byte > 255) {
            return false;
        }
        address = address << 8 | static_cast<uint32_t>(byte);
    }
    AIPOut = address;
    return true;
}

std::string TUtilities::UInt32ToDottedQuad(uint32_t AUInt32Address) {
    return Format("%d.%d.%d.%d", AUInt32Address >> 24, (AUInt32Address >> 16) & 0xFF, (AUInt32Address >> 8) & 0xFF,
                  AUInt32Address & 0xFF);
}

uint32_t TUtilities::HostToNetworkByteOrder(uint32_t AUInt32Address) {
    // Decided at compile time. A little-endian host swaps the bytes (0x01020304 => 0x04030201); a
    // big-endian host is already in network order.
    if constexpr (std::endian::native == std::endian::little) {
        return __builtin_bswap32(AUInt32Address);
    }
    return AUInt32Address;
}

uint32_t TUtilities::NetworkToHostByteOrder(uint32_t AUInt32Address) {
    // The same four bytes turned round: the swap is its own inverse.
    return HostToNetworkByteOrder(AUInt32Address);
}

TDateTime TUtilities::ConvertIso8601StringToDateTime(std::string_view ADateTimeString) {
    std::string text(ADateTimeString);
    // Requires the first 'Z' to be the last character, so text with an earlier 'Z' keeps its final
    // 'Z'.
    const bool endedInZulu = !text.empty() && text.find('Z') == text.size() - 1;
    if (endedInZulu) {
        text.pop_back();
    }
    // Exactly one 'T' is allowed: "2024-03-05" and text with two 'T's both throw.
    const std::vector<std::string_view> pieces = SplitAt(text, 'T');
    if (pieces.size() != 2) {
        throw EConvertError(Format("Invalid Iso 8601 DateTime %s", text));
    }
    const std::string_view date = pieces[0];
    const std::string_view time = pieces[1];

    int32_t year = 0, month = 0, day = 0;
    // Year 1-4, month 6-7, day 9-10; separators are not examined. A short date gives empty pieces,
    // which fail TryStrToInt.
    if (!TryStrToInt(Copy(date, 1, 4), year) || !TryStrToInt(Copy(date, 6, 2), month) ||
        !TryStrToInt(Copy(date, 9, 2), day)) {
        throw EConvertError(Format("Invalid Iso 8601 Date Part %s", text));
    }
    int32_t hour = 0, minute = 0, second = 0;
    // Hour 1-2, minutes 4-5, seconds 7-8 of the time part.
    if (!TryStrToInt(Copy(time, 1, 2), hour) || !TryStrToInt(Copy(time, 4, 2), minute) ||
        !TryStrToInt(Copy(time, 7, 2), second)) {
        throw EConvertError(Format("Invalid Iso 8601 Time Part %s", text));
    }
    // "09.5" => 500 ms. With more than one "." ("09.5.1") the fraction still
    // starts after the first one, unless the text ended in "Z".
    int milliseconds = 0;
    const size_t dots = static_cast<size_t>(std::count(time.begin(), time.end(), '.'));
    if (dots == 1 || (dots > 1 && !endedInZulu)) {
        // The fraction is everything after the first '.'; MillisecondsOfFraction gives 0 unless
        // its first three characters, padded, are digits.
        milliseconds = MillisecondsOfFraction(time.substr(time.find('.') + 1));
    }
    return EncodeDateTime(year, month, day, hour, minute, second, milliseconds);
}

TDateTime TUtilities::ISOTimestampStringToDateTime(std::string_view AValue) {
    // StrToInt throws EConvertError for any field that is no integer text. "2024-03-05" has no
    // hour, so it throws.
    const int32_t year = StrToInt(Copy(AValue, 1, 4));
    const int32_t month = StrToInt(Copy(AValue, 6, 2));
    const int32_t day = StrToInt(Copy(AValue, 9, 2));
    const int32_t hour = StrToInt(Copy(AValue, 12, 2));
    const int32_t minute = StrToInt(Copy(AValue, 15, 2));
    const int32_t second = StrToInt(Copy(AValue, 18, 2));

    // Index 19 is the 20th character, the one right after the seconds.
    std::string_view fraction = AValue.size() > 19 ? AValue.substr(19) : std::string_view();
    if (!fraction.empty() && fraction.front() == '.') {
        fraction.remove_prefix(1);
    }
    size_t digits = 0;
    // Counting stops at the first non-digit, such as 'Z' or '+', so "7Z" gives "7".
    while (digits < fraction.size() && IsNumeric(static_cast<unsigned char>(fraction[digits]))) {
        ++digits;
    }
    // "7" => 700, "75" => 750, "1239999" => 123, none => 0.
    const int milliseconds = MillisecondsOfFraction(fraction.substr(0, digits));
    return EncodeDateTime(year, month, day, hour, minute, second, milliseconds);
}

TUtilities::TTimeSpan TUtilities::ISOTimestampStringToOffset(std::string_view AValue) {
    // A final 'Z' means a zero offset, whatever comes before it.
    if (!AValue.empty() && AValue.back() == 'Z') {
        return TTimeSpan::zero();
    }
    // Past "2024-03-05T14:07:09." and the fraction's digits to the sign.
    std::string_view offset = AValue.size() > 20 ? AValue.substr(20) : std::string_view();
    // Trace: "...09.750+01:30" leaves "750+01:30", and dropping up to the '+' gives "+01:30", from
    // which Copy takes "01" and "30". With no sign, min turns npos into the size, the text
    // empties, and StrToInt throws.
    offset.remove_prefix(std::min(offset.find_first_of("+-"), offset.size()));
    const int32_t hours = StrToInt(Copy(offset, 2, 2));
    const int32_t minutes = StrToInt(Copy(offset, 5, 2));
    const TTimeSpan span = std::chrono::hours(hours) + std::chrono::minutes(minutes);
    // The sign applies to the whole span: "-05:30" gives -(5 h + 30 min).
    return offset.starts_with('-') ? -span : span;
}

std::string TUtilities::DateTimeToISOTimestampString(TDateTime ADateTime) {
    int year, month, day, hour, minute, second, millisecond;
    DecodeDateTime(ADateTime, year, month, day, hour, minute, second, millisecond);
    // The millisecond field always has three digits, and "Z" is always added.
    return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", year, month, day, hour, minute, second, millisecond);
}

std::string TUtilities::DateTimeToISOTimestampString(TDateTime ADateTime, TTimeSpan ATimeSpan) {
    // A zero span is written in the "Z" form.
    if (ATimeSpan == TTimeSpan::zero()) {
        return DateTimeToISOTimestampString(ADateTime);
    }
    int year, month, day, hour, minute, second, millisecond;
    DecodeDateTime(ADateTime, year, month, day, hour, minute, second, millisecond);
    int spanHours, spanMinutes;
    SpanHoursAndMinutes(ATimeSpan, spanHours, spanMinutes);
    // The sign comes from the whole span and both fields are written as magnitudes; whole days are
    // lost, so a 25 h span writes "+01:00".
    return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d%s%.2d:%.2d", year, month, day, hour, minute, second, millisecond,
                  ATimeSpan < TTimeSpan::zero() ? "-" : "+", std::abs(spanHours), std::abs(spanMinutes));
}

TDateTime TUtilities::GetFileModDate(const std::string& AFileName) {
    // FindFirstMatch gives no value when nothing matches AFileName.
    const std::optional<plat::PatternMatch> match = plat::FindFirstMatch(AFileName);
    if (!match) {
        // The same answer as the file-time helpers give for a file they cannot read.
        return -1.0;
    }
    return UnixMillisecondsToDateTime(match->LastWriteTimeMs);
}

std::string TUtilities::ByteArrayToSidString(std::span<const uint8_t> AByteArray, int32_t ArrayLength) {
    // ArrayLength is only compared with 0; the span's own size guards the read.
    if (ArrayLength == 0) {
        return std::string();
    }
    if (AByteArray.size() < 6) {
        throw Exception(InvalidSidMessage);
    }
    // Only the first six bytes are read, as the authority; no header is expected.
    return AuthorityText(AByteArray.first<6>());
}

std::string TUtilities::BytesToSidString(std::span<const uint8_t> AByteArray, int32_t ArrayLength) {
    if (ArrayLength == 0) {
        return std::string();
    }
    if (AByteArray.size() < 8) {
        throw Exception(InvalidSidMessage);
    }
    // Unlike SIDToStr, the revision byte is printed as it stands and not checked, and the
    // authority is always one decimal number.
    std::string text = Format("S-%u-%u", AByteArray[0], Authority48(AByteArray.subspan<2, 6>()));
    int64_t offset = 8;
    // Stops after byte 1's count or when offset reaches ArrayLength, whichever comes first: a
    // count of 2 with ArrayLength 12 reads one sub-authority.
    for (int count = AByteArray[1]; count > 0 && offset < ArrayLength; --count, offset += 4) {
        // A sub-authority that runs past the span throws.
        if (static_cast<uint64_t>(offset) + 4 > AByteArray.size()) {
            throw Exception(InvalidSidMessage);
        }
        text += Format("-%u", LittleEndian32(AByteArray.subspan(static_cast<size_t>(offset)).first<4>()));
    }
    return text;
}

std::string TUtilities::StreamToSidString(std::istream& AStream) {
    // Seeks to the end to learn the stream's length as an offset, then goes back, so reading
    // starts at the caller's position.
    const std::streampos position = AStream.tellg();
    AStream.seekg(0, std::ios::end);
    const std::streamoff size = AStream.tellg();
    AStream.seekg(position);
    // An empty stream gives empty text without a read.
    if (size <= 0) {
        return std::string();
    }
    std::streamoff read = 0;
    const auto readBytes = [&](std::span<uint8_t> ABytes) {
        // A short read throws; read counts the bytes taken, which the loop compares with size.
        if (!AStream.read(reinterpret_cast<char*>(ABytes.data()), static_cast<std::streamsize>(ABytes.size()))) {
            throw Exception(InvalidSidMessage);
        }
        read += static_cast<std::streamoff>(ABytes.size());
    };
    std::array<uint8_t, 8> header{};
    readBytes(header);
    std::string text = Format("S-%u-%u", header[0], Authority48(std::span(header).subspan<2, 6>()));
    // Stops after byte 1's count or once read reaches size.
    for (int count = header[1]; count > 0 && read < size; --count) {
        std::array<uint8_t, 4> subAuthority{};
        readBytes(subAuthority);
        text += Format("-%u", LittleEndian32(subAuthority));
    }
    return text;
}

bool TUtilities::IsAlpha(char16_t AChar) {
    // '-' counts as a letter, so ExtractAlphaNumericStr keeps hyphenated runs together; no
    // character beyond Basic Latin matches.
    return (AChar >= u'a' && AChar <= u'z') || (AChar >= u'A' && AChar <= u'Z') || AChar == u'-';
}

bool TUtilities::IsNumeric(char16_t AChar) { return AChar >= u'0' && AChar <= u'9'; }

bool TUtilities::IsAlphaNumeric(char16_t AChar) { return IsAlpha(AChar) || IsNumeric(AChar); }

std::string TUtilities::ExtractAlphaNumericStr(std::string& VString) {
    // Every character of the run is ASCII, so a byte of a longer UTF-8
    // sequence always ends it.
    const auto end = std::find_if_not(VString.begin(), VString.end(),
                                      [](char c) { return IsAlphaNumeric(static_cast<unsigned char>(c)); });
    // When the first character is not alphanumeric, the run is empty and VString is unchanged.
    std::string run(VString.begin(), end);
    VString.erase(VString.begin(), end);
    return run;
}

std::string TUtilities::IntToStrWithSeperators(int64_t AValue) {
    const std::string text = std::to_string(AValue);
    // For a negative value, the '-' is copied first and left out of the grouping.
    const size_t firstDigit = AValue < 0 ? 1 : 0;
    std::string grouped = text.substr(0, firstDigit);
    const size_t digits = text.size() - firstDigit;
    for (size_t i = 0; i < digits; ++i) {
        // A comma goes before digit i when the digits left are a multiple of 3: for 1234567, at i
        // = 1 and i = 4. i > 0 stops a leading comma on "123456".
        if (i > 0 && (digits - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += text[firstDigit + i];
    }
    return grouped;
}

// The cast keeps only the low 32 bits of the count.
uint32_t TUtilities::MemoryUsed() { return static_cast<uint32_t>(plat::AllocatedHeapBytes()); }
