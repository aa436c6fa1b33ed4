#pragma once
// A writer: one worker thread per configured event source that writes the
// messages producers hand it into the event log.
//
// Producers (the message-set route, the batch players) call Write from their own
// threads; it queues copies under the writer's lock and sets the wake event. The
// writer thread wakes, swaps the whole queue for an empty one under that lock,
// opens its event source once, reports every message (the text as the one
// insertion string), closes the source and logs the count and the time taken:
//
//   [Application/Sim] Wrote 3 messages to Windows Event Log in 0.412  millisconds.
//
// The owner starts the writer, and stops it with a wait before freeing it. The
// stop ends with one last pass, so every copy queued before it is written or,
// when that pass is refused, logged as not written (or kept for the next writer,
// see KeepQueueAtStop); copies queued after the stop are never written by this one.
//
// The queue is bounded, in messages and bytes, counting what a pass is still
// writing: producers ask HasRoomFor before they hand messages over (see
// service/WriterHandOver.h) and wait for room otherwise. What the store refuses
// (a full disk, a store that is a symbolic link), a whole pass whose event source does not
// open, and what a pass that met an exception did not store, stays queued, in
// order, and is tried again after a pause; only a stop gives it up (a reconfiguration
// takes it over to the next writer of the same key, see KeepQueueAtStop). A wait of the
// writer thread that fails is followed by the same pause, then by a pass over what is queued.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/CustomThread.h"
#include "core/EventLogMessage.h"
#include "platform/EventLog.h"

// Messages made for one writer alone, with the bytes they hold in a queue, handed over
// whole (TPlinthar::Write): a writer whose queue is empty takes them without moving one.
struct TQueuedMessages {
    std::deque<TEventLogMessage> Messages;
    size_t Bytes = 0;
    void Add(TEventLogMessage&& AValue);
};

// How much a writer holds, and how long it waits before it tries again what
// the store refused or a source that did not open.
struct TWriterLimits {
    size_t MaxMessages = 100000;
    size_t MaxBytes = size_t{64} << 20;
    uint32_t RetryPauseMSec = 1000;
};

class TPlinthar : public TCustomThread {
public:
    TPlinthar(std::string AChannel, std::string AEventSource, TWriterLimits ALimits = {});
    ~TPlinthar() override;

    // Queue a copy of AValue (each message of AValue, in order) and wake the
    // writer; an empty list wakes it too. Copies queued before the start wait
    // for the first Write after it. Virtual so that a benchmark can see when
    // hand-overs happen.
    virtual void Write(const TEventLogMessage& AValue);
    virtual void Write(const TEventLogMessageList& AValue);
    // The same, taking the messages of a list its caller is done with
    // instead of copying them; AValue keeps emptied messages.
    virtual void Write(TEventLogMessageList&& AValue);
    virtual void Write(TQueuedMessages&& AValue);

    std::string ChannelName();
    std::string EventSourceName();

    // For a reconfiguration, which hands what this writer holds to the writer of its key in
    // the new configuration: the stop's last pass then keeps what the store refuses (or all
    // of it when the source does not open) instead of giving it up. Call before the stop.
    void KeepQueueAtStop();
    // Everything still queued, in order, with its bytes; the writer holds nothing after.
    // For a writer that is stopped (or never ran): a running one may be in a pass.
    TQueuedMessages TakeQueued();

    // Whether AMessages messages of ABytes (QueuedSize) fit in the queue now: when it is
    // empty always, so that a set larger than the bound still goes, else within both
    // bounds. When not, ARoomFreed gets the event that is set once this writer has
    // freed room or stopped; it lives on after the writer.
    bool HasRoomFor(size_t AMessages, size_t ABytes, std::shared_ptr<plat::ManualResetEvent>* ARoomFreed);
    // The bytes a message holds in a queue.
    static size_t QueuedSize(const TEventLogMessage& AValue);
    static size_t QueuedSize(const TEventLogMessageList& AValue);

protected:
    bool ThreadExecute() override;
    bool BeforeThreadStart(bool AWaitTillStarted) override;
    bool AfterThreadStop() override;

    // One pass over everything queued so far; runs on the writer thread. What the
    // store refused (all of it when the source does not open, and what was not stored
    // when the pass met an exception) goes back to the front of the queue, in order,
    // with AKeepRefused (the result is then false), else it is dropped and logged.
    bool WriteQueuedEvents(bool AKeepRefused);
    // Reports one message through the open source: plat::ReportEvent with the text as the
    // one insertion string. Virtual so that a test can make a report throw.
    virtual bool ReportMessage(plat::HEVENTLOG AEventLog, const TEventLogMessage& AMessage);

private:
    void Enqueue(TEventLogMessage&& AValue);
    void SignalWrite();
    // WriteQueuedEvents, with an error of the pass logged instead of leaving the thread.
    bool RunPass(bool AKeepRefused);
    bool HasQueuedEvents();
    bool KeepsQueueAtStop();
    // "[Application/Sim] 3 of 3 messages were not written ... <AWhy>.", with the retry when AKept.
    void LogRefused(const std::string& AChannel, const std::string& ASource, size_t ARefused, size_t ACount,
                    const std::string& AWhy, bool AKept);
    // Ends a pass that took ATaken messages of ATakenBytes: ARefused (the tail of
    // them) goes back in front of the queue, the rest leaves the count.
    void Requeue(std::deque<TEventLogMessage>&& ARefused, size_t ATaken, size_t ATakenBytes);

    const TWriterLimits FLimits;
    std::deque<TEventLogMessage> FEvents;  // guarded by the thread object's lock
    // Messages and bytes held: those queued and those of the pass being written.
    size_t FHeldMessages = 0;  // guarded by the lock
    size_t FHeldBytes = 0;     // guarded by the lock
    // Set while a producer that found no room may try again; shared with such producers.
    const std::shared_ptr<plat::ManualResetEvent> FRoomFreed;
    bool FKeepQueueAtStop = false;  // guarded by the lock
    std::string FChannel;           // guarded by the thread object's lock
    std::string FEventSource;       // guarded by the thread object's lock
    // Exists from the start until the waited stop; guarded by the lock.
    std::unique_ptr<plat::ManualResetEvent> FWriteEvent;
};
