#pragma once
// The worker thread that plays one batch. It owns its own copy of the batch,
// waits until the batch's run time, deals the batch out by its send pattern and
// hands each list to the writer of its key, looked up afresh in the writer
// registry for every send; it repeats as the schedule says, and when the batch
// is over it posts WM_BATCH_DONE with its Tag to the control window, whose
// handler has the batch list remove and free it.
//
// A batch with a message interval is instead sent one message per interval
// until the player is stopped:
//   spAll, sources A B, messages M1 M2 M3:   A M1, B M2 | A M3, B M1 | ...
//   spSequential, sources A B C, M1 M2:      A M1 | B M2 | C M1 | A M2 | ...
//
// Every wait is a wait on the should-finish event alone, so a stop ends it at
// once; distances beyond 32 bits of milliseconds are waited in pieces. No error
// leaves the thread body: a player that fails ends as a finished batch does.

#include <cstdint>
#include <string>

#include "core/CustomThread.h"
#include "core/EventLogMessageBatch.h"
#include "platform/ControlWindow.h"
#include "platform/Events.h"

class TPlintharDictionary;

class TEventLogBatchPlayer : public TCustomThread {
public:
    // Keeps a copy of AMessageBatch. APlinthars is the writer registry, read
    // under PlintharsLock; AControlWindow receives the batch-done message.
    TEventLogBatchPlayer(const TEventLogMessageBatch& AMessageBatch, const TPlintharDictionary* APlinthars,
                         plat::HWND AControlWindow);
    ~TEventLogBatchPlayer() override;

    // These hold the thread's lock, so any thread may call them.
    std::string BatchName();
    int32_t Tag();
    void SetTag(int32_t AValue);
    TEventLogBatchSettings GetBatchSettings();

    // Milliseconds until the schedule's next run (logs "Will send next Batch at
    // ..."), and until its next paced send; never negative.
    uint64_t MsecUntilNextBatch();
    uint64_t MsecUntilNextMessage();
    // One run of a batch without message interval, dealt by its send pattern. It
    // waits while a writer has no room for its list; false when a stop ended that wait
    // and nothing of the run was sent.
    bool SendAllMessages();
    // Paced sending, one send per message interval, until the player is stopped.
    void SendPacedMessages();

protected:
    bool ThreadExecute() override;

private:
    // Waits AMilliseconds on the should-finish event alone (0 and 1 wait 1 ms),
    // in pieces of at most 32 bits.
    plat::WaitResult WaitForShouldFinish(uint64_t AMilliseconds);
    void PostBatchDone();
    // One paced send; AMessage and ASource carry the turn from send to send.
    void SendPacedOnce(int32_t& AMessage, int32_t& ASource);
    // Message x of the batch by the turn: random with random order, else AMessage, cycling.
    int32_t TakeNextMessage(int32_t& AMessage) const;

    TEventLogMessageBatch FMessageBatch;    // the thread's own; others see copies only
    const TPlintharDictionary* FPlinthars;  // shared, not owned
    int32_t FTag = 0;                       // guarded by the thread's lock
    plat::HWND FControlWindow;
};
