#include "platform/ElfSection.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace plat {
namespace {

// Reads ACount bytes at AOffset; false when the file is shorter.
bool ReadAt(std::ifstream& file, uint64_t AOffset, void* ABuffer, uint64_t ACount) {
  file.seekg(static_cast<std::streamoff>(AOffset));
  file.read(static_cast<char*>(ABuffer), static_cast<std::streamsize>(ACount));
  return file.good() && static_cast<uint64_t>(file.gcount()) == ACount;
}

}  // namespace

std::optional<std::string> ReadElfSection(const std::string& APath, std::string_view ASectionName) {
  std::ifstream file(APath, std::ios::binary);
  if (!file) return std::nullopt;

  Elf64_Ehdr header;
  if (!ReadAt(file, 0, &header, sizeof header)) return std::nullopt;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum) {
    return std::nullopt;
  }

  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(file, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
    return std::nullopt;
  }
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  std::string nameTable(names.sh_size, '\0');
  if (!ReadAt(file, names.sh_offset, nameTable.data(), nameTable.size())) return std::nullopt;

  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= nameTable.size()) continue;
    if (std::string_view(nameTable.c_str() + section.sh_name) != ASectionName) continue;
    if (section.sh_type == SHT_NOBITS) return std::string();
    std::string bytes(section.sh_size, '\0');
    if (!ReadAt(file, section.sh_offset, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

}  // namespace plat
