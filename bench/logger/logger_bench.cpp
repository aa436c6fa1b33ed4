// The shared logger, called as the system's code calls it (LogInfo with a format and its
// arguments, which formats only when the level admits the line), side by side with spdlog's
// asynchronous file logger.
//
//   producer/admitted   cost of one logging call whose level admits the line (ns)
//   producer/filtered   cost of one call whose level filters it out (ns)
//   file/<n>            lines per second reaching the file from n producer threads,
//                       timed from the first call until the last line is written
//
// Both loggers write the same formatted lines; ours are UTF-16LE (twice the
// bytes) with rotation at 2 MiB, spdlog's are UTF-8 in one file. At the end a
// table gives each figure with its ratio to spdlog's.
//
//   bench_logger [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/FileLogger.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* WriterKey = "Application/PlintharBench";
constexpr int LinesPerRun = 200'000;

fs::path BenchFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("plinthar-logger-bench-" + std::to_string(::getpid()));
        fs::create_directories(f / "Log");
        return f;
    }();
    return folder;
}

void ClearFolder() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(BenchFolder() / "Log", ignored)) fs::remove(entry.path(), ignored);
}

// ---- Ours

// The shared logger at ALevel, writing the benchmark's file: nothing is logged before the file
// is set, so nothing reaches the file beside the program.
void StartOurs(int ALevel) {
    TFileLogger::SetFileLogLevel(ALevel);
    TFileLogger::Shared().SetLogFile((BenchFolder() / "Log" / "bench.log").string());
}

// Its last pass writes what is still queued.
void StopOurs() { TFileLogger::CloseLog(); }

void OurProducer(benchmark::State& state, int ALevel) {
    StartOurs(ALevel);
    int i = 0;
    for (auto _ : state) LogInfo("Writer %s wrote %d messages in %d ms", WriterKey, ++i, 12);
    StopOurs();  // after the loop: not timed
    ClearFolder();
}

void BM_Ours_ProducerAdmitted(benchmark::State& state) { OurProducer(state, LOG_INFO); }
void BM_Ours_ProducerFiltered(benchmark::State& state) { OurProducer(state, LOG_WARN); }

void BM_Ours_File(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        StartOurs(LOG_INFO);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&, p] {
                for (int i = p; i < LinesPerRun; i += producers)
                    LogInfo("Writer %s wrote %d messages in %d ms", WriterKey, i, 12);
            });
        for (auto& t : threads) t.join();
        StopOurs();  // returns after the last pass
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ClearFolder();
    }
    state.SetItemsProcessed(state.iterations() * LinesPerRun);
}

// ---- spdlog

std::shared_ptr<spdlog::logger> StartSpdlog(spdlog::level::level_enum ALevel) {
    spdlog::init_thread_pool(8192, 1);
    auto logger =
        spdlog::basic_logger_mt<spdlog::async_factory>("bench", (BenchFolder() / "Log" / "spdlog.log").string(), true);
    logger->set_level(ALevel);
    return logger;
}

// Drops the logger and the thread pool, which drains the queue and joins.
void StopSpdlog(std::shared_ptr<spdlog::logger>& ALogger) {
    ALogger->flush();
    ALogger.reset();
    spdlog::shutdown();
}

void SpdlogProducer(benchmark::State& state, spdlog::level::level_enum ALevel) {
    auto logger = StartSpdlog(ALevel);
    int i = 0;
    for (auto _ : state) logger->info("Writer {} wrote {} messages in {} ms", WriterKey, ++i, 12);
    StopSpdlog(logger);  // after the loop: not timed
    ClearFolder();
}

void BM_Spdlog_ProducerAdmitted(benchmark::State& state) { SpdlogProducer(state, spdlog::level::info); }
void BM_Spdlog_ProducerFiltered(benchmark::State& state) { SpdlogProducer(state, spdlog::level::warn); }

void BM_Spdlog_File(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto logger = StartSpdlog(spdlog::level::info);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&, p] {
                for (int i = p; i < LinesPerRun; i += producers)
                    logger->info("Writer {} wrote {} messages in {} ms", WriterKey, i, 12);
            });
        for (auto& t : threads) t.join();
        StopSpdlog(logger);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ClearFolder();
    }
    state.SetItemsProcessed(state.iterations() * LinesPerRun);
}

BENCHMARK(BM_Ours_ProducerAdmitted);
BENCHMARK(BM_Spdlog_ProducerAdmitted);
BENCHMARK(BM_Ours_ProducerFiltered);
BENCHMARK(BM_Spdlog_ProducerFiltered);
BENCHMARK(BM_Ours_File)->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spdlog_File)->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Prints the usual console report, keeping each figure for the comparison table.
class ComparingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name();
            const auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                FFigures[name] = items->second.value;
            else
                FFigures[name] = run.GetAdjustedRealTime();  // ns per call
        }
    }

    void PrintComparison() const {
        std::printf("\n%-28s %16s %16s %8s\n", "figure", "plinthar", "spdlog", "ratio");
        const auto row = [&](const char* AFigure, const std::string& AOurs, const std::string& ASpdlog,
                             const char* AUnit) {
            const auto ours = FFigures.find(AOurs);
            const auto theirs = FFigures.find(ASpdlog);
            if (ours == FFigures.end() || theirs == FFigures.end() || theirs->second == 0) return;
            std::printf("%-28s %13.1f %-2s %13.1f %-2s %7.2fx\n", AFigure, ours->second, AUnit, theirs->second, AUnit,
                        ours->second / theirs->second);
        };
        row("producer admitted (ns/call)", "BM_Ours_ProducerAdmitted", "BM_Spdlog_ProducerAdmitted", "ns");
        row("producer filtered (ns/call)", "BM_Ours_ProducerFiltered", "BM_Spdlog_ProducerFiltered", "ns");
        for (const char* n : {"1", "4", "8"})
            row((std::string("file, ") + n + " producers (lines/s)").c_str(),
                std::string("BM_Ours_File/") + n + "/iterations:5/manual_time",
                std::string("BM_Spdlog_File/") + n + "/iterations:5/manual_time", "/s");
        std::printf("ratio = plinthar / spdlog (cost: lower is better; lines/s: higher is better)\n");
    }

private:
    std::map<std::string, double> FFigures;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintComparison();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(BenchFolder(), ignored);
    return 0;
}
