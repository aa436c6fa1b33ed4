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
// A run is due at a wall-clock time (TEventSchedule::GetNextRunUnixMilliseconds): the
// player waits for it in pieces of at most a second and reads the wall clock after each,
// so a clock that an operator or a time server steps is followed. After a step the next
// run is found again from the clock's new time (no burst of missed runs after a step
// forward, no hour of silence after a step back); before the first run the start time
// keeps its wall time. Paced sends keep to a grid of deadlines on a clock that never steps
// (TMessageListSchedule::GetNextMessageDeadline).
//
// A run waits for the writers of its keys while the configuration names them (a
// reconfiguration brings them back), up to WriterWaitMSec; a key that has no writer and
// will get none is passed over, logged once per player ("no writer for <key>, run
// skipped").
//
// Every wait is a wait on the should-finish event, so a stop ends it at once. No error
// leaves the thread body: a player that fails ends as a finished batch does. Time is read
// and waited through a plat::Clock, the machine's unless a test gives its own.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/CustomThread.h"
#include "core/EventLogMessageBatch.h"
#include "platform/Clock.h"
#include "platform/ControlWindow.h"
#include "platform/Events.h"

class TPlintharDictionary;
class TWriterRoom;

class TEventLogBatchPlayer : public TCustomThread {
public:
    // Keeps a copy of AMessageBatch. APlinthars is the writer registry, read
    // under PlintharsLock; AControlWindow receives the batch-done message.
    // AClock must outlive the player.
    TEventLogBatchPlayer(const TEventLogMessageBatch& AMessageBatch, const TPlintharDictionary* APlinthars,
                         plat::HWND AControlWindow, plat::Clock& AClock = plat::SystemClock());
    ~TEventLogBatchPlayer() override;

    // These hold the thread's lock, so any thread may call them.
    std::string BatchName();
    int32_t Tag();
    void SetTag(int32_t AValue);
    TEventLogBatchSettings GetBatchSettings();

    // The longest a run waits for the writers of configured keys to come back.
    static constexpr uint32_t WriterWaitMSec = 10000;
    // The wall clock is read again at least this often while a run is waited for.
    static constexpr uint32_t WakeEveryMSec = 1000;
    // A wall clock that moved this much more or less than the clock that never steps
    // was stepped.
    static constexpr int64_t ClockStepMSec = 500;

    // The Unix milliseconds of the schedule's next run after AFrom (logs "Will send next
    // Batch at ..."); AStarted: a run happened already.
    int64_t NextRunTime(int64_t AFrom, bool AStarted);
    // One run of a batch without message interval, dealt by its send pattern. It
    // waits while a writer has no room for its list; false when a stop ended that wait
    // and nothing of the run was sent.
    bool SendAllMessages();
    // Paced sending, one send per message interval, until the player is stopped.
    void SendPacedMessages();

protected:
    bool ThreadExecute() override;

private:
    // Waits until the wall clock reaches ADue or the player is stopped (Signalled). A
    // clock step after the first run (AStarted) finds the next run again from the
    // clock's new time, into ADue.
    plat::WaitResult WaitForRunTime(int64_t& ADue, bool AStarted);
    // Waits until the clock that never steps reaches ADeadline, or the player is stopped.
    plat::WaitResult WaitForDeadline(int64_t ADeadline);
    // The keys of the batch's sources that have no writer now and that the configuration
    // does not name: no reconfiguration brings them back. Each is logged once.
    std::set<std::string> KeysGoneForGood();
    void PostBatchDone();
    // One paced send; AMessage and ASource carry the turn from send to send. APassedOver: the
    // keys a send goes without (no writer, none to come), grown when a configured writer is
    // not back within WriterWaitMSec. False when a stop ended the wait.
    bool SendPacedOnce(int32_t& AMessage, int32_t& ASource, std::set<std::string>& APassedOver);
    // Adds the keys of the batch that have no writer now to APassedOver, each logged once.
    void PassOverMissingWriters(std::set<std::string>& APassedOver);
    // Hands over by AAttempt until all of it is taken (true) or the player is stopped (false):
    // a full writer is waited for, and a configured writer that is not back within
    // WriterWaitMSec is passed over from then on.
    bool HandOverPassingOver(const std::function<void(TWriterRoom&)>& AAttempt, std::set<std::string>& APassedOver);
    // Message x of the batch by the turn: random with random order, else AMessage, cycling.
    int32_t TakeNextMessage(int32_t& AMessage) const;

    TEventLogMessageBatch FMessageBatch;    // the thread's own; others see copies only
    const TPlintharDictionary* FPlinthars;  // shared, not owned
    int32_t FTag = 0;                       // guarded by the thread's lock
    plat::HWND FControlWindow;
    plat::Clock& FClock;
    // The clocks' readings when the player last looked: a step shows between two readings.
    int64_t FWallSeen = 0;
    int64_t FSteadySeen = 0;
    std::set<std::string> FReportedMissing;  // keys logged as without a writer; the thread's own
};
