// Feeds arbitrary bytes to the message-list file reader. A document that
// loads must save and load again to the very same messages: the file keeps
// the type signed, as it reads it.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/EventLogMessage.h"
#include "core/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    std::stringstream stream(std::string(reinterpret_cast<const char*>(AData), ASize));
    TEventLogMessageList list;
    try {
        list.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    std::stringstream saved;
    list.SaveToStream(saved);
    TEventLogMessageList again;
    again.LoadFromStream(saved);
    if (!(again == list)) std::abort();
    (void)list.AsJsonArrayString();
    return 0;
}
