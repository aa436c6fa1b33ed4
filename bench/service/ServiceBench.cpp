// End-to-end load of the writer service, in one run so that the figures compare. Every
// figure comes from a fresh copy of the built PlintharService with a machine root of its own
// and HTTP on 127.0.0.1; event rates run from the first request until the last record is in
// the stores (<root>/EventLog/<channel>.jsonl):
//
//   idle          one event source, nothing sent: resident memory (VmRSS)
//   1 connection  four event sources; 100 message sets of 1,000 messages each POSTed to
//                 /MessageSet over one keep-alive connection, every message sent to all four
//   4 connections the same 100 sets over four keep-alive connections at once, 25 each
//   batch         one batch of 1,000 messages without message interval, sent to all four
//                 sources and repeated at once 100 times (PUT /batch)
//   big bodies    four message sets of 60 MB POSTed at once, each to its own source:
//                 resident memory at the peak and once every record is stored
//
// The baseline of each rate is the very lines that run stored, appended to one file with
// plain buffered writes: the limit of this machine's file system. The four connections are
// also set beside four appenders at once, each appending one store's lines to a file of its
// own, as the four writers do. Each service is stopped
// with SIGTERM and its root removed whatever happens, also when the run fails or is
// interrupted.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchFigures.h"
#include "core/JsonText.h"
#include "support/ServiceProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSets = 100;
constexpr int kSetSize = 1000;
constexpr int kBaselineRuns = 3;
// Bounds of the run: nothing waits longer than this.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStoreLimit = std::chrono::seconds(600);
constexpr long kRequestTimeoutSeconds = 120;

// One source per channel, so each store holds exactly one source's records.
const std::vector<e2e::Source> kSources{
    {"Application", "BenchA"}, {"System", "BenchB"}, {"Setup", "BenchC"}, {"Operations", "BenchD"}};
const size_t kEvents = static_cast<size_t>(kSets) * kSetSize * kSources.size();

volatile std::sig_atomic_t GInterrupted = 0;
extern "C" void OnInterrupt(int) { GInterrupted = 1; }

void CheckInterrupted() {
    if (GInterrupted) throw std::runtime_error("interrupted");
}

using bench::LoadAverage;
using bench::Seconds;

