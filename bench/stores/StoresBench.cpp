// Many sources in many channels, end to end: a fresh copy of the built PlintharService
// with 1,000 event sources spread over 100 channels (10 each) and HTTP on 127.0.0.1.
//
//   start         from the program's start until its endpoint listens (every source is
//                 registered and its writer runs before that)
//   one each      one message set of 1,000 messages, one to each source: from the answer
//                 until the last record is in its store, five rounds
//   stop          from SIGTERM until the program has exited (every writer stopped and its
//                 registration removed)
//
// Then, in this process, the registry beneath them on a hive of those 1,000 sources: a
// lookup of a source's channel (what every writer pass does), and the registration of all
// sources with one group write against one write per value.
//
// The aim: one each stored within 1 s of the answer, start and stop within 5 s each.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchFigures.h"
#include "platform/EventLog.h"
#include "platform/Registry.h"
#include "support/ServiceProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSources = 1000;
constexpr int kChannels = 100;
constexpr int kRounds = 5;
constexpr auto kLimit = std::chrono::seconds(120);

using bench::LoadAverage;
using bench::Seconds;

std::string ChannelOf(int ASource) {
    char name[16];
    std::snprintf(name, sizeof name, "Channel%02d", ASource % kChannels);
    return name;
}

std::vector<e2e::Source> Sources() {
    std::vector<e2e::Source> sources;
    for (int i = 0; i < kSources; ++i) sources.push_back({ChannelOf(i), "Source" + std::to_string(i)});
    return sources;
}

// The lines of a store as it grows, reading only what was added since the last call.
class LineCounter {
public:
    explicit LineCounter(std::string APath) : FPath(std::move(APath)) {}
    ~LineCounter() {
        if (FFd >= 0) ::close(FFd);
    }
    LineCounter(const LineCounter&) = delete;
    LineCounter& operator=(const LineCounter&) = delete;
    size_t Lines() {
        if (FFd < 0 && (FFd = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC)) < 0) return 0;
        char buffer[65536];
        for (ssize_t got; (got = ::pread(FFd, buffer, sizeof buffer, FOffset)) > 0;) {
            FOffset += got;
            FLines += static_cast<size_t>(std::count(buffer, buffer + got, '\n'));
        }
        return FLines;
    }

private:
    std::string FPath;
    int FFd = -1;
    off_t FOffset = 0;
    size_t FLines = 0;
};

struct ServiceFigures {
    double Start = 0, Stop = 0;
    std::vector<double> Answer, Stored;  // per round: request to answer, answer to last record
};

