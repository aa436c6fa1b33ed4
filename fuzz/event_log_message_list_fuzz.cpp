// Feeds arbitrary text to the JSON setter of a message list. The setter reads straight from the
// text; reading the parsed document instead must end the same way (the same error, word for
// word, the same messages kept). A list that was read must read back the same from its own JSON text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/EventLogMessage.h"
#include "core/Exceptions.h"
#include "core/JsonText.h"

namespace {

// "" when the read succeeded, else the kind and the message of its error.
template <class Read>
std::string Outcome(TEventLogMessageList& AList, Read ARead) {
    try {
        ARead(AList);
    } catch (const EInvalidCast& e) {
        return std::string("EInvalidCast ") + e.what();
    } catch (const EJSONParseException& e) {
        return std::string("EJSONParseException ") + e.what();
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
    TEventLogMessageList list;
    TEventLogMessageList fromDocument;
    const std::string streamed = Outcome(list, [&](TEventLogMessageList& AList) { AList.SetAsJsonArrayString(text); });
    const std::string document =
        Outcome(fromDocument, [&](TEventLogMessageList& AList) { AList.FromJsonArray(ParseJsonText(text)); });
    if (streamed != document || !(list == fromDocument)) std::abort();
    if (!streamed.empty()) return 0;
    TEventLogMessageList again;
    again.SetAsJsonArrayString(list.AsJsonArrayString());
    if (!(again == list)) std::abort();
    return 0;
}
