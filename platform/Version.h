#pragma once
// The file version embedded in a program by the build and read back from any file.
//
// plinthar_embed_version(<target>) (cmake/Version.cmake) puts a small record into the
// ELF section ".plinthar_version": the 8 bytes "PLNTVER1" followed by the four numbers
// of PROJECT_VERSION as little-endian 16-bit values. ReadFileVersion parses the file's
// ELF section headers to find it; the file is never run.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

inline constexpr char VersionSectionName[] = ".plinthar_version";
inline constexpr char VersionMagic[8] = {'P', 'L', 'N', 'T', 'V', 'E', 'R', '1'};

// {1, 0, 0, 1} for a program built as version 1.0.0.1; nullopt for a file that is not
// an ELF file, has no such section, or cannot be read.
std::optional<std::array<uint16_t, 4>> ReadFileVersion(const std::string& path);

}  // namespace plat
