#pragma once
// Reads one named section of an ELF file, the place where a program carries data
// of its own that the build added after linking (for example its message table).

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The bytes of section ASectionName (e.g. ".plinthar_msgtable") of the 64-bit
// little-endian ELF file at APath; nothing when the file cannot be read, is not
// such an ELF file, or has no section of that name.
std::optional<std::string> ReadElfSection(const std::string& APath, std::string_view ASectionName);

}  // namespace plat
