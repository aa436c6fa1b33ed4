// Feeds arbitrary bytes to the service configuration's file reader. Errors
// must be the system's own exceptions, and whatever was read must survive a
// save and a load unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzPassphrase.h"
#include "core/Exceptions.h"
#include "core/PlintharServiceConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseFuzzPassphrase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    std::istringstream input(std::string(reinterpret_cast<const char*>(AData), ASize));
    TPlintharServiceConfig config;
    try {
        config.LoadFromStream(input);
    } catch (const Exception&) {
        return 0;
    }
    std::stringstream saved;
    config.SaveToStream(saved);
    TPlintharServiceConfig again;
    again.LoadFromStream(saved);
    if (config.AsJsonString() != again.AsJsonString()) std::abort();
    return 0;
}
