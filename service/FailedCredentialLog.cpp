/*
 * Limits failed-credential log lines per remote address. Log, under FMutex, takes the address's
 * entry, creates one while the table has room, or else falls back to the one shared entry for
 * other addresses. It writes the line while that entry is under its per-interval limit, and
 * otherwise only counts it. Once an entry's interval has passed, Tell writes the skipped count and
 * zeroes the entry. SweepLocked tells and drops ended entries, or all of them for Flush, and must
 * be called holding FMutex.
 */
#include "service/FailedCredentialLog.h"

#include "core/FileLogger.h"
#include "core/Format.h"

namespace {
// A sweep walks the whole table; Log starts one at most this often.
constexpr std::chrono::seconds SweepEvery{1};
constexpr const char* OtherAddresses = "other addresses";
}  // namespace

TFailedCredentialLog::TFailedCredentialLog(const TEndPointLimits& ALimits,
                                           std::function<void(const std::string&)> AWrite,
                                           std::function<TClock::time_point()> ANow)
    : FLinesPerInterval(ALimits.FailedCredentialLines),
      FInterval(ALimits.FailedCredentialInterval),
      FMaxAddresses(ALimits.FailedCredentialAddresses),
      FWrite(AWrite ? std::move(AWrite) : [](const std::string& ALine) { LogError(ALine); }),
      FNow(ANow ? std::move(ANow) : [] { return TClock::now(); }) {}

void TFailedCredentialLog::Tell(const std::string& AAddress, TEntry& AEntry) {
    if (AEntry.Left > 0)
        FWrite(Format("%d more failed credential checks from %s were not logged", static_cast<int64_t>(AEntry.Left),
                      AAddress));
    AEntry = TEntry{};
}

void TFailedCredentialLog::Log(const std::string& AAddress, const std::string& ALine) {
    std::lock_guard lock(FMutex);
    const auto now = FNow();
    // Sweeping first means an ended entry is dropped here and recreated below with a fresh start.
    if (now >= FNextSweep) SweepLocked(now, false);

    TEntry* entry;
    const std::string* name = &AAddress;
    if (auto it = FEntries.find(AAddress); it != FEntries.end()) {
        entry = &it->second;
    } else if (FEntries.size() < FMaxAddresses) {
        entry = &FEntries.emplace(AAddress, TEntry{now}).first->second;
    } else {
        // A static string, so that name still points to something valid after this block ends.
        static const std::string others = OtherAddresses;
        // A sweep only clears FOthersUsed, so the shared entry is restarted here on its next use.
        if (!FOthersUsed) FOthers = TEntry{now};
        FOthersUsed = true;
        entry = &FOthers;
        name = &others;
    }
    // With a 60 s interval and Start at 0, a line at 61 s reports the skipped count and starts a
    // new interval at 61 s.
    if (now - entry->Start >= FInterval) {
        Tell(*name, *entry);
        entry->Start = now;
    }
    if (entry->Logged < FLinesPerInterval) {
        ++entry->Logged;
        FWrite(ALine);
    } else {
        ++entry->Left;
    }
}

void TFailedCredentialLog::SweepLocked(TClock::time_point ANow, bool AAll) {
    FNextSweep = ANow + SweepEvery;
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        if (AAll || ANow - it->second.Start >= FInterval) {
            Tell(it->first, it->second);
            // erase returns the next iterator, so the loop neither skips nor revisits an entry.
            it = FEntries.erase(it);
        } else {
            ++it;
        }
    }
    if (FOthersUsed && (AAll || ANow - FOthers.Start >= FInterval)) {
        Tell(OtherAddresses, FOthers);
        FOthersUsed = false;
    }
}

void TFailedCredentialLog::Sweep() {
    std::lock_guard lock(FMutex);
    SweepLocked(FNow(), false);
}

void TFailedCredentialLog::Flush() {
    std::lock_guard lock(FMutex);
    SweepLocked(FNow(), true);
}
