/*
 * Collects one hand-over's shares per writer in a TWriterRoom, checks each writer's total against
 * its room under PlintharsLock, and writes everything only when all of it fits. HandOverWhenRoom
 * repeats the attempt with a fresh room on each pass. Between passes it waits on the stop event,
 * on the first full writer's room event, or through a short pause for a missing writer. It ends
 * when the shares are written, the stop event is set, or the time is up. KeysWithoutWriterToCome
 * names the keys that no reconfiguration will bring a writer for.
 */
#include "service/WriterHandOver.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>

#include "service/ServiceState.h"

// The write is recorded whatever the check says. It is carried out only if every share of the
// attempt fits.
bool TWriterRoom::Fits(TPlinthar& AWriter, const TEventLogMessageList& AMessages) {
    FWrites.push_back(TWrite{&AWriter, &AMessages});
    return Fits(AWriter, static_cast<size_t>(AMessages.Count()), TPlinthar::QueuedSize(AMessages));
}

bool TWriterRoom::Fits(TPlinthar& AWriter, const TEventLogMessage& AMessage) {
    FWrites.push_back(TWrite{&AWriter, &AMessage});
    return Fits(AWriter, 1, TPlinthar::QueuedSize(AMessage));
}

bool TWriterRoom::Fits(TPlinthar& AWriter, TQueuedMessages& AMessages) {
    FWrites.push_back(TWrite{&AWriter, &AMessages});
    return Fits(AWriter, AMessages.Messages.size(), AMessages.Bytes);
}

void TWriterRoom::WriteAll() {
    for (const TWrite& write : FWrites)
        std::visit(
            [&](auto* AMessages) {
                // For each variant alternative, if constexpr picks the moving Write for queued
                // messages and the copying one for a list or a single message.
                if constexpr (std::is_same_v<decltype(AMessages), TQueuedMessages*>)
                    write.Writer->Write(std::move(*AMessages));  // the writer takes them
                else
                    write.Writer->Write(*AMessages);
            },
            write.Messages);
}

// A writer given 3 messages of 300 bytes and then 2 of 200 is asked about 5 messages and 500
// bytes, not about each part alone.
bool TWriterRoom::Fits(TPlinthar& AWriter, size_t AMessages, size_t ABytes) {
    // A writer named twice (spAll over a repeated source) must have room for both parts.
    auto share = std::find_if(FShares.begin(), FShares.end(), [&](const TShare& A) { return A.Writer == &AWriter; });
    if (share == FShares.end()) share = FShares.insert(FShares.end(), TShare{&AWriter, 0, 0});
    share->Messages += AMessages;
    share->Bytes += ABytes;
    std::shared_ptr<plat::ManualResetEvent> roomFreed;
    if (AWriter.HasRoomFor(share->Messages, share->Bytes, &roomFreed)) return true;
    // Only the first full writer's event is kept, so the wait wakes when that writer frees room;
    // the next attempt then checks every share again.
    if (!FRoomFreed) FRoomFreed = std::move(roomFreed);
    return false;
}

bool HandOverWhenRoom(const std::function<void(TWriterRoom&)>& AAttempt, plat::ManualResetEvent* AStop,
                      uint32_t AMilliseconds, THandOverEnd* AEnd) {
    // A missing writer sets no event when it is back: the attempt is made again after this.
    constexpr uint32_t kWriterMissingPauseMSec = 20;
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so retries never extend the limit. It is read only when
    // AMilliseconds is not INFINITE.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(AMilliseconds);
    const auto end = [&](THandOverEnd AHow) {
        if (AEnd != nullptr) *AEnd = AHow;
        return AHow == THandOverEnd::Written;
    };
    for (;;) {
        // A fresh room on each pass keeps the last attempt's shares and writes from being counted
        // twice.
        TWriterRoom room;
        {
            std::lock_guard guard(PlintharsLock);
            AAttempt(room);
            if (room.AllFit()) room.WriteAll();
        }
        if (room.AllFit()) return end(THandOverEnd::Written);
        const THandOverEnd failed = room.FWriterMissing ? THandOverEnd::NoWriter : THandOverEnd::NoRoom;

        uint32_t wait = plat::INFINITE;
        if (AMilliseconds != plat::INFINITE) {
            // Rounding up makes 0.4 ms left a 1 ms wait rather than an early end. Nothing left
            // ends with the last attempt's reason.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return end(failed);
            wait = static_cast<uint32_t>(left);
        }
        std::vector<plat::ManualResetEvent*> events;
        if (AStop != nullptr) events.push_back(AStop);
        // A missing writer caps the wait at 20 ms and adds no room event to wait on.
        if (room.FWriterMissing)
            wait = std::min(wait, kWriterMissingPauseMSec);
        else
            events.push_back(room.FRoomFreed.get());
        plat::WaitResult result;
        // The sleep path yields no result, so it counts as a timeout and leads to another attempt.
        result.Kind = plat::WaitResult::Timeout;
        if (!events.empty())
            result = plat::WaitForAny(events, wait);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));  // a missing writer, no stop event
        if (result.Kind == plat::WaitResult::Failed) return end(failed);
        // Index 0 is the stop event only because it was pushed first, and only when AStop was
        // given.
        if (result.Kind == plat::WaitResult::Signalled && AStop != nullptr && result.Index == 0)
            return end(THandOverEnd::Stopped);
        // Room freed, the pause is over, or the time is up: one more attempt tells.
    }
}

std::vector<std::string> KeysWithoutWriterToCome(const TPlintharDictionary* APlinthars,
                                                 const std::vector<std::string>& AKeys,
                                                 TWithoutConfiguration AWithout) {
    std::vector<std::string> missing;
    {
        // Missing keys are collected under PlintharsLock, which is released before ConfigLock is
        // taken.
        std::lock_guard guard(PlintharsLock);
        for (const std::string& key : AKeys)
            if (APlinthars == nullptr || APlinthars->Find(key) == nullptr) missing.push_back(key);
    }
    if (missing.empty()) return missing;
    std::set<std::string> configured;
    {
        std::lock_guard guard(ConfigLock);
        if (!CurrentConfig) {
            // Returning nothing makes the caller wait for every missing key; returning all of them
            // makes it pass all of them over.
            if (AWithout == TWithoutConfiguration::AnyKeyMayCome) return {};
            return missing;
        }
        const TEventSourceList& sources = CurrentConfig->SourceList();
        for (int32_t i = 0; i < sources.Count(); ++i) configured.insert(sources[i].WriterKey());
    }
    // A configured key will get its writer back, so it is dropped. For keys {A, B}, where A has a
    // writer and B is missing but configured, the result is empty.
    std::erase_if(missing, [&](const std::string& AKey) { return configured.count(AKey) != 0; });
    return missing;
}
