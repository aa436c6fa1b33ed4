#include "platform/CodePage.h"

#include "platform/TextBytes.h"

namespace plat {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as
// Windows converts them; every other byte is its own Latin-1 code point.
constexpr char16_t High1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char32_t Decode1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return High1252[byte - 0x80];
    return byte;
}

// The 1252 byte of a code point, or '?' when the code page has none.
char Encode1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (High1252[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

// Reads one code point from UTF-8 at text[pos], advancing pos. A malformed sequence
// (stray continuation byte, truncated sequence, overlong form, surrogate, beyond
// U+10FFFF) yields U+FFFD and consumes only its first byte, so reading resumes at the
// next byte: "a\xE2\x82z" -> 'a', U+FFFD, U+FFFD, 'z'.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
    const size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) {
        ++pos;
        return Replacement;
    }
    // The lead byte's bits below its length marker, then six bits from each continuation byte.
    char32_t cp = static_cast<unsigned char>(text[pos]) & (length == 1 ? 0x7F : 0x7F >> length);
    for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += length;
    return cp;
}

}  // namespace

std::string AnsiToUtf8(std::string_view win1252) {
    std::string out;
    out.reserve(win1252.size());
    // Runs of ASCII (all of the system's own JSON text) are the same in both and go in one piece.
    size_t pos = 0;
    while (pos < win1252.size()) {
        const size_t run = AsciiRunLength(win1252.substr(pos));
        out.append(win1252, pos, run);
        pos += run;
        if (pos < win1252.size()) AppendUtf8(out, Decode1252(static_cast<unsigned char>(win1252[pos++])));
    }
    return out;
}

bool IsUtf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        pos += AsciiRunLength(text.substr(pos));
        if (pos == text.size()) break;
        const size_t length = Utf8SequenceLength(text, pos);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string TakeUtf8(std::string&& utf8) {
    if (IsUtf8(utf8)) return std::move(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) AppendUtf8(out, NextCodePoint(utf8, pos));
    return out;
}

std::string TakeAnsiAsUtf8(std::string&& win1252) {
    if (AsciiRunLength(win1252) == win1252.size()) return std::move(win1252);
    return AnsiToUtf8(std::string_view(win1252));
}

std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) out += Encode1252(NextCodePoint(utf8, pos));
    return out;
}

std::string Utf8ToLatin1(std::string_view utf8) {
    if (AsciiRunLength(utf8) == utf8.size()) return std::string(utf8);  // every answer of the service
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, pos);
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, Replacement);  // a surrogate without its partner
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace plat
