// Feeds arbitrary text to the service configuration's JSON setter (the body
// of PUT "CONFIG"). Errors must be the system's own exceptions, and whatever
// was read must survive a second trip through its JSON text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzPassphrase.h"
#include "core/Exceptions.h"
#include "core/PlintharServiceConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseFuzzPassphrase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
    TPlintharServiceConfig config;
    try {
        config.SetAsJsonString(text);
    } catch (const Exception&) {
        return 0;
    }
    const std::string first = config.AsJsonString();
    const std::string second = TPlintharServiceConfig::GetFromJsonString(first).AsJsonString();
    if (first != second) std::abort();
    return 0;
}