std::string ReadFile(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "VmRSS:     12345 kB" of /proc/<pid>/status, in kibibytes.
long StatusKiB(pid_t APid, std::string_view AField) {
    std::ifstream in("/proc/" + std::to_string(APid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(AField, 0) == 0 && line.size() > AField.size() && line[AField.size()] == ':')
            return std::strtol(line.c_str() + AField.size() + 1, nullptr, 10);
    throw std::runtime_error("no " + std::string(AField) + " for process " + std::to_string(APid));
}

// Counts the lines of a store as it grows, reading only what was added since the last call.
class StoreLineCounter {
public:
    explicit StoreLineCounter(std::string APath) : FPath(std::move(APath)), FBuffer(1 << 20) {}
    ~StoreLineCounter() {
        if (FFd >= 0) ::close(FFd);
    }
    StoreLineCounter(const StoreLineCounter&) = delete;
    StoreLineCounter& operator=(const StoreLineCounter&) = delete;

    size_t Lines() {
        if (FFd < 0 && (FFd = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC)) < 0) return 0;  // not made yet
        for (;;) {
            const ssize_t got = ::pread(FFd, FBuffer.data(), FBuffer.size(), FOffset);
            if (got <= 0) break;
            FOffset += got;
            FLines += static_cast<size_t>(std::count(FBuffer.data(), FBuffer.data() + got, '\n'));
        }
        return FLines;
    }

private:
    std::string FPath;
    std::vector<char> FBuffer;
    int FFd = -1;
    off_t FOffset = 0;
    size_t FLines = 0;
};

// One message of the load as the service reads it, the system's own pure-ASCII JSON text.
nlohmann::ordered_json LoadMessage(int AIndex, const nlohmann::ordered_json& ASendTo) {
    return {{"msgClass", "bench"},
            {"eventLogMessageType", 4},
            {"category", AIndex % 56},
            {"messageId", 4096},
            {"logMessage", "User alice logged on from 10.0.0." + std::to_string(AIndex % 250) +
                               " using an interactive session, message " + std::to_string(AIndex)},
            {"sendTo", ASendTo}};
}

nlohmann::ordered_json SendTo(const std::vector<e2e::Source>& ASources) {
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (const e2e::Source& s : ASources) keys.push_back(s.Channel + "/" + s.Name);
    return keys;
}

// The 100 message sets, every message to all four sources.
std::vector<std::string> MessageSetBodies() {
    const nlohmann::ordered_json sendTo = SendTo(kSources);
    std::vector<std::string> bodies;
    for (int set = 0; set < kSets; ++set) {
        std::string body = "[";
        for (int i = 0; i < kSetSize; ++i) {
            if (i > 0) body += ',';
            AppendJsonText(body, LoadMessage(set * kSetSize + i, sendTo));
        }
        bodies.push_back(body + "]");
    }
    return bodies;
}

// A message set of about ABytes whose messages all go to ASource; AMessages tells how many.
std::string BigMessageSet(const e2e::Source& ASource, size_t ABytes, size_t& AMessages) {
    const nlohmann::ordered_json sendTo = SendTo({ASource});
    std::string body = "[";
    AMessages = 0;
    while (body.size() < ABytes) {
        if (AMessages > 0) body += ',';
        AppendJsonText(body, LoadMessage(static_cast<int>(AMessages++), sendTo));
    }
    return body + "]";
}

// The batch: kSetSize messages sent to all four sources ("sendpattern" 2), repeated at once
// (interval 0) kSets times.
std::string BatchBody() {
    nlohmann::ordered_json sources = nlohmann::ordered_json::array();
    for (const e2e::Source& s : kSources) sources.push_back({{"channelName", s.Channel}, {"eventSourceName", s.Name}});
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (int i = 0; i < kSetSize; ++i) messages.push_back(LoadMessage(i, nlohmann::ordered_json::array()));
    const nlohmann::ordered_json batch = {{"settings",
                                           {{"batchname", "Bench"},
                                            {"schedule",
                                             {{"repeat", true},
                                              {"repeatinterval", 0},
                                              {"repeatintervalunit", 0},
                                              {"repeatcount", kSets},
                                              {"randomrepeatinterval", false},
                                              {"messageinterval", 0},
                                              {"randommessageinterval", false},
                                              {"randommessageorder", false}}},
                                            {"eventsources", sources},
                                            {"sendpattern", 2}}},
                                          {"messages", messages}};
    return WriteJsonText(batch);
}

size_t CollectBody(char* AData, size_t ASize, size_t ACount, void* AText) {
    static_cast<std::string*>(AText)->append(AData, ASize * ACount);
    return ASize * ACount;
}

// "HTTP/1.1 500 No writer for event source x\r\n" => "500 No writer for event source x"
size_t CollectStatusLine(char* AData, size_t ASize, size_t ACount, void* ALine) {
    std::string line(AData, ASize * ACount);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        const size_t space = line.find(' ');
        *static_cast<std::string*>(ALine) = space == std::string::npos ? line : line.substr(space + 1);
    }
    return ASize * ACount;
}

// POSTs every body to one URL over one keep-alive connection (reopened only when the
// server closes it); any answer but 200 fails the run.
class MessageSetClient {
public:
    explicit MessageSetClient(const std::string& AUrl) : FCurl(curl_easy_init()) {
        if (FCurl == nullptr) throw std::runtime_error("curl_easy_init failed");
        // No "Expect: 100-continue" round trip before each body.
        FHeaders = curl_slist_append(FHeaders, "Expect:");
        FHeaders = curl_slist_append(FHeaders, "Content-Type: application/json");
        curl_easy_setopt(FCurl, CURLOPT_URL, AUrl.c_str());
        curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, FHeaders);
        curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(FCurl, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
        curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, CollectBody);
        curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &FAnswer);
        curl_easy_setopt(FCurl, CURLOPT_HEADERFUNCTION, CollectStatusLine);
        curl_easy_setopt(FCurl, CURLOPT_HEADERDATA, &FStatusLine);
    }
    ~MessageSetClient() {
        curl_easy_cleanup(FCurl);
        curl_slist_free_all(FHeaders);
    }
    MessageSetClient(const MessageSetClient&) = delete;
    MessageSetClient& operator=(const MessageSetClient&) = delete;

    void Post(const std::string& ABody) {
        FAnswer.clear();
        FStatusLine.clear();
        curl_easy_setopt(FCurl, CURLOPT_POSTFIELDS, ABody.data());
        curl_easy_setopt(FCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody.size()));
        const CURLcode result = curl_easy_perform(FCurl);
        if (result != CURLE_OK)
            throw std::runtime_error(std::string("POST /MessageSet: ") + curl_easy_strerror(result));
        long status = 0;
        long connects = 0;
        curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(FCurl, CURLINFO_NUM_CONNECTS, &connects);
        FConnections += connects;
        if (status != 200) throw std::runtime_error("POST /MessageSet answered " + FStatusLine);
    }
    long Connections() const { return FConnections; }

