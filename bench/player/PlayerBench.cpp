// Paced accuracy: a batch with a 10 ms message interval over 1,000 sends; the
// deviation is how far each gap between two sends is from the interval.
//
//   mean_dev_ms, p99_dev_ms   mean and 99th percentile of |deviation|
//   max_dev_ms                the worst send
//
// Paced rate (BM_PacedRate/<interval ms>): the sends a second a batch achieves beside the
// ones it asks for, over about two seconds of sends (at least 20), measured from the
// first send to the last.
//
//   asked_per_s, achieved_per_s, achieved_pct
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <vector>

#include "core/FileLogger.h"
#include "platform/ControlWindow.h"
#include "platform/Events.h"
#include "service/EventLogBatchPlayer.h"
#include "service/ServiceState.h"

namespace {

constexpr int kSends = 1000;
constexpr uint32_t kIntervalMs = 10;

// A writer that is never started: it only notes when each message reaches it.
class TTimingWriter : public TPlinthar {
public:
    TTimingWriter() : TPlinthar("Application", "Paced") {}

    void Write(const TEventLogMessage&) override {
        std::lock_guard guard(FLock);
        FTimes.push_back(std::chrono::steady_clock::now());
        FChanged.notify_all();
    }
    void Write(const TEventLogMessageList&) override {}

    std::vector<std::chrono::steady_clock::time_point> WaitForSends(size_t ACount) {
        std::unique_lock guard(FLock);
        FChanged.wait(guard, [&] { return FTimes.size() >= ACount; });
        return FTimes;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::chrono::steady_clock::time_point> FTimes;
};

// The times at which the first ASends sends of a one-message batch paced at AIntervalMs reach
// its writer.
std::vector<std::chrono::steady_clock::time_point> PacedSendTimes(const char* AName, uint32_t AIntervalMs,
                                                                  size_t ASends) {
    TPlintharDictionary registry;
    auto writer = std::make_unique<TTimingWriter>();
    TTimingWriter& timing = *writer;
    registry.Add("Application/Paced", std::move(writer));

    TEventLogMessageBatch batch;
    batch.BatchSettings().SetBatchName(AName);
    batch.BatchSettings().EventSources().Add(TEventSource("Application", "Paced"));
    batch.BatchSettings().MessageListSchedule().SetMessageIntervalMSec(AIntervalMs);
    TEventLogMessage message;
    message.SetLogMessage("tick");
    batch.Messages().Add(message);

    plat::ControlWindow window(nullptr);
    TEventLogBatchPlayer player(batch, &registry, window.Handle());
    player.ThreadStart(false, plat::INFINITE);
    auto times = timing.WaitForSends(ASends);
    player.ThreadStop(true, plat::INFINITE);
    return times;
}

void BM_PacedAccuracy(benchmark::State& AState) {
    std::vector<double> deviations;
    for (auto _ : AState) {
        const auto times = PacedSendTimes("paced", kIntervalMs, kSends + 1);
        for (int k = 1; k <= kSends; ++k) {
            const double gap = std::chrono::duration<double, std::milli>(times[static_cast<size_t>(k)] -
                                                                         times[static_cast<size_t>(k - 1)])
                                   .count();
            deviations.push_back(std::fabs(gap - kIntervalMs));
        }
    }
    std::sort(deviations.begin(), deviations.end());
    const double mean =
        std::accumulate(deviations.begin(), deviations.end(), 0.0) / static_cast<double>(deviations.size());
    AState.counters["mean_dev_ms"] = mean;
    AState.counters["p99_dev_ms"] = deviations[deviations.size() * 99 / 100];
    AState.counters["max_dev_ms"] = deviations.back();
}

BENCHMARK(BM_PacedAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PacedRate(benchmark::State& AState) {
    const auto interval = static_cast<uint32_t>(AState.range(0));
    const size_t sends = std::max<size_t>(20, 2000 / interval);
    double achieved = 0;
    for (auto _ : AState) {
        const auto times = PacedSendTimes("rate", interval, sends);
        const double seconds = std::chrono::duration<double>(times[sends - 1] - times[0]).count();
        achieved = static_cast<double>(sends - 1) / seconds;
    }
    const double asked = 1000.0 / interval;
    AState.counters["asked_per_s"] = asked;
    AState.counters["achieved_per_s"] = achieved;
    AState.counters["achieved_pct"] = achieved / asked * 100.0;
}

BENCHMARK(BM_PacedRate)
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    TFileLogger::SetFileLogLevel(LOG_NONE, [](const std::string&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
