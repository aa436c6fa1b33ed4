// Feeds arbitrary text to the JSON setter of an event source; a source that
// was read must read back the same from its own JSON text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/EventSource.h"
#include "core/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
    TEventSource source;
    try {
        source.SetAsJson(text);
    } catch (const Exception&) {
        return 0;
    }
    if (!(TEventSource::GetFromJsonString(source.AsJson()) == source)) std::abort();
    return 0;
}
