#include "service/MessageTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/MessageFile.h"
#include "platform/CodePage.h"

namespace {

constexpr uint16_t kUnicodeText = 1;

void AppendU16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void AppendU32(std::string& out, uint32_t value) {
    AppendU16(out, static_cast<uint16_t>(value & 0xFFFF));
    AppendU16(out, static_cast<uint16_t>(value >> 16));
}

// One entry: the text followed by CR LF and a NUL character, padded with NUL
// bytes to a multiple of 4. For n characters: 4 + 2 * (n + 3), rounded up.
std::string Entry(const std::string& AText) {
    const std::u16string text = plat::Utf8ToUtf16(AText + "\r\n") + u'\0';
    const size_t length = (4 + 2 * text.size() + 3) / 4 * 4;
    std::string entry;
    AppendU16(entry, static_cast<uint16_t>(length));
    AppendU16(entry, kUnicodeText);
    for (char16_t unit : text) AppendU16(entry, static_cast<uint16_t>(unit));
    entry.resize(length, '\0');
    return entry;
}

struct TBlock {
    uint32_t Lowest;
    uint32_t Highest;
    std::vector<std::string> Texts;
};

}  // namespace

std::string BuildMessageTable() {
    std::vector<TBlock> blocks;
    blocks.push_back({0, TMessageFile::CategoryCount - 1, TMessageFile::GetCategoryList()});

    // Each identifier in use has a block of its own, and its text is the first
    // insertion string: the event shows the text the operator composed.
    std::array<uint32_t, TMessageFile::MessageIDCount> ids;
    for (int n = 0; n < TMessageFile::MessageIDCount; ++n) ids[static_cast<size_t>(n)] = TMessageFile::MessageIDOf(n);
    std::sort(ids.begin(), ids.end());
    for (uint32_t id : ids) blocks.push_back({id, id, {"%1"}});

    std::string entries;
    std::string head;
    AppendU32(head, static_cast<uint32_t>(blocks.size()));
    const size_t entriesStart = 4 + 12 * blocks.size();
    for (const TBlock& block : blocks) {
        AppendU32(head, block.Lowest);
        AppendU32(head, block.Highest);
        AppendU32(head, static_cast<uint32_t>(entriesStart + entries.size()));
        for (const std::string& text : block.Texts) entries += Entry(text);
    }
    return head + entries;
}
