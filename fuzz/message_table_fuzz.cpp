// Message tables come from program files on disk, so their reader must refuse
// any bytes safely: look every identifier a table's blocks name up, and a few
// outside them, in arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/MessageTableResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view table(reinterpret_cast<const char*>(data), size);
    for (uint32_t id : {0u, 1u, 55u, 0x1000u, 0x40001001u, 0xC003100Fu, 0xFFFFFFFFu})
        (void)plat::FindMessageText(table, id);
    // The lowest and highest identifiers of the first blocks, as the table states them.
    for (size_t offset = 4; offset + 8 <= size && offset < 4 + 12 * 8; offset += 12) {
        uint32_t lowest = 0, highest = 0;
        for (int i = 3; i >= 0; --i) {
            lowest = lowest << 8 | data[offset + static_cast<size_t>(i)];
            highest = highest << 8 | data[offset + 4 + static_cast<size_t>(i)];
        }
        (void)plat::FindMessageText(table, lowest);
        (void)plat::FindMessageText(table, highest);
    }
    return 0;
}