ServiceFigures RunService() {
    const std::vector<e2e::Source> sources = Sources();
    e2e::ServiceProcess service;
    const uint16_t port = e2e::FreeLoopbackPort();
    service.WriteConfig(port, sources, 4);  // information: no line per message set or per write
    ServiceFigures figures;
    const Clock::time_point started = Clock::now();
    service.Start();
    if (!service.WaitForPort(port, kLimit))
        throw std::runtime_error("the service did not listen; it printed:\n" + service.OutputText());
    figures.Start = Seconds(Clock::now() - started);

    std::vector<std::unique_ptr<LineCounter>> counters;
    for (int c = 0; c < kChannels; ++c)
        counters.push_back(std::make_unique<LineCounter>(service.StoreFile(ChannelOf(c))));
    nlohmann::json set = nlohmann::json::array();
    for (const e2e::Source& s : sources)
        set.push_back({{"eventLogMessageType", 4},
                       {"messageId", 4096},
                       {"logMessage", "one to " + s.Name},
                       {"sendTo", {s.Channel + "/" + s.Name}}});
    const std::string body = set.dump();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/messageset";
    for (int round = 1; round <= kRounds; ++round) {
        const Clock::time_point sent = Clock::now();
        const e2e::HttpAnswer answer = e2e::Http("POST", url, body);
        const Clock::time_point answered = Clock::now();
        if (answer.Status != 200) throw std::runtime_error("the set was answered " + std::to_string(answer.Status));
        const size_t expected = static_cast<size_t>(kSources) * round;
        for (;;) {
            size_t lines = 0;
            for (auto& counter : counters) lines += counter->Lines();
            if (lines >= expected) break;
            if (Clock::now() - answered > kLimit) throw std::runtime_error("the records did not reach the stores");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        figures.Answer.push_back(Seconds(answered - sent));
        figures.Stored.push_back(Seconds(Clock::now() - answered));
    }

    const Clock::time_point stopping = Clock::now();
    const int code = service.Stop(kLimit);
    figures.Stop = Seconds(Clock::now() - stopping);
    if (code != 0) throw std::runtime_error("the stop ended with " + std::to_string(code));
    return figures;
}

struct RegistryFigures {
    double LookupMicros = 0;  // one source's channel on a hive of 1,000 sources
    double GroupMillis = 0;   // 2,000 values of 1,000 sources in one write
    double EachMillis = 0;    // the first 100 sources' 200 values one write each
};

RegistryFigures RunRegistry() {
    const std::string root = (std::filesystem::temp_directory_path() / "plinthar-bench-stores").string();
    std::filesystem::remove_all(root);
    setenv("PLINTHAR_ROOT", root.c_str(), 1);
    const std::vector<e2e::Source> sources = Sources();
    const std::string base = std::string(plat::kEventLogRegistryKey) + "\\";
    RegistryFigures figures;

    std::vector<plat::RegValueWrite> values;
    for (const e2e::Source& s : sources) {
        const std::string key = base + s.Channel + "\\" + s.Name;
        values.push_back({key, "EventMessageFile", plat::RegValue{plat::RegType::String, "/usr/bin/plinthar", 0}});
        values.push_back({key, "TypesSupported", plat::RegValue{plat::RegType::Dword, {}, 7}});
    }
    Clock::time_point t = Clock::now();
    if (!plat::RegWriteValues(plat::RegHive::LocalMachine, values)) throw std::runtime_error("the group write failed");
    figures.GroupMillis = Seconds(Clock::now() - t) * 1e3;

    constexpr int kLookups = 100000;
    t = Clock::now();
    for (int i = 0; i < kLookups; ++i) {
        if (!plat::RegFindSubKeyWith(plat::RegHive::LocalMachine, plat::kEventLogRegistryKey,
                                     sources[static_cast<size_t>(i % kSources)].Name))
            throw std::runtime_error("a lookup failed");
    }
    figures.LookupMicros = Seconds(Clock::now() - t) * 1e6 / kLookups;

    plat::RegDeleteKey(plat::RegHive::LocalMachine, plat::kEventLogRegistryKey);
    t = Clock::now();
    for (size_t i = 0; i < 200; ++i) {
        const plat::RegValueWrite& v = values[i];
        const bool ok = v.Value.Type == plat::RegType::Dword
                            ? plat::RegWriteDword(plat::RegHive::LocalMachine, v.Path, v.Name, v.Value.Dword)
                            : plat::RegWriteString(plat::RegHive::LocalMachine, v.Path, v.Name, v.Value.Text);
        if (!ok) throw std::runtime_error("a write failed");
    }
    figures.EachMillis = Seconds(Clock::now() - t) * 1e3;
    unsetenv("PLINTHAR_ROOT");
    std::filesystem::remove_all(root);
    return figures;
}

std::string Median(std::vector<double> AValues, double AScale, const char* AUnit) {
    std::sort(AValues.begin(), AValues.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %.0f %s, max %.0f %s", AValues[AValues.size() / 2] * AScale, AUnit,
                  AValues.back() * AScale, AUnit);
    return text;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int exitCode = 1;
    try {
        const std::time_t now = std::time(nullptr);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
        std::printf("bench_stores: %s, nproc %u, load average %s\n", date, std::thread::hardware_concurrency(),
                    LoadAverage().c_str());
        const ServiceFigures service = RunService();
        std::printf("%d sources in %d channels (aim: start and stop within 5 s, one each stored within 1 s)\n",
                    kSources, kChannels);
        std::printf("  start until listening   %.2f s\n", service.Start);
        std::printf("  one each, answer        %s\n", Median(service.Answer, 1e3, "ms").c_str());
        std::printf("  one each, stored after  %s (%d rounds)\n", Median(service.Stored, 1e3, "ms").c_str(), kRounds);
        std::printf("  stop until exit         %.2f s\n", service.Stop);
        const RegistryFigures registry = RunRegistry();
        std::printf("registry of %d sources\n", kSources);
        std::printf("  channel of a source     %.2f us\n", registry.LookupMicros);
        std::printf("  register all, 1 write   %.1f ms\n", registry.GroupMillis);
        std::printf("  200 values, 200 writes  %.1f ms\n", registry.EachMillis);
        std::printf("load average at the end %s\n", LoadAverage().c_str());
        exitCode = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stores failed: %s\n", e.what());
    }
    curl_global_cleanup();
    return exitCode;
}
