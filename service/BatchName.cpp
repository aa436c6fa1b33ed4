/*
 * Checks a batch name against what a DELETE target can carry, and decodes a sent name the way the
 * route compares it. Both refuse control characters through plat::HoldsControlCharacter.
 */
#include "service/BatchName.h"

#include "core/Format.h"
#include "platform/CodePage.h"
#include "platform/TextBytes.h"

// The checks run in this order, so a name that is too long and holds "/" is refused for the "/".
std::optional<std::string> BatchNameRefusal(std::string_view AName, size_t AMaxBytes) {
    // "/" would split the name into more pieces of the path, "?" or "#" end it early (and
    // might stop another batch).
    if (AName.find_first_of("/?#") != std::string_view::npos)
        return Format("Batch name %s holds \"/\", \"?\" or \"#\"; DELETE batch/<name> could not stop it",
                      std::string(AName));
    if (plat::HoldsControlCharacter(AName))
        return std::string("Batch name holds a control character; DELETE batch/<name> could not stop it");
    if (AName.size() > AMaxBytes)
        return Format("Batch name of %d bytes is longer than %d bytes; DELETE batch/<name> could not stop it",
                      static_cast<int>(AName.size()), static_cast<int>(AMaxBytes));
    return std::nullopt;
}

std::optional<std::string> PercentDecodedBatchName(std::string_view AName) {
    std::string decoded;
    decoded.reserve(AName.size());
    for (size_t i = 0; i < AName.size(); ++i) {
        if (const int escaped = plat::PercentEscapeValue(AName, i); escaped >= 0) {
            decoded.push_back(static_cast<char>(escaped));
            // Skips the two hex digits just used; a "%" that PercentEscapeValue does not accept is
            // copied as it is, so "100%" stays "100%".
            i += 2;
        } else {
            decoded.push_back(AName[i]);
        }
    }
    // Checked after decoding, since a character such as %00 only appears once it is decoded.
    if (!plat::IsUtf8(decoded) || plat::HoldsControlCharacter(decoded)) return std::nullopt;
    return decoded;
}
