/*
 * A byte limit shared by an endpoint's connections. Take and TryTake add to FHeld under FMutex,
 * while Give subtracts and wakes the waiters on FRoom.
 */
#include "service/BodyBudget.h"

bool TBodyBudget::Take(uint64_t ABytes, std::chrono::milliseconds AWait, const std::atomic<bool>& AStop) {
    std::unique_lock lock(FMutex);
    if (ABytes > FLimit) return false;
    // AStop also ends the wait, but a stop still returns false, as a timeout does.
    if (!FRoom.wait_for(lock, AWait, [&] { return AStop || FHeld + ABytes <= FLimit; }) || AStop) return false;
    FHeld += ABytes;
    return true;
}

bool TBodyBudget::TryTake(uint64_t ABytes) {
    std::lock_guard lock(FMutex);
    if (ABytes > FLimit || FHeld + ABytes > FLimit) return false;
    FHeld += ABytes;
    return true;
}

void TBodyBudget::Give(uint64_t ABytes) {
    if (ABytes == 0) return;
    {
        std::lock_guard lock(FMutex);
        FHeld -= ABytes;
    }
    FRoom.notify_all();
}

void TBodyBudget::WakeAll() {
    // Taking the lock orders the wake after a waiter's look at its stop flag.
    { std::lock_guard lock(FMutex); }
    FRoom.notify_all();
}
