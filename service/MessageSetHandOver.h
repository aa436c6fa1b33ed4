#pragma once
// How a message set (POST messageset) reaches the writers of its keys, over the hand-over of
// service/WriterHandOver.h: the messages are grouped by key, every key is looked up before
// anything is handed over, and the set goes whole or not at all.
//
//   every key has a writer, and every writer room     written, at once
//   a key the configuration does not name             500 "No writer for event source <key>"
//   a configured key whose writer is not back yet     waited for, up to AWait, then 503
//   a writer whose queue stays full                    waited for, up to AWait, then 503
//   the service begins to stop or reconfigure          503 at once
//
// Takes PlintharsLock (for the lookups and the hand-over) and ConfigLock (to read the
// configured keys, only when a key has no writer), never one under the other, and logs nothing
// under either; call it holding neither. The wait ends on ShuttingDownEvent().

#include <chrono>

#include "core/EventLogMessage.h"

class TPlintharDictionary;

// Hands AMessages to the writers of APlinthars (may be null: none) named by their "sendTo"
// keys, once to every key a message names (twice to a key named twice), or raises and hands
// nothing over. The messages are moved into the groups (a copy for each further key, without
// the keys, which writers never read).
void HandOverMessageSet(TEventLogMessageList AMessages, const TPlintharDictionary* APlinthars,
                        std::chrono::milliseconds AWait);
