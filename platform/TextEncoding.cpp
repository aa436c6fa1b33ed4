#include "platform/TextEncoding.h"

#include <cerrno>

#include <iconv.h>

namespace plat {

TDecodedText DecodeToUtf8(std::string_view AText, const std::string& AEncoding) {
    TDecodedText result;
    const iconv_t converter = iconv_open("UTF-8", AEncoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        result.Outcome = TDecodedText::TOutcome::UnknownEncoding;
        return result;
    }
    // Four bytes of UTF-8 at most for each byte in: enough for every 8-bit set and for
    // UTF-16 and UTF-32 alike, so the conversion runs in one call.
    result.Text.resize(AText.size() * 4 + 4);
    char* in = const_cast<char*>(AText.data());
    std::size_t inLeft = AText.size();
    char* out = result.Text.data();
    std::size_t outLeft = result.Text.size();
    const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                           iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    // On a sequence that does not convert (or one cut short at the end) the converter stops
    // before it, with the text before it converted.
    result.Text.resize(result.Text.size() - outLeft);
    if (!converted || inLeft != 0) {
        result.Outcome = TDecodedText::TOutcome::Malformed;
        result.MalformedAt = AText.size() - inLeft;
    }
    return result;
}

}  // namespace plat
