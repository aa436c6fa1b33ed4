// Feeds arbitrary text to the JSON setter of a message list; a list that was
// read must read back the same from its own JSON text (but for the type quirk
// of MessageReadBack.h).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/EventLogMessage.h"
#include "core/Exceptions.h"
#include "fuzz/MessageReadBack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  TEventLogMessageList list;
  try {
    list.SetAsJsonArrayString(text);
  } catch (const Exception&) {
    return 0;
  }
  TEventLogMessageList again;
  again.SetAsJsonArrayString(list.AsJsonArrayString());
  if (!(again == ListAfterReadBack(list))) std::abort();
  return 0;
}
