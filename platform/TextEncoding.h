#pragma once
// Text in a named encoding turned into UTF-8, by the C library's converters
// (iconv), which know every name a document may declare: "windows-1252",
// "ISO-8859-15", "latin1", "UTF-16LE", "KOI8-R" ...
//
//   DecodeToUtf8("caf\xE9", "windows-1252") -> {Decoded, "café"}
//   DecodeToUtf8("x", "no-such-set")         -> {UnknownEncoding}
//   DecodeToUtf8("\xE9", "US-ASCII")         -> {Malformed}
#include <string>
#include <string_view>

namespace plat {

struct TDecodedText {
    enum class TOutcome { Decoded, UnknownEncoding, Malformed };
    TOutcome Outcome = TOutcome::Decoded;
    std::string Text;  // the UTF-8 text when decoded
};

TDecodedText DecodeToUtf8(std::string_view AText, const std::string& AEncoding);

}  // namespace plat
