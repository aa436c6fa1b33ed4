#pragma once
// Text conversions. The system's ANSI code page is Windows-1252.
//
//   AnsiToUtf8("\x80")  -> "€"       Utf8ToAnsi("€")  -> "\x80"
//   AnsiToUtf8("\x81")  -> U+0081    (the five bytes 1252 leaves undefined pass through)
//   Utf8ToAnsi("Ω")     -> "?"       Utf8ToLatin1("€") -> "?"
//
// Invalid UTF-8 never fails: each bad sequence reads as U+FFFD (which the narrow code
// pages then write as "?"). Unpaired UTF-16 surrogates read as U+FFFD as well.
#include <string>
#include <string_view>

namespace plat {

std::string AnsiToUtf8(std::string_view win1252);
// Whether the text is well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing beyond U+10FFFF. "Gr\xC3\xBC\xC3\x9F" is, "Gr\xFC\xDF" is not.
bool IsUtf8(std::string_view text);
// Text the caller gives up, as well-formed UTF-8: each bad sequence becomes U+FFFD; text that
// is well-formed already comes back as it is, without a copy.
std::string TakeUtf8(std::string&& utf8);
// The same for text the caller gives up: pure ASCII comes back as it is, without a copy.
std::string TakeAnsiAsUtf8(std::string&& win1252);
std::string Utf8ToAnsi(std::string_view utf8);
std::string Utf8ToLatin1(std::string_view utf8);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace plat
