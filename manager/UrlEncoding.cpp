/*
 * Encodes text byte by byte. Bytes that KeptAsIs accepts are copied, and each other byte becomes
 * "%" and two upper-case hex digits, so a multi-byte character yields one triplet per byte.
 */
#include "manager/UrlEncoding.h"

#include "platform/TextBytes.h"

namespace {

bool KeptAsIs(unsigned char AByte) {
    if ((AByte >= 'A' && AByte <= 'Z') || (AByte >= 'a' && AByte <= 'z') || (AByte >= '0' && AByte <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(AByte)) != std::string_view::npos;
}

}  // namespace

std::string PercentEncodePathSegment(std::string_view AText) {
    std::string result;
    result.reserve(AText.size());
    for (const char c : AText) {
        const auto byte = static_cast<unsigned char>(c);
        if (KeptAsIs(byte)) {
            result += c;
        } else {
            result += '%';
            // The high four bits come first: for 0xC3 the shift gives 0xC, written as "C".
            result += plat::UpperHexDigit(byte >> 4);
            result += plat::UpperHexDigit(byte);
        }
    }
    return result;
}
