#pragma once
// Text at the level of its bytes: hexadecimal digits, ASCII case, control characters,
// Base64, the scan of eight bytes at a time, and the text of a file by its byte-order mark.
// Nothing here looks at the C library's locale: the service sets the user's, and a byte
// must mean the same under every one ("i" upper-cases to "I" in Turkish as well).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// ---- hexadecimal digits --------------------------------------------------------------

// '7' => 7, 'b' and 'B' => 11; -1 for any other character.
int HexDigitValue(char AChar);
// The digit of the low four bits: 11 => 'B' (UpperHexDigit) or 'b' (LowerHexDigit).
char UpperHexDigit(unsigned AValue);
char LowerHexDigit(unsigned AValue);
// The byte a percent escape at AText[AIndex] stands for: "%3D" => '=' (0x3D); -1 where no
// '%' and two hexadecimal digits stand ("%", "%4", "%G1", "a").
int PercentEscapeValue(std::string_view AText, std::size_t AIndex);

// ---- ASCII case ----------------------------------------------------------------------
// Only 'a'..'z' and 'A'..'Z' change; every other byte, those of UTF-8 among them, stays.

char AsciiUpper(char AChar);
char AsciiLower(char AChar);
std::string AsciiUpperCase(std::string_view AText);  // "https" => "HTTPS", "é" stays
std::string AsciiLowerCase(std::string_view AText);
bool EqualsNoCase(std::string_view A, std::string_view B);  // "Hex(2)" ~ "HEX(2)"
bool StartsWithNoCase(std::string_view AText, std::string_view APrefix);

// ---- control characters --------------------------------------------------------------

// C0 (below 32) and DEL: the controls of a single byte.
bool IsControlCharacter(char AChar);
// The length of the control character of UTF-8 text at AText[AIndex]: 1 for C0 and DEL, 2 for
// C1 (U+0080..U+009F, the bytes 0xC2 0x80..0x9F), 3 for the characters that break a line or
// turn the direction of what follows in a viewer (U+2028 LINE SEPARATOR, U+2029 PARAGRAPH
// SEPARATOR, and the bidirectional controls U+200E, U+200F, U+202A..U+202E, U+2066..U+2069),
// 0 for anything else.
//   "a\x01" at 1 => 1     "\xC2\x85" at 0 => 2     "\xE2\x80\xAE" (U+202E) at 0 => 3
//   "\xC2\xA0" (no-break space) at 0 => 0           "\xE2\x80\x8B" (zero width space) => 0
std::size_t ControlCharacterLength(std::string_view AText, std::size_t AIndex);
// Whether UTF-8 text holds a control character in that sense.
bool HoldsControlCharacter(std::string_view AText);

// ---- Base64 (RFC 4648: "+", "/" and "=" padding) -------------------------------------

// Appends the bytes as one line: "foob" => "Zm9vYg==".
void AppendBase64(std::string& AOut, std::string_view ABytes);
// Strict: a length of whole groups, padding only at the end, nothing outside the alphabet.
//   "dTpw" => "u:p"    "Zm8=" => "fo"    "Zm8", "Zm=8", "Zm 8" => nullopt
std::optional<std::string> DecodeBase64(std::string_view AText);
// Forgiving, for text that went through files and editors: every character outside the
// alphabet ("=" too) is skipped and an incomplete last group dropped.
//   "Zm9v\r\nYmFy" => "foobar"    "Zm==9v" => "foo"    "Zm9vY" => "foo"
std::string DecodeBase64Skipping(std::string_view AText);

// ---- eight bytes at a time -----------------------------------------------------------
// Long runs of plain bytes (a record, a request body of mebibytes) are passed over a word of
// eight bytes at a time. A test below is nonzero when some byte of the word is what it asks
// for; where one is, a borrow may set a further flag, so a flagged word says only that it
// holds one, and the caller looks at its bytes one by one.

