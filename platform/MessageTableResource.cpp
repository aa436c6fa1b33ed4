/*
 * Finds the text of a message identifier in a table read from an ELF section of the program file.
 * FindMessageText picks the block whose id range holds the id, then steps over one length-prefixed
 * entry per id from the block's first entry, and EntryText turns the one found into UTF-8.
 */
#include "platform/MessageTableResource.h"

#include "platform/CodePage.h"
#include "platform/ElfSection.h"
#include "platform/TextBytes.h"

namespace plat {
namespace {

constexpr uint16_t kUnicodeEntry = 1;

// Little-endian readers that refuse to read past the end of the table.
bool ReadU16(std::string_view bytes, size_t offset, uint16_t& value) {
    // Subtracting instead of adding keeps offset + 2 from overflowing.
    if (offset > bytes.size() || bytes.size() - offset < 2) return false;
    value = static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8);
    return true;
}

bool ReadU32(std::string_view bytes, size_t offset, uint32_t& value) {
    uint16_t low, high;
    if (!ReadU16(bytes, offset, low) || !ReadU16(bytes, offset + 2, high)) return false;
    value = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
    return true;
}

std::string EntryText(std::string_view text, uint16_t flags) {
    if (flags == kUnicodeEntry) {
        const std::u16string units = Utf16Units(text, false);
        // Cut at the first NUL unit to drop the padding; with none, find gives npos and all is
        // kept.
        return Utf16ToUtf8(std::u16string_view(units).substr(0, units.find(u'\0')));
    }
    return AnsiToUtf8(text.substr(0, text.find('\0')));
}

}  // namespace

std::optional<std::string> ReadMessageTableResource(const std::string& AProgramPath) {
    return ReadElfSection(AProgramPath, kMessageTableSection);
}

std::optional<std::string> FindMessageText(std::string_view ATable, uint32_t AMessageId) {
    uint32_t blockCount;
    if (!ReadU32(ATable, 0, blockCount)) return std::nullopt;
    for (uint32_t block = 0; block < blockCount; ++block) {
        // Block heads are 12 bytes each after the 4-byte count: block 2 begins at 4 + 24 = 28.
        const size_t head = 4 + size_t{block} * 12;
        uint32_t lowest, highest, offset;
        if (!ReadU32(ATable, head, lowest) || !ReadU32(ATable, head + 4, highest) ||
            !ReadU32(ATable, head + 8, offset)) {
            return std::nullopt;
        }
        if (AMessageId < lowest || AMessageId > highest) continue;

        // Entries of a block lie back to back; walk to the one asked for.
        size_t entry = offset;
        for (uint32_t id = lowest;; ++id) {
            uint16_t length, flags;
            // A length under 4 would not move past the head; the last test keeps the whole entry
            // inside the table.
            if (!ReadU16(ATable, entry, length) || !ReadU16(ATable, entry + 2, flags) || length < 4 ||
                ATable.size() - entry < length) {
                return std::nullopt;
            }
            if (id == AMessageId) return EntryText(ATable.substr(entry + 4, length - 4u), flags);
            entry += length;
        }
    }
    return std::nullopt;
}

}  // namespace plat
