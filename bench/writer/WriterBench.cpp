// Writer throughput, in one run so that the figures compare:
//
//   BM_PlainAppend     the same JSON lines appended to one file with buffered
//                      writes: the limit of this machine's file system
//   BM_Writers/1, /8   TPlinthar::Write on the caller's thread, through the
//                      writer threads, to the records in the one channel store
//
// items_per_second is messages (records) per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/FileLogger.h"
#include "platform/EventLog.h"
#include "platform/Events.h"
#include "service/Plinthar.h"

namespace {

// Each timed run writes 200,000 messages as 200 lists of 1,000.
constexpr int kMessages = 200000;
constexpr int kListSize = 1000;

// The directory is made once, on the first call, and reused. PLINTHAR_ROOT is set again on every
// call, before any store path is asked for.
std::string BenchRoot() {
    static const std::string root = [] {
        char pattern[] = "/tmp/plinthar-bench-writer-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    setenv("PLINTHAR_ROOT", root.c_str(), 1);
    return root;
}

// The record number of the store's last line (0 when there is none).
uint32_t LastRecordNumber(const std::string& APath) {
    // Opening at the end lets tellg give the file size directly.
    std::ifstream file(APath, std::ios::binary | std::ios::ate);
    if (!file) return 0;
    const std::streamoff size = file.tellg();
    const std::streamoff back = std::min<std::streamoff>(size, 2048);
    std::string tail(static_cast<size_t>(back), '\0');
    file.seekg(size - back);
    file.read(tail.data(), back);
    // The search starts before the last character, skipping the line's own newline. For a tail
    // "…\nX:12\n" it finds the newline before "X:12", and strtoul then reads 12 after the first
    // colon. A tail without an earlier newline is taken whole.
    const size_t end = tail.find_last_of('\n', tail.size() >= 2 ? tail.size() - 2 : 0);
    const std::string line = end == std::string::npos ? tail : tail.substr(end + 1);
    const size_t colon = line.find(':');
    return colon == std::string::npos ? 0 : static_cast<uint32_t>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
}

// The category cycles through 0 to 55 and the address ending through 0 to 249. The index makes
// every text unique, so line lengths vary.
TEventLogMessage BenchMessage(int AIndex) {
    TEventLogMessage message;
    message.SetMessageID(0x40001001);
    message.SetCategory(AIndex % 56);
    message.SetLogMessage("User alice logged on from 10.0.0." + std::to_string(AIndex % 250) +
                          " using an interactive session, message " + std::to_string(AIndex));
    return message;
}

void BM_Writers(benchmark::State& AState) {
    BenchRoot();
    const int writers = static_cast<int>(AState.range(0));
    const std::string store = plat::EventLogStorePath("Application");
    std::vector<TEventLogMessageList> lists(kMessages / kListSize);
    for (int i = 0; i < kMessages; ++i) lists[static_cast<size_t>(i / kListSize)].Add(BenchMessage(i));

    for (auto _ : AState) {
        // Removing the store and starting the writers are left out of the timing. The fresh store
        // lets the wait below compare the last record number with kMessages.
        AState.PauseTiming();
        std::filesystem::remove(store);
        std::vector<std::unique_ptr<TPlinthar>> pool;
        for (int w = 0; w < writers; ++w) {
            pool.push_back(std::make_unique<TPlinthar>("Application", "Bench" + std::to_string(w)));
            pool.back()->ThreadStart(false, plat::INFINITE);
        }
        AState.ResumeTiming();

        // The lists go round-robin, so with 8 writers each one gets 25 lists.
        for (size_t l = 0; l < lists.size(); ++l) pool[l % pool.size()]->Write(lists[l]);
        // Polls every 200 µs. The timed part ends when the last record is in the store.
        while (LastRecordNumber(store) < static_cast<uint32_t>(kMessages))
            std::this_thread::sleep_for(std::chrono::microseconds(200));

        AState.PauseTiming();
        // Stopping the writers is also left out of the timing.
        for (auto& writer : pool) writer->ThreadStop(true, plat::INFINITE);
        AState.ResumeTiming();
    }
    // Counts messages, so items_per_second is records per second.
    AState.SetItemsProcessed(AState.iterations() * kMessages);
}

void BM_PlainAppend(benchmark::State& AState) {
    const std::string root = BenchRoot();
    // The lines the event log writes for the same messages.
    {
        std::filesystem::remove(plat::EventLogStorePath("Application"));
        TPlinthar writer("Application", "Bench");
        writer.ThreadStart(false, plat::INFINITE);
        TEventLogMessageList list;
        for (int i = 0; i < kListSize; ++i) list.Add(BenchMessage(i));
        // Waits until all 1,000 lines are in the store before stopping, so the reference lines are
        // complete.
        writer.Write(list);
        while (LastRecordNumber(plat::EventLogStorePath("Application")) < kListSize)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writer.ThreadStop(true, plat::INFINITE);
    }
    std::vector<std::string> lines;
    {
        std::ifstream store(plat::EventLogStorePath("Application"));
        // getline drops the newline, so it is added back to match the store's bytes.
        for (std::string line; std::getline(store, line);) lines.push_back(line + "\n");
    }

    const std::string path = root + "/plain.jsonl";
    for (auto _ : AState) {
        // Mode "w" truncates the file on each iteration. The writes go through stdio buffers, and
        // fclose flushes them inside the timing.
        std::FILE* file = std::fopen(path.c_str(), "w");
        for (int i = 0; i < kMessages; ++i) {
            const std::string& line = lines[static_cast<size_t>(i % kListSize)];
            std::fwrite(line.data(), 1, line.size(), file);
        }
        std::fclose(file);
    }
    AState.SetItemsProcessed(AState.iterations() * kMessages);
}

// Each benchmark runs for at least 2 seconds of wall time.
BENCHMARK(BM_PlainAppend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// The work happens on writer threads, so wall time is measured and not the CPU time of the calling
// thread.
BENCHMARK(BM_Writers)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // LOG_NONE and a sink that discards every line keep logger output away from the benchmark's
    // output.
    TFileLogger::SetFileLogLevel(LOG_NONE, [](const std::string&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the shared directory after every benchmark has run.
    std::filesystem::remove_all(BenchRoot());
    return 0;
}