private:
    CURL* FCurl;
    curl_slist* FHeaders = nullptr;
    std::string FAnswer;
    std::string FStatusLine;
    long FConnections = 0;
};

// Appends ALines to one file with buffered writes, like any program that writes a log would;
// fclose included, no sync (as the stores).
void PlainAppend(const std::vector<std::string_view>& ALines, const std::string& APath) {
    std::FILE* file = std::fopen(APath.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot open " + APath);
    size_t written = 0;
    size_t expected = 0;
    for (std::string_view line : ALines) {
        written += std::fwrite(line.data(), 1, line.size(), file);
        expected += line.size();
    }
    const bool closed = std::fclose(file) == 0;
    if (written != expected || !closed) throw std::runtime_error("cannot write " + APath);
}

double MiB(long AKiB) { return static_cast<double>(AKiB) / 1024.0; }

// Runs AWork on AThreads threads at once (AWork gets the thread's index); the first
// failure, if any, is raised once all have ended.
template <class Work>
void RunConcurrently(int AThreads, Work AWork) {
    std::vector<std::thread> threads;
    std::vector<std::string> failures(static_cast<size_t>(AThreads));
    for (int t = 0; t < AThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                AWork(t);
            } catch (const std::exception& e) {
                failures[static_cast<size_t>(t)] = e.what();
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures)
        if (!failure.empty()) throw std::runtime_error(failure);
}

// One fresh service for one figure: started, listening and settled; stopped when it goes.
class BenchService {
public:
    explicit BenchService(const std::vector<e2e::Source>& ASources)
        : FSources(ASources), FPort(e2e::FreeLoopbackPort()) {
        FService.WriteConfig(FPort, FSources, 4);  // information: no line per message set or per write
        FService.Start();
        if (!FService.WaitForPort(FPort, kStartLimit))
            throw std::runtime_error("the service did not listen within 30 s; it printed:\n" + FService.OutputText());
        // Let the start settle (sources registered, writer threads waiting) before reading.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (const e2e::Source& s : FSources)
            FCounters.push_back(std::make_unique<StoreLineCounter>(FService.StoreFile(s.Channel)));
    }
    ~BenchService() {
        if (FService.Pid() > 0) FService.Stop();
    }

    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(FPort) + APath; }
    long ResidentKiB() const { return StatusKiB(FService.Pid(), "VmRSS"); }
    long PeakKiB() const { return StatusKiB(FService.Pid(), "VmHWM"); }

    // Runs AWork (the requests of a figure) while a thread of its own counts the records as
    // they land, so that the figure ends when the last one is in the stores, not once this
    // process has read them all after the last answer; when that was.
    template <class Work>
    Clock::time_point StoredWhile(size_t AEvents, Work AWork) {
        std::atomic<bool> abandon{false};
        Clock::time_point done{};
        std::exception_ptr failure;
        std::thread watcher([&] {
            try {
                done = WaitForStored(AEvents, abandon);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        try {
            AWork();
        } catch (...) {
            abandon = true;
            watcher.join();
            throw;
        }
        watcher.join();
        if (failure) std::rethrow_exception(failure);
        return done;
    }

    // Lines per second of a plain append of everything the stores hold (median of three): by
    // one appender into one file, or by one appender per store at once, each into a file of
    // its own.
    double BaselineRate(bool AAppenderPerStore) {
        std::vector<std::string> stores;
        for (const e2e::Source& s : FSources) stores.push_back(ReadFile(FService.StoreFile(s.Channel)));
        std::vector<std::vector<std::string_view>> lines(AAppenderPerStore ? stores.size() : 1);
        size_t total = 0;
        for (size_t i = 0; i < stores.size(); ++i) {
            const std::string& store = stores[i];
            for (size_t from = 0, to; (to = store.find('\n', from)) != std::string::npos; from = to + 1, ++total)
                lines[AAppenderPerStore ? i : 0].push_back(std::string_view(store).substr(from, to + 1 - from));
        }
        std::vector<double> runs;
        for (int r = 0; r < kBaselineRuns; ++r) {
            CheckInterrupted();
            const auto start = Clock::now();
            RunConcurrently(static_cast<int>(lines.size()), [&](int AIndex) {
                PlainAppend(lines[static_cast<size_t>(AIndex)],
                            FService.Root() + "/plain" + std::to_string(AIndex) + ".jsonl");
            });
            runs.push_back(Seconds(Clock::now() - start));
        }
        std::sort(runs.begin(), runs.end());
        return static_cast<double>(total) / runs[runs.size() / 2];
    }

private:
    // Waits until the stores hold AEvents records in all (or AAbandon is set); when that happened.
    Clock::time_point WaitForStored(size_t AEvents, const std::atomic<bool>& AAbandon) {
        const auto begin = Clock::now();
        size_t stored = 0;
        while ((stored = StoredLines()) < AEvents) {
            CheckInterrupted();
            if (AAbandon) throw std::runtime_error("abandoned");
            if (Clock::now() - begin > kStoreLimit)
                throw std::runtime_error("only " + std::to_string(stored) + " of " + std::to_string(AEvents) +
                                         " records stored within 600 s");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const auto done = Clock::now();
        if (stored != AEvents)
            throw std::runtime_error("the stores hold " + std::to_string(stored) + " records, not " +
                                     std::to_string(AEvents));
        return done;
    }

    size_t StoredLines() {
        size_t lines = 0;
        for (auto& counter : FCounters) lines += counter->Lines();
        return lines;
    }

    std::vector<e2e::Source> FSources;
    uint16_t FPort;
    e2e::ServiceProcess FService;
    std::vector<std::unique_ptr<StoreLineCounter>> FCounters;
};

struct RateFigure {
    double EventsPerSecond = 0;
    double BaselinePerSecond = 0;
    double PerStoreBaselinePerSecond = 0;  // four appenders at once; 0 when not measured
};

void PrintRate(const char* AName, const RateFigure& AFigure) {
    std::printf("%-14s %10.0f events/s   baseline %10.0f lines/s   ratio %.2fx", AName, AFigure.EventsPerSecond,
                AFigure.BaselinePerSecond, AFigure.EventsPerSecond / AFigure.BaselinePerSecond);
    if (AFigure.PerStoreBaselinePerSecond > 0)
        std::printf("   4 appenders %10.0f lines/s   ratio %.2fx", AFigure.PerStoreBaselinePerSecond,
                    AFigure.EventsPerSecond / AFigure.PerStoreBaselinePerSecond);
    std::printf("\n");
}

long IdleResidentKiB() {
    BenchService service(std::vector<e2e::Source>{{"Application", "Plinthar"}});
    const long kib = service.ResidentKiB();
    std::printf("idle, one event source:      resident %.2f MiB (%ld KiB)\n", MiB(kib), kib);
    return kib;
}

// The 100 message sets over AConnections keep-alive connections at once.
RateFigure MessageSetRate(const std::vector<std::string>& ABodies, int AConnections) {
    BenchService service(kSources);
    const auto idle = service.ResidentKiB();
    std::vector<long> connects(static_cast<size_t>(AConnections));
    const auto start = Clock::now();
    Clock::time_point posted;
    const auto done = service.StoredWhile(kEvents, [&] {
        RunConcurrently(AConnections, [&](int AIndex) {
            MessageSetClient client(service.Url("/MessageSet"));
            for (size_t b = static_cast<size_t>(AIndex); b < ABodies.size(); b += static_cast<size_t>(AConnections)) {
                CheckInterrupted();
                client.Post(ABodies[b]);
            }
            connects[static_cast<size_t>(AIndex)] = client.Connections();
        });
        posted = Clock::now();
    });
    long connections = 0;
    for (long c : connects) connections += c;
    std::printf(
        "%d connection(s): POSTs done in %.3f s over %ld connection(s), stored %.3f s after the first; "
        "resident %.1f -> %.1f MiB\n",
        AConnections, Seconds(posted - start), connections, Seconds(done - start), MiB(idle),
        MiB(service.ResidentKiB()));
    return {static_cast<double>(kEvents) / Seconds(done - start), service.BaselineRate(false),
            AConnections > 1 ? service.BaselineRate(true) : 0};
}

RateFigure BatchRate() {
    BenchService service(kSources);
    const std::string body = BatchBody();
    const auto start = Clock::now();
    const auto done = service.StoredWhile(kEvents, [&] {
        const e2e::HttpAnswer answer = e2e::Http("PUT", service.Url("/batch"), body);
        if (answer.Status != 200) throw std::runtime_error("PUT /batch answered " + std::to_string(answer.Status));
    });
    std::printf("batch: %d runs of %d messages to %zu sources stored in %.3f s\n", kSets, kSetSize, kSources.size(),
                Seconds(done - start));
    return {static_cast<double>(kEvents) / Seconds(done - start), service.BaselineRate(false)};
}

void BigBodyMemory(long AIdleKiB) {
    constexpr size_t kBigBodyBytes = 60'000'000;
    std::vector<std::string> bodies;
    size_t events = 0;
    for (const e2e::Source& s : kSources) {
        size_t messages = 0;
        bodies.push_back(BigMessageSet(s, kBigBodyBytes, messages));
        events += messages;
    }
    BenchService service(kSources);
    const long idle = service.ResidentKiB();
    const auto start = Clock::now();
    const auto done = service.StoredWhile(events, [&] {
        RunConcurrently(static_cast<int>(bodies.size()), [&](int AIndex) {
            MessageSetClient client(service.Url("/MessageSet"));
            client.Post(bodies[static_cast<size_t>(AIndex)]);
        });
    });
    const long peak = service.PeakKiB();
    // What the service holds once it has nothing left to do.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long after = service.ResidentKiB();
    std::printf("big bodies: 4 x %.0f MB at once, %zu events stored in %.3f s\n",
                static_cast<double>(kBigBodyBytes) / 1e6, events, Seconds(done - start));
    std::printf(
        "big bodies: resident idle %.1f MiB, peak %.1f MiB, after %.1f MiB (%.2fx idle; "
        "idle service with one source %.1f MiB)\n",
        MiB(idle), MiB(peak), MiB(after), static_cast<double>(after) / static_cast<double>(idle), MiB(AIdleKiB));
}

int Run() {
    std::printf("End-to-end load: %d message sets x %d messages, each sent to %zu event sources (%zu events)\n", kSets,
                kSetSize, kSources.size(), kEvents);
    std::printf("machine: %u cores, load average %s\n", std::thread::hardware_concurrency(), LoadAverage().c_str());

    const long idleKiB = IdleResidentKiB();
    const std::vector<std::string> bodies = MessageSetBodies();
    const RateFigure one = MessageSetRate(bodies, 1);
    const RateFigure four = MessageSetRate(bodies, 4);
    const RateFigure batch = BatchRate();
    BigBodyMemory(idleKiB);

    std::printf("\n");
    PrintRate("1 connection", one);
    PrintRate("4 connections", four);
    PrintRate("batch", batch);
    std::printf("4 connections / 1 connection: %.2fx\n", four.EventsPerSecond / one.EventsPerSecond);
    std::printf("load average at the end %s\n", LoadAverage().c_str());
    return 0;
}

}  // namespace

int main() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    int exitCode = 1;
    try {
        exitCode = Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_service failed: %s\n", e.what());
    }
    curl_global_cleanup();
    return exitCode;
}
