#include "service/BatchName.h"

#include "core/Format.h"
#include "core/Utf8.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// C0, DEL, and C1 (U+0080..U+009F, in UTF-8 the byte 0xC2 followed by 0x80..0x9F).
bool HoldsControlCharacter(std::string_view AText)
{
    for (size_t i = 0; i < AText.size(); ++i) {
        const auto c = static_cast<unsigned char>(AText[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < AText.size() && static_cast<unsigned char>(AText[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(AText[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> BatchNameRefusal(std::string_view AName)
{
    // "/" would split the name into more pieces of the path, "?" or "#" end it early (and
    // might stop another batch).
    if (AName.find_first_of("/?#") != std::string_view::npos)
        return Format("Batch name %s holds \"/\", \"?\" or \"#\"; DELETE batch/<name> could not stop it",
                      std::string(AName));
    if (HoldsControlCharacter(AName))
        return std::string("Batch name holds a control character; DELETE batch/<name> could not stop it");
    if (AName.size() > MaxBatchNameBytes)
        return Format("Batch name of %d bytes is longer than %d bytes; DELETE batch/<name> could not stop it",
                      static_cast<int>(AName.size()), static_cast<int>(MaxBatchNameBytes));
    return std::nullopt;
}

std::optional<std::string> PercentDecodedBatchName(std::string_view AName)
{
    std::string decoded;
    decoded.reserve(AName.size());
    for (size_t i = 0; i < AName.size(); ++i) {
        if (AName[i] == '%' && i + 2 < AName.size() && HexDigit(AName[i + 1]) >= 0 && HexDigit(AName[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(HexDigit(AName[i + 1]) * 16 + HexDigit(AName[i + 2])));
            i += 2;
        } else {
            decoded.push_back(AName[i]);
        }
    }
    if (!IsValidUtf8(decoded) || HoldsControlCharacter(decoded))
        return std::nullopt;
    return decoded;
}
