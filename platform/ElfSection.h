#pragma once
// Reads one named section of an ELF file, the place where a program carries data
// of its own that the build added after linking (for example its message table).

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The bytes of section ASectionName (e.g. ".plinthar_msgtable") of the ELF file at
// APath (32 or 64 bits, either byte order); nothing when the file cannot be read, is
// not an ELF file, is truncated, or has no section of that name. Every read is checked
// against the file's size, so a hostile file can only make the answer "nothing".
std::optional<std::string> ReadElfSection(const std::string& APath, std::string_view ASectionName);

}  // namespace plat
