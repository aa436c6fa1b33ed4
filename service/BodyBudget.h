#pragma once
// The bytes of request bodies one endpoint holds at once, across all its connections. Each
// body of a megabyte or more is held two or three times over while it is parsed, so without a
// bound a few hundred connections near the body limit would take the machine's memory.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TBodyBudget {
public:
    explicit TBodyBudget(uint64_t ALimit) : FLimit(ALimit) {}

    // Takes ABytes when they fit now or as soon as others give back enough within AWait; false
    // when they cannot (never, when more than the whole budget), or when AStop turns true.
    bool Take(uint64_t ABytes, std::chrono::milliseconds AWait, const std::atomic<bool>& AStop);
    // Takes ABytes only when they fit now.
    bool TryTake(uint64_t ABytes);
    void Give(uint64_t ABytes);
    // Wakes every waiting Take so it sees its stop flag.
    void WakeAll();

private:
    std::mutex FMutex;
    std::condition_variable FRoom;
    const uint64_t FLimit;
    uint64_t FHeld = 0;
};
