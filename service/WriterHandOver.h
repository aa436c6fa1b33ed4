#pragma once
// Handing messages to writers whose queues are bounded (TWriterLimits): a hand-over goes
// whole or not at all, and only when every writer it names has room for its part.
//
//   HandOverWhenRoom([&](TWriterRoom& ARoom) {
//       TPlinthar* writer = Plinthars->Find(key);       // under PlintharsLock
//       ARoom.Fits(*writer, list);                       // written once every share fits
//   }, stopEvent, 10000);
//
// The attempt runs under PlintharsLock, like every hand-over (service/ServiceState.h), and
// the room writes the shares under it too, so no other producer can fill a queue between
// the check and the Write. Between attempts the lock is released and the caller waits for
// room: until a writer it found full frees some (or stops), its own stop event is set, or
// the time is up.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/EventLogMessage.h"
#include "platform/Events.h"
#include "service/Plinthar.h"

class TPlintharDictionary;

// How a hand-over ended.
enum class THandOverEnd {
    Written,
    Stopped,   // the stop event was set
    NoRoom,    // time up while a writer had no room
    NoWriter,  // time up while a writer was missing
};

class TWriterRoom {
public:
    // Adds AMessages for AWriter to this hand-over and tells whether all that the
    // hand-over gives that writer fits now. When every share fits, the room writes them
    // all, in the order they were added, before the lock is released: a list or a message
    // as a copy, TQueuedMessages taken whole (left empty). What is added must live until
    // HandOverWhenRoom returns.
    bool Fits(TPlinthar& AWriter, const TEventLogMessageList& AMessages);
    bool Fits(TPlinthar& AWriter, const TEventLogMessage& AMessage);
    bool Fits(TPlinthar& AWriter, TQueuedMessages& AMessages);
    // The attempt found no writer for a key it must hand to (one a reconfiguration is
    // bringing back): nothing is written, and the next attempt comes after a short pause.
    void NeedsWriter() { FWriterMissing = true; }
    // Whether every Fits so far said yes and no writer was missing: then, and only then, the
    // attempt writes.
    bool AllFit() const { return !FRoomFreed && !FWriterMissing; }

private:
    friend bool HandOverWhenRoom(const std::function<void(TWriterRoom&)>&, plat::ManualResetEvent*, uint32_t,
                                 THandOverEnd*);
    bool Fits(TPlinthar& AWriter, size_t AMessages, size_t ABytes);
    void WriteAll();

    struct TShare {
        TPlinthar* Writer;
        size_t Messages;
        size_t Bytes;
    };
    std::vector<TShare> FShares;
    struct TWrite {
        TPlinthar* Writer;
        std::variant<const TEventLogMessageList*, const TEventLogMessage*, TQueuedMessages*> Messages;
    };
    std::vector<TWrite> FWrites;  // in the order added
    // The room event of the first writer found full; none while all fit.
    std::shared_ptr<plat::ManualResetEvent> FRoomFreed;
    bool FWriterMissing = false;
};

// Runs AAttempt under PlintharsLock until every Fits of an attempt said yes, and then writes
// what it added. False when
// AStop (may be null) was set or AMilliseconds (INFINITE: no limit) passed first; nothing
// of the hand-over was then written, and AEnd (may be null) says which. An error AAttempt
// raises reaches the caller.
bool HandOverWhenRoom(const std::function<void(TWriterRoom&)>& AAttempt, plat::ManualResetEvent* AStop,
                      uint32_t AMilliseconds, THandOverEnd* AEnd = nullptr);

// What no configuration loaded means for a key without a writer: a reconfiguration is
// reading the new one, so any key may come back (a batch player waits for them all), or no
// key is configured (a message set refuses them all).
enum class TWithoutConfiguration { AnyKeyMayCome, NoKeyComes };

// Of AKeys, those that have no writer in APlinthars (may be null) and that the configuration
// does not name either, so no reconfiguration will bring one: a hand-over passes them over
// instead of waiting (NeedsWriter) for them. While there is no configuration, none or every
// missing one, as AWithout says. Takes PlintharsLock, and ConfigLock after it (released in
// between), only when a key is missing; call it holding neither.
std::vector<std::string> KeysWithoutWriterToCome(const TPlintharDictionary* APlinthars,
                                                 const std::vector<std::string>& AKeys,
                                                 TWithoutConfiguration AWithout = TWithoutConfiguration::AnyKeyMayCome);
