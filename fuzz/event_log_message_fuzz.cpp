// Feeds arbitrary text to the JSON setter of a message. Whatever the text, the
// setter either raises one of the system's errors or leaves a message whose
// own JSON text reads back to the same message.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/EventLogMessage.h"
#include "core/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
    TEventLogMessage message;
    try {
        message.SetAsJsonString(text);
    } catch (const Exception&) {
        return 0;
    }
    if (!(TEventLogMessage::GetFromJsonString(message.AsJsonString()) == message)) std::abort();
    (void)message.Facility();
    (void)message.Severity();
    return 0;
}
