/*
 * Builds, byte by byte and little-endian, the message table described below, so readers can be
 * tested without a resource file. The layout is a block count, one 12-byte record per block
 * (lowest id, highest id, offset), then each block's entries in turn.
 */
#pragma once
// A small message table in the Windows layout, for tests of its readers:
//   block 0: ids 1..2    "Disk %1 on %2 is 100%% full\r\n", "%3 only\r\n"
//   block 1: 0x40001001  "%1\r\n"

#include <cstdint>
#include <string>

inline std::string MessageTableU32(uint32_t v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return bytes;
}

inline std::string MessageTableEntry(const std::u16string& text) {
    // An entry is a 2-byte length, 2-byte flags and UTF-16 text with a zero unit, rounded up to 4
    // bytes. For "%1\r\n", 4 + 2*5 = 14 rounds to 16, and the resize supplies both the zero unit
    // and the padding.
    const size_t length = (4 + 2 * (text.size() + 1) + 3) / 4 * 4;
    std::string bytes;
    bytes.push_back(static_cast<char>(length & 0xFF));
    bytes.push_back(static_cast<char>(length >> 8));
    bytes += std::string("\x01\x00", 2);  // UTF-16
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    bytes.resize(length, '\0');
    return bytes;
}

inline std::string SmallMessageTable() {
    const std::string first = MessageTableEntry(u"Disk %1 on %2 is 100%% full\r\n") + MessageTableEntry(u"%3 only\r\n");
    const std::string second = MessageTableEntry(u"%1\r\n");
    // Entries start after the 4-byte count and two 12-byte block records, at offset 28.
    const uint32_t head = 4 + 2 * 12;
    return MessageTableU32(2) + MessageTableU32(1) + MessageTableU32(2) + MessageTableU32(head) +
           MessageTableU32(0x40001001) + MessageTableU32(0x40001001) +
           MessageTableU32(head + static_cast<uint32_t>(first.size())) + first + second;
}
