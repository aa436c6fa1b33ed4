/*
 * Reads back the version record from a file's ELF section, checking its size and magic before any
 * byte is used.
 */
#include "platform/Version.h"

#include <cstring>

#include "platform/ElfSection.h"

namespace plat {

std::optional<std::array<uint16_t, 4>> ReadFileVersion(const std::string& path) {
    const std::optional<std::string> record = ReadElfSection(path, VersionSectionName);
    if (!record || record->size() < 16 || std::memcmp(record->data(), VersionMagic, sizeof VersionMagic) != 0)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(record->data());
    std::array<uint16_t, 4> version{};
    // Each number is two bytes from offset 8, low byte first: bytes 0x01, 0x00 give 1.
    for (int n = 0; n < 4; ++n) version[n] = static_cast<uint16_t>(bytes[8 + 2 * n] | (bytes[9 + 2 * n] << 8));
    return version;
}

}  // namespace plat
