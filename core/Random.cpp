#include "core/Random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace {

struct TRandomGenerator {
    std::mutex Lock;
    std::mt19937_64 Engine;
};

TRandomGenerator& Generator() {
    static TRandomGenerator generator;
    return generator;
}

}  // namespace

void Randomize() {
    // Wall clock and monotonic clock together, so two processes started within the
    // same clock tick still get different sequences more often than not.
    const auto wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto mono = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // seed_seq keeps 32 bits of each value: hand it both halves of both clocks.
    std::seed_seq seed{static_cast<uint32_t>(wall), static_cast<uint32_t>(wall >> 32), static_cast<uint32_t>(mono),
                       static_cast<uint32_t>(mono >> 32)};
    TRandomGenerator& generator = Generator();
    std::lock_guard lock(generator.Lock);
    generator.Engine.seed(seed);
}

void SetRandSeed(uint64_t ASeed) {
    TRandomGenerator& generator = Generator();
    std::lock_guard lock(generator.Lock);
    generator.Engine.seed(ASeed);
}

int64_t Random(int64_t ARange) {
    if (ARange < 1) return 0;
    std::uniform_int_distribution<int64_t> draw(0, ARange - 1);
    TRandomGenerator& generator = Generator();
    std::lock_guard lock(generator.Lock);
    return draw(generator.Engine);
}
