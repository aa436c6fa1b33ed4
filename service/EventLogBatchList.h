#pragma once
// The service's list of running batch players, one process-wide instance
// behind BatchList().
//
//   REST connection threads: Add (PUT "batch"), GetAllBatches (GET "batch"),
//                            Remove by name (DELETE "batch/<name>")
//   service thread:          Remove by Tag (WM_BATCH_DONE), ClearAll (service stop)
//
// Whatever the list lets go of, it stops with a wait and frees. Lock order: the
// list's lock, then a player's own lock. Players never take the list's lock, so
// waiting for a player under it cannot deadlock: a batch-done message such a
// player posts is handled afterwards and finds no player with its Tag.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/EventLogMessageBatch.h"
#include "core/LockableObject.h"
#include "service/EndPointLimits.h"
#include "service/EventLogBatchPlayer.h"

class TEventLogBatchList : public TLockableObject {
public:
    // Seeds the process-wide random generator from the clock, so that every
    // draw of a player (all are started through this list) comes after it.
    TEventLogBatchList();
    ~TEventLogBatchList() override;

    // Stops and frees a running player of the same batch name (exact, case
    // counts), tags the new one with the tick count, starts it and appends it.
    // Raises, leaving the list as it was, when ALimits.MaxBatches run and none has
    // that name, or when the batch would leave fewer descriptors than the reserve of
    // ALimits (see TEndPointLimits::DescriptorsPerBatch); raises when the player's
    // thread cannot start (the replaced player is gone then, the new one is not
    // listed).
    void Add(std::unique_ptr<TEventLogBatchPlayer> ABatchPlayer, const TEndPointLimits& ALimits);
    // Whether a running batch has exactly this name.
    bool Contains(const std::string& ABatchPlayerName);
    // Stop and free the first player of that batch name / with that Tag; a
    // missing one is reported in the log.
    void Remove(const std::string& ABatchPlayerName);
    void Remove(int32_t ATag);
    // Stops and frees every player.
    void ClearAll();
    // Copies of the settings of all running batches, in list order.
    TEventLogBatchSettingsList GetAllBatches();

private:
    std::vector<std::unique_ptr<TEventLogBatchPlayer>> FBatches;  // guarded by the lock
};

// The one instance, created by the first call (exactly once, also when several
// threads make it at once) and never destroyed.
TEventLogBatchList& BatchList();
