/*
 * Implements the byte-level text helpers with plain comparisons and tables of byte values. The
 * case and comparison helpers all fold through AsciiUpper or AsciiLower, and HoldsControlCharacter
 * applies ControlCharacterLength at each index. The Base64 encoder and both decoders share one
 * alphabet and its inverse, Base64Value. TextByByteOrderMark removes the mark, pairs the remaining
 * bytes through Utf16Units and hands them to the conversions of platform/CodePage.h.
 */
#include "platform/TextBytes.h"

#include "platform/CodePage.h"

namespace plat {

namespace {

// Indexed by a six-bit value, always masked with 63, so the literal's terminating NUL is never
// read.
constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of Base64Alphabet. It gives -1 for '=' and for every other outside character; the
// strict decoder then rejects, the forgiving one skips.
int Base64Value(char AChar) {
    if (AChar >= 'A' && AChar <= 'Z') return AChar - 'A';
    if (AChar >= 'a' && AChar <= 'z') return AChar - 'a' + 26;
    if (AChar >= '0' && AChar <= '9') return AChar - '0' + 52;
    if (AChar == '+') return 62;
    if (AChar == '/') return 63;
    return -1;
}

}  // namespace

int HexDigitValue(char AChar) {
    if (AChar >= '0' && AChar <= '9') return AChar - '0';
    if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
    if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
    return -1;
}

int PercentEscapeValue(std::string_view AText, std::size_t AIndex) {
    // AText[AIndex] is read before any bounds test, so AIndex must be below the size. With "%3D"
    // at 0, 0 + 2 < 3 lets both digits be read: 3 * 16 + 13 = 61.
    if (AText[AIndex] != '%' || AIndex + 2 >= AText.size()) return -1;
    const int high = HexDigitValue(AText[AIndex + 1]), low = HexDigitValue(AText[AIndex + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Only the low four bits pick the digit, so 0x1B gives 'B' as 11 does.
char UpperHexDigit(unsigned AValue) { return "0123456789ABCDEF"[AValue & 0xF]; }
char LowerHexDigit(unsigned AValue) { return "0123456789abcdef"[AValue & 0xF]; }

char AsciiUpper(char AChar) { return AChar >= 'a' && AChar <= 'z' ? static_cast<char>(AChar - 'a' + 'A') : AChar; }
char AsciiLower(char AChar) { return AChar >= 'A' && AChar <= 'Z' ? static_cast<char>(AChar - 'A' + 'a') : AChar; }

std::string AsciiUpperCase(std::string_view AText) {
    std::string out(AText);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

std::string AsciiLowerCase(std::string_view AText) {
    std::string out(AText);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// A difference in length answers false before any byte is compared; both sides are folded upward,
// byte by byte.
bool EqualsNoCase(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view AText, std::string_view APrefix) {
    return AText.size() >= APrefix.size() && EqualsNoCase(AText.substr(0, APrefix.size()), APrefix);
}

bool IsControlCharacter(char AChar) {
    const auto u = static_cast<unsigned char>(AChar);
    return u < 0x20 || u == 0x7F;
}

std::size_t ControlCharacterLength(std::string_view AText, std::size_t AIndex) {
    // The single-byte controls are tested first; the multi-byte forms below are recognised only by
    // their lead byte.
    if (IsControlCharacter(AText[AIndex])) return 1;
    const auto lead = static_cast<unsigned char>(AText[AIndex]);
    // Masking with 0xE0 accepts exactly 0x80..0x9F as the second byte: 0xA0 (no-break space) gives
    // 0xA0 and is no control. The size test keeps the second byte's read in range.
    if (lead == 0xC2 && AIndex + 1 < AText.size() && (static_cast<unsigned char>(AText[AIndex + 1]) & 0xE0) == 0x80)
        return 2;
    // U+200E, U+200F, U+2028..U+202E: E2 80 8E, 8F, A8..AE; U+2066..U+2069: E2 81 A6..A9.
    if (lead == 0xE2 && AIndex + 2 < AText.size()) {
        // Only read when two more bytes exist, so a cut-short E2 at the end yields 0.
        const auto second = static_cast<unsigned char>(AText[AIndex + 1]);
        const auto third = static_cast<unsigned char>(AText[AIndex + 2]);
        if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE))) return 3;
        if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
    }
    return 0;
}

// Tests every byte offset, continuation bytes included; those (0x80..0xBF) can never begin a
// match.
bool HoldsControlCharacter(std::string_view AText) {
    for (std::size_t i = 0; i < AText.size(); ++i)
        if (ControlCharacterLength(AText, i) != 0) return true;
    return false;
}

void AppendBase64(std::string& AOut, std::string_view ABytes) {
    // Four characters per started group of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    AOut.reserve(AOut.size() + (ABytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < ABytes.size(); i += 3) {
        // Up to three bytes fill the 24 bits of chunk, and a missing byte stays zero. With "foob"
        // the last group holds only 'b' (0x62): chunk 0x620000 gives 'Y', 'g', then '=' '='.
        uint32_t chunk = static_cast<uint32_t>(static_cast<uint8_t>(ABytes[i])) << 16;
        if (i + 1 < ABytes.size()) chunk |= static_cast<uint32_t>(static_cast<uint8_t>(ABytes[i + 1])) << 8;
        if (i + 2 < ABytes.size()) chunk |= static_cast<uint8_t>(ABytes[i + 2]);
        AOut.push_back(Base64Alphabet[(chunk >> 18) & 63]);
        AOut.push_back(Base64Alphabet[(chunk >> 12) & 63]);
        AOut.push_back(i + 1 < ABytes.size() ? Base64Alphabet[(chunk >> 6) & 63] : '=');
        AOut.push_back(i + 2 < ABytes.size() ? Base64Alphabet[chunk & 63] : '=');
    }
}

std::optional<std::string> DecodeBase64(std::string_view AText) {
    // An empty text passes and decodes to the empty string.
    if (AText.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(AText.size() / 4 * 3);
    for (std::size_t i = 0; i < AText.size(); i += 4) {
        const bool last = i + 4 == AText.size();
        int v[4];
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = AText[i + k];
            // '=' is accepted only in the last group at positions 2 and 3; elsewhere Base64Value
            // gives -1 and decoding fails.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pads;
            } else if (pads > 0 || (v[k] = Base64Value(c)) < 0) {
                return std::nullopt;
            }
        }
        const uint32_t n = static_cast<uint32_t>((v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3]);
        out += static_cast<char>(n >> 16);
        // Each pad drops one trailing byte: "Zm8=" gives two bytes, "Zm==" one.
        if (pads < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (pads < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

std::string DecodeBase64Skipping(std::string_view AText) {
    std::string bytes;
    bytes.reserve(AText.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    // count is the number of bits not yet emitted; after each emitted byte it is below 8, so bits
    // keeps at most 14 live bits and the high ones shifted out do not matter.
    int count = 0;
    for (const char c : AText) {
        const int value = Base64Value(c);
        if (value < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

std::size_t Utf8SequenceLength(std::string_view AText, std::size_t AIndex) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(AText[i]); };
    const unsigned char lead = byte(AIndex);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because every two-byte form they start is overlong; stray
    // continuation bytes and 0xF5 and above return 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, which gives 0 for a sequence cut short at the
    // end.
    if (AIndex + length > AText.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(AIndex + k);
        // Only the second byte gets the narrowed range: "\xE0\x9F\x80" fails because 0x9F is below
        // 0xA0.
        if (k == 1 ? next < low || next > high : next < 0x80 || next > 0xBF) return 0;
    }
    return length;
}

void AppendUtf8(std::string& AOut, char32_t ACodePoint) {
    // No check is made; the thresholds pick the length: 0xE9 is below 0x800, so 0xC0 | 3 = 0xC3
    // and 0x80 | 0x29 = 0xA9.
    if (ACodePoint < 0x80) {
        AOut.push_back(static_cast<char>(ACodePoint));
    } else if (ACodePoint < 0x800) {
        AOut.push_back(static_cast<char>(0xC0 | (ACodePoint >> 6)));
        AOut.push_back(static_cast<char>(0x80 | (ACodePoint & 0x3F)));
    } else if (ACodePoint < 0x10000) {
        AOut.push_back(static_cast<char>(0xE0 | (ACodePoint >> 12)));
        AOut.push_back(static_cast<char>(0x80 | ((ACodePoint >> 6) & 0x3F)));
        AOut.push_back(static_cast<char>(0x80 | (ACodePoint & 0x3F)));
    } else {
        AOut.push_back(static_cast<char>(0xF0 | (ACodePoint >> 18)));
        AOut.push_back(static_cast<char>(0x80 | ((ACodePoint >> 12) & 0x3F)));
        AOut.push_back(static_cast<char>(0x80 | ((ACodePoint >> 6) & 0x3F)));
        AOut.push_back(static_cast<char>(0x80 | (ACodePoint & 0x3F)));
    }
}

std::u16string Utf16Units(std::string_view ABytes, bool ABigEndian) {
    // The size halved and floored is where the odd last byte is dropped.
    std::u16string units(ABytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(ABytes[2 * i]);
        const auto second = static_cast<unsigned char>(ABytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(ABigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return units;
}

std::string TextByByteOrderMark(std::string_view ABytes) {
    // The mark's bytes are cut off before decoding, so they never reach the result.
    if (ABytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(Utf16Units(ABytes.substr(2), false));
    if (ABytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(Utf16Units(ABytes.substr(2), true));
    if (ABytes.starts_with("\xEF\xBB\xBF")) return std::string(ABytes.substr(3));
    return AnsiToUtf8(ABytes);
}

std::vector<std::string> SplitLines(std::string_view AText) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < AText.size()) {
        const std::size_t end = AText.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(AText.substr(start));
            break;
        }
        lines.emplace_back(AText.substr(start, end - start));
        // A CR directly followed by LF is taken as one break. The loop stops once start reaches
        // the end, so a final break adds no empty line: "a\n" => {"a"}.
        start = end + (AText.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

}  // namespace plat
