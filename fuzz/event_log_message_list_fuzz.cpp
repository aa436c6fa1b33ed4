// Feeds arbitrary text to the JSON setter of a message list. The setter reads straight from the
// text; reading the parsed document instead must end the same way (the same error, word for
// word, the same messages kept). A list that was read must read back the same from its own JSON text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/EventLogMessage.h"
#include "core/Exceptions.h"
#include "core/JsonText.h"
#include "core/MessageSetReader.h"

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

    // Read for the writers: the same error, or the same messages less those without keys,
    // unless one names more keys than allowed.
    TEventLogMessageList bounded;
    uint64_t charged = 0;
    const TMessageSetBounds bounds{true, 3, [&](uint64_t ABytes) { charged += ABytes; }};
    const std::string boundedOutcome = [&]() -> std::string {
        try {
            bounded.SetAsJsonArrayString(text, bounds);
        } catch (const EInvalidCast& e) {
            return std::string("EInvalidCast ") + e.what();
        } catch (const EJSONParseException& e) {
            return std::string("EJSONParseException ") + e.what();
        } catch (const Exception&) {
            return "too many keys";
        }
        return "";
    }();
    if (boundedOutcome == "too many keys") {
        bool tooMany = false;
        for (int i = 0; i < list.Count(); ++i) tooMany = tooMany || list[i].SendTo().size() > 3;
        if (!tooMany && streamed.empty()) std::abort();
    } else if (boundedOutcome != streamed &&
               !(streamed.starts_with("EJSONParseException") && boundedOutcome.starts_with("EJSONParseException"))) {
        std::abort();
    } else if (streamed.empty()) {
        TEventLogMessageList withKeys;
        for (int i = 0; i < list.Count(); ++i)
            if (!list[i].SendTo().empty()) withKeys.Add(list[i]);
        if (!(bounded == withKeys)) std::abort();
        if (withKeys.Count() > 0 && charged == 0) std::abort();
    }
    if (!streamed.empty()) return 0;
    TEventLogMessageList again;
    again.SetAsJsonArrayString(list.AsJsonArrayString());
    if (!(again == list)) std::abort();
    return 0;
}
