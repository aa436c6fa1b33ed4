/*
 * Holds the process-wide list of running batch players behind the list's own lock. Add checks the
 * batch limit and the descriptor reserve, stops a player of the same name, then tags, starts and
 * appends the new one. Both Remove overloads take their player out under the lock and stop it
 * after releasing it, logging any exception. ClearAll stops every player while holding the lock.
 * Each stop waits for the player's thread without a time limit.
 */
#include "service/EventLogBatchList.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "core/Random.h"
#include "platform/DescriptorLimit.h"
#include "platform/Events.h"
#include "platform/ThreadInfo.h"
#include "service/ServiceState.h"

TEventLogBatchList::TEventLogBatchList() { Randomize(); }

TEventLogBatchList::~TEventLogBatchList() = default;

namespace {

// Zero while the writer registry does not exist yet, so the descriptor reserve then covers only
// the service.
size_t WriterCount() {
    std::lock_guard guard(PlintharsLock);
    return Plinthars ? static_cast<size_t>(Plinthars->Count()) : 0;
}

}  // namespace

void TEventLogBatchList::Add(std::unique_ptr<TEventLogBatchPlayer> ABatchPlayer, const TEndPointLimits& ALimits) {
    const size_t writers = WriterCount();  // before the list's lock: players take PlintharsLock alone
    std::lock_guard guard(*this);
    const std::string name = ABatchPlayer->BatchName();
    auto same = std::find_if(FBatches.begin(), FBatches.end(),
                             [&](const auto& APlayer) { return APlayer->BatchName() == name; });
    // A player of the same name is replaced, so it passes even at the limit. With MaxBatches 4 and
    // four running, a new name raises, while a running name goes on.
    if (same == FBatches.end() && FBatches.size() >= ALimits.MaxBatches)
        throw Exception(Format("%d batches are running, the most the service runs at once; stop one first",
                               static_cast<int>(ALimits.MaxBatches)));
    // A batch that replaces one of its name takes the descriptors that one gives back.
    if (same == FBatches.end()) {
        const size_t limit = plat::DescriptorLimit();
        const size_t open = plat::OpenDescriptorCount();
        // With ReservePerWriter 2, five writers and ReserveForService 20, the reserve is 30. With
        // a limit of 1024, 990 open and DescriptorsPerBatch 8, 990 + 8 + 30 = 1028 exceeds it and
        // the call raises. A limit of 0 skips the check.
        const size_t reserve = ALimits.ReservePerWriter * writers + ALimits.ReserveForService;
        if (limit > 0 && open + ALimits.DescriptorsPerBatch + reserve > limit)
            throw Exception(Format(
                "Batch %s cannot start: %d of the %d descriptors the service may hold are open, "
                "and after the %d of a batch fewer than the %d its %d writers, its log and its "
                "connections need would be left; stop a batch first",
                name, static_cast<int>(open), static_cast<int>(limit), static_cast<int>(ALimits.DescriptorsPerBatch),
                static_cast<int>(reserve), static_cast<int>(writers)));
    }
    // The old player's thread is ended before the new one starts, so two players of one name never
    // run together.
    if (same != FBatches.end()) {
        (*same)->ThreadStop(true, plat::INFINITE);
        FBatches.erase(same);
    }
    // WM_BATCH_DONE carries this tag back, and Remove(int32_t) finds the player by it.
    ABatchPlayer->SetTag(static_cast<int32_t>(plat::GetTickCount()));
    // A player that is already started is appended without a second start.
    if (!ABatchPlayer->Started() && !ABatchPlayer->ThreadStart(false, plat::INFINITE))
        throw Exception(
            Format("Batch %s cannot start: the service could not make its thread or events "
                   "(out of threads or descriptors)",
                   name));
    FBatches.push_back(std::move(ABatchPlayer));
}

bool TEventLogBatchList::Contains(const std::string& ABatchPlayerName) {
    std::lock_guard guard(*this);
    return std::any_of(FBatches.begin(), FBatches.end(),
                       [&](const auto& APlayer) { return APlayer->BatchName() == ABatchPlayerName; });
}

void TEventLogBatchList::Remove(const std::string& ABatchPlayerName) {
    std::unique_ptr<TEventLogBatchPlayer> player;
    {
        std::lock_guard guard(*this);
        auto found = std::find_if(FBatches.begin(), FBatches.end(),
                                  [&](const auto& APlayer) { return APlayer->BatchName() == ABatchPlayerName; });
        if (found != FBatches.end()) {
            // Moving the player out lets the unbounded wait below run without the list's lock, so
            // Contains and GetAllBatches are not held up by it.
            player = std::move(*found);
            FBatches.erase(found);
        }
    }
    if (!player) {
        LogError("Batch %s not found", ABatchPlayerName);
        return;
    }
    // Errors from stopping are logged, not raised, since the player is already off the list.
    try {
        player->ThreadStop(true, plat::INFINITE);
        player.reset();
    } catch (const std::exception& e) {
        LogError("Exception removing batch %s: %s", ABatchPlayerName, std::string(e.what()));
    }
}

void TEventLogBatchList::Remove(int32_t ATag) {
    std::unique_ptr<TEventLogBatchPlayer> player;
    {
        std::lock_guard guard(*this);
        auto found =
            std::find_if(FBatches.begin(), FBatches.end(), [&](const auto& APlayer) { return APlayer->Tag() == ATag; });
        if (found != FBatches.end()) {
            LogDebug("Found batch %s by Tag. Removing", (*found)->BatchName());
            player = std::move(*found);
            FBatches.erase(found);
        }
    }
    if (!player) {
        LogError("Batch player not found by Tag");
        return;
    }
    // The name is read before reset frees the player, for the error message.
    const std::string name = player->BatchName();
    try {
        player->ThreadStop(true, plat::INFINITE);
        player.reset();
    } catch (const std::exception& e) {
        LogError("Exception removing batch %s: %s", name, std::string(e.what()));
    }
}

// Unlike Remove, this waits for each thread under the list's lock, and an exception from a stop
// leaves the call.
void TEventLogBatchList::ClearAll() {
    std::lock_guard guard(*this);
    for (auto& player : FBatches) {
        player->ThreadStop(true, plat::INFINITE);
        player.reset();
    }
    FBatches.clear();
}

TEventLogBatchSettingsList TEventLogBatchList::GetAllBatches() {
    TEventLogBatchSettingsList batches;
    std::lock_guard guard(*this);
    // Each copy takes the player's lock inside the list's lock, the documented lock order.
    for (const auto& player : FBatches) batches.Add(player->GetBatchSettings());
    return batches;
}

TEventLogBatchList& BatchList() {
    // Never destroyed: players may still be running while the process exits.
    static TEventLogBatchList* const instance = new TEventLogBatchList();
    return *instance;
}
