#pragma once
// Text in a named encoding turned into UTF-8, by the C library's converters
// (iconv), which know every name a document may declare: "windows-1252",
// "ISO-8859-15", "latin1", "UTF-16LE", "KOI8-R" ...
//
//   DecodeToUtf8("caf\xE9", "windows-1252") -> {Decoded, "café"}
//   DecodeToUtf8("x", "no-such-set")         -> {UnknownEncoding}
//   DecodeToUtf8("ab\xE9", "US-ASCII")       -> {Malformed, "ab", at 2}
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

struct TDecodedText {
    enum class TOutcome { Decoded, UnknownEncoding, Malformed };
    TOutcome Outcome = TOutcome::Decoded;
    // The UTF-8 text when decoded; when malformed, the text before the sequence that does
    // not convert, which begins at the byte MalformedAt of the input.
    std::string Text;
    std::size_t MalformedAt = 0;
};

TDecodedText DecodeToUtf8(std::string_view AText, const std::string& AEncoding);

}  // namespace plat
