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
// stop ends with one last pass, so every copy queued before it is written;
// only copies queued after the stop are freed unwritten.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/CustomThread.h"
#include "core/EventLogMessage.h"

class TPlinthar : public TCustomThread {
public:
    TPlinthar(std::string AChannel, std::string AEventSource);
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

    std::string ChannelName();
    std::string EventSourceName();

protected:
    bool ThreadExecute() override;
    bool BeforeThreadStart(bool AWaitTillStarted) override;
    bool AfterThreadStop() override;

    // One pass over everything queued so far; runs on the writer thread.
    void WriteQueuedEvents();

private:
    void SignalWrite();
    // WriteQueuedEvents, with an error of the pass logged instead of leaving the thread.
    void RunPass();
    bool HasQueuedEvents();

    std::deque<TEventLogMessage> FEvents;  // guarded by the thread object's lock
    std::string FChannel;                  // guarded by the thread object's lock
    std::string FEventSource;              // guarded by the thread object's lock
    // Exists from the start until the waited stop; guarded by the lock.
    std::unique_ptr<plat::ManualResetEvent> FWriteEvent;
};
