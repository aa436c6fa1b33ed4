// Feeds arbitrary text to the JSON setter of an event-source list; a list that
// was read must read back the same from its own JSON text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/EventSource.h"
#include "core/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
    TEventSourceList list;
    try {
        list.SetAsJson(text);
    } catch (const Exception&) {
        return 0;
    }
    if (!(TEventSourceList::GetFromJsonString(list.AsJson()) == list)) std::abort();
    return 0;
}
