#include "service/MessageSetHandOver.h"

#include <map>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/Format.h"
#include "service/EndPointError.h"
#include "service/ServiceState.h"
#include "service/WriterHandOver.h"

namespace {

// A message goes once to every key it names, twice to a key it names twice. The last key's
// share takes the message itself, the others copies. The keys are taken out first: a writer
// never reads them, so no copy needs its own. Most messages of a set name the keys the one
// before named, whose shares are then taken again without a lookup.
std::map<std::string, TQueuedMessages> GroupedByKey(TEventLogMessageList& AMessages) {
    std::map<std::string, TQueuedMessages> groups;
    std::vector<std::string> lastKeys;
    std::vector<TQueuedMessages*> lastShares;
    for (int i = 0; i < AMessages.Count(); ++i) {
        TEventLogMessage& message = AMessages[i];
        std::vector<std::string> keys = std::move(message.SendTo());
        message.SendTo().clear();
        if (keys.empty()) continue;
        if (keys != lastKeys) {
            lastShares.clear();
            for (const std::string& key : keys) lastShares.push_back(&groups[key]);
            lastKeys = std::move(keys);
        }
        for (size_t k = 0; k + 1 < lastShares.size(); ++k) lastShares[k]->Add(TEventLogMessage(message));
        lastShares.back()->Add(std::move(message));
    }
    return groups;
}

}  // namespace

void HandOverMessageSet(TEventLogMessageList AMessages, const TPlintharDictionary* APlinthars,
                        std::chrono::milliseconds AWait) {
    std::map<std::string, TQueuedMessages> groups = GroupedByKey(AMessages);

    // Every key is looked up before anything is handed over: a set naming a key without a
    // writer writes nothing, so a client that sends it again does not write the rest twice.
    // A key the configuration names but whose writer is not there (a reconfiguration brings
    // it) is waited for; a key it does not name is refused at once.
    std::vector<std::string> keys;
    keys.reserve(groups.size());
    for (const auto& [key, messages] : groups) keys.push_back(key);
    const auto refused = KeysWithoutWriterToCome(APlinthars, keys, TWithoutConfiguration::NoKeyComes);
    if (!refused.empty()) throw Exception(Format("No writer for event source %s", refused.front()));

    // Likewise a set goes only when every writer has room for its group.
    const auto waitMSec = static_cast<uint32_t>(AWait.count());
    THandOverEnd end = THandOverEnd::Written;
    HandOverWhenRoom(
        [&](TWriterRoom& ARoom) {
            for (auto& [key, messages] : groups) {
                TPlinthar* writer = APlinthars ? APlinthars->Find(key) : nullptr;
                if (writer)
                    ARoom.Fits(*writer, messages);  // the writer takes them once all fit
                else
                    ARoom.NeedsWriter();
            }
        },
        &ShuttingDownEvent(), waitMSec, &end);
    const int seconds = static_cast<int>((waitMSec + 999) / 1000);
    switch (end) {
        case THandOverEnd::Written: return;
        case THandOverEnd::Stopped:
            throw EStatusError(503,
                               "The service is stopping or being reconfigured; nothing of the message set was "
                               "written, send it again later");
        case THandOverEnd::NoWriter:
            throw EStatusError(503, Format("The writers of the message set's event sources were not back within %d s; "
                                           "nothing of the message set was written, send it again later",
                                           seconds));
        case THandOverEnd::NoRoom: break;
    }
    throw EStatusError(503, Format("The writers' queues stayed full for %d s; nothing of the message set was "
                                   "written, send it again later",
                                   seconds));
}