namespace word {

inline constexpr uint64_t EachByte = 0x0101010101010101;
inline constexpr uint64_t HighBits = 0x8080808080808080;

// A byte of 0x80 or above: not ASCII.
constexpr uint64_t HoldsHighByte(uint64_t AWord) { return AWord & HighBits; }
// A byte below ALimit (at most 0x80): HoldsByteBelow(w, 0x20) asks for a C0 control.
constexpr uint64_t HoldsByteBelow(uint64_t AWord, unsigned char ALimit) {
    return (AWord - EachByte * ALimit) & ~AWord & HighBits;
}
// A byte equal to AByte.
constexpr uint64_t HoldsByte(uint64_t AWord, char AByte) {
    const uint64_t zeroWhereEqual = AWord ^ (EachByte * static_cast<unsigned char>(AByte));
    return (zeroWhereEqual - EachByte) & ~zeroWhereEqual & HighBits;
}

// The start of the first word of eight bytes from ANext on that AFlags flags, or of the tail
// shorter than a word when none does. Give a lambda, which the loop inlines, rather than a
// function's address.
template <typename TFlags>
const char* SkipUnflagged(const char* ANext, const char* AEnd, TFlags AFlags) {
    uint64_t bytes;
    while (AEnd - ANext >= 8 && (std::memcpy(&bytes, ANext, 8), !AFlags(bytes))) ANext += 8;
    return ANext;
}

}  // namespace word

// How many bytes at the start of the text are ASCII: "ab\xC3\xA9" => 2. Inline: the code page
// conversions ask once per run.
inline std::size_t AsciiRunLength(std::string_view AText) {
    const char* const end = AText.data() + AText.size();
    const char* next =
        word::SkipUnflagged(AText.data(), end, [](uint64_t AWord) { return word::HoldsHighByte(AWord) != 0; });
    while (next < end && static_cast<unsigned char>(*next) < 0x80) ++next;
    return static_cast<std::size_t>(next - AText.data());
}

// ---- UTF-8 -----------------------------------------------------------------------------
// Well-formed UTF-8, as the Unicode standard defines it: no stray or missing continuation
// bytes, no overlong forms, no UTF-16 surrogates, nothing beyond U+10FFFF (IsUtf8 in
// platform/CodePage.h asks it of a whole text).
//   Utf8SequenceLength("A", 0) == 1        Utf8SequenceLength("\xC3\xA9", 0) == 2
//   Utf8SequenceLength("\xE2\x82", 0) == 0 (cut short)
//   Utf8SequenceLength("\xC0\xAF", 0) == 0 (overlong)   "\xED\xA0\x80" (a surrogate) likewise

// The length of the well-formed sequence that starts at AText[AIndex] (AIndex < size),
// 0 when the bytes there are none.
std::size_t Utf8SequenceLength(std::string_view AText, std::size_t AIndex);

// Appends the one to four bytes of a code point (at most U+10FFFF): 0xE9 => "\xC3\xA9".
void AppendUtf8(std::string& AOut, char32_t ACodePoint);

// ---- text files by their byte-order mark ---------------------------------------------

// UTF-16 code units of little- or big-endian bytes; an odd last byte is dropped.
std::u16string Utf16Units(std::string_view ABytes, bool ABigEndian);
// The text of a file as UTF-8, as a string list loads it: the byte-order mark picks the
// encoding (UTF-16LE "\xFF\xFE", UTF-16BE "\xFE\xFF", UTF-8 "\xEF\xBB\xBF") and is dropped;
// without one the bytes are in the ANSI code page (Windows-1252).
std::string TextByByteOrderMark(std::string_view ABytes);
// The lines of a text; CR LF, LF and CR each end one, and the end of the text ends the last:
//   "a\r\nb\rc\n" => {"a", "b", "c"}     "a\n\nb" => {"a", "", "b"}     "" => {}
std::vector<std::string> SplitLines(std::string_view AText);

}  // namespace plat
