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
#include "service/EventLogBatchPlayer.h"

class TEventLogBatchList : public TLockableObject {
public:
    // Seeds the process-wide random generator from the clock, so that every
    // draw of a player (all are started through this list) comes after it.
    TEventLogBatchList();
    ~TEventLogBatchList() override;

    // The most batches that run at once: each player takes a thread and three
    // event descriptors, and the REST interface and the writers must keep theirs.
    static constexpr size_t MaxBatches = 256;
    // And never so many that the service's own work runs out of descriptors: a batch starts
    // only when, after its own, the descriptors left under the soft limit cover the reserve,
    // ReservePerWriter for each configured writer (its channel's store and record-number
    // file, which the writers of one channel share, and the hive file while opening its
    // source reads it again after another process changed it, beyond the events it holds
    // already) and ReserveForService for the log file and its rotation, the configuration
    // and registry files, and fourteen REST connections of four descriptors each. Under a
    // limit of 256 with one writer that is about 50 batches; under 65,536 the 256 above come
    // first.
    static constexpr size_t DescriptorsPerBatch = 3;
    static constexpr size_t ReservePerWriter = 2;
    static constexpr size_t ReserveForService = 64;

    // Stops and frees a running player of the same batch name (exact, case
    // counts), tags the new one with the tick count, starts it and appends it.
    // Raises, leaving the list as it was, when MaxBatches run and none has that
    // name, or when the batch would leave fewer descriptors than the reserve; raises
    // when the player's thread cannot start (the replaced player is gone then, the
    // new one is not listed).
    void Add(std::unique_ptr<TEventLogBatchPlayer> ABatchPlayer);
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
