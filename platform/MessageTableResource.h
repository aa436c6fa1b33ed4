#pragma once
// Message tables: the texts of a program's event identifiers, embedded in the
// program file in the Windows message-table layout (all numbers little-endian):
//
//   u32 block count
//   per block: u32 lowest id, u32 highest id, u32 offset of its first entry
//   per entry: u16 length (head included, multiple of 4), u16 flags (1 = UTF-16LE,
//              0 = ANSI), the text, NUL padding up to the length
//
// The build adds the table to a program as the ELF section kMessageTableSection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

inline constexpr std::string_view kMessageTableSection = ".plinthar_msgtable";

// The raw table embedded in the program file at AProgramPath; nothing when the
// file cannot be read or carries no table.
std::optional<std::string> ReadMessageTableResource(const std::string& AProgramPath);

// The text of AMessageId in the raw table ATable, as UTF-8 with the trailing NULs
// removed (a line break that belongs to the text stays); nothing when the table
// has no such identifier or is malformed.
std::optional<std::string> FindMessageText(std::string_view ATable, uint32_t AMessageId);

}  // namespace plat
