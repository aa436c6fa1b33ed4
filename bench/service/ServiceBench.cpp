// End-to-end load of the writer service, in one run so that the figures compare:
//
//   service    a copy of the built PlintharService with a machine root of its own, four
//              event sources, HTTP on 127.0.0.1; 100 message sets of 1,000 messages each
//              are POSTed to /MessageSet over one keep-alive connection, every message
//              sent to all four sources. Events per second run from the first POST until
//              the last record is in the stores (<root>/EventLog/<channel>.jsonl).
//   baseline   the very lines the service stored, appended to one file with plain
//              buffered writes: the limit of this machine's file system.
//
// The service's resident memory (VmRSS) is read idle, before the first POST, and again
// once the last record is stored. The service is stopped with SIGTERM and its root is
// removed whatever happens, also when the run fails or is interrupted.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ServiceProcess.h"
#include "core/JsonText.h"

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

double Seconds(Clock::duration ADuration) { return std::chrono::duration<double>(ADuration).count(); }

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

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

// The message sets as the service reads them: the system's own pure-ASCII JSON text.
std::vector<std::string> MessageSetBodies() {
  nlohmann::ordered_json sendTo = nlohmann::ordered_json::array();
  for (const e2e::Source& s : kSources) sendTo.push_back(std::string(s.Channel) + "/" + s.Name);
  std::vector<std::string> bodies;
  for (int set = 0; set < kSets; ++set) {
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (int i = 0; i < kSetSize; ++i) {
      const int index = set * kSetSize + i;
      messages.push_back({{"msgClass", "bench"},
                          {"eventLogMessageType", 4},
                          {"category", index % 56},
                          {"messageId", 4096},
                          {"logMessage", "User alice logged on from 10.0.0." + std::to_string(index % 250) +
                                             " using an interactive session, message " + std::to_string(index)},
                          {"sendTo", sendTo}});
    }
    bodies.push_back(WriteJsonText(messages));
  }
  return bodies;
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
    if (result != CURLE_OK) throw std::runtime_error(std::string("POST /MessageSet: ") + curl_easy_strerror(result));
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

// The lines of the stores appended to one file with buffered writes, like any program
// that writes a log would; the seconds it took, fclose included (no sync, as the stores).
double PlainAppendSeconds(const std::vector<std::string_view>& ALines, const std::string& APath) {
  const auto start = Clock::now();
  std::FILE* file = std::fopen(APath.c_str(), "w");
  if (file == nullptr) throw std::runtime_error("cannot open " + APath);
  size_t written = 0;
  for (std::string_view line : ALines) written += std::fwrite(line.data(), 1, line.size(), file);
  const bool closed = std::fclose(file) == 0;
  const double seconds = Seconds(Clock::now() - start);
  size_t expected = 0;
  for (std::string_view line : ALines) expected += line.size();
  if (written != expected || !closed) throw std::runtime_error("cannot write " + APath);
  return seconds;
}

double MiB(long AKiB) { return static_cast<double>(AKiB) / 1024.0; }

int Run() {
  std::printf("End-to-end load: %d message sets x %d messages, each sent to %zu event sources (%zu events)\n",
              kSets, kSetSize, kSources.size(), kEvents);
  std::printf("machine: %u cores, load average %s\n", std::thread::hardware_concurrency(), LoadAverage().c_str());

  const std::vector<std::string> bodies = MessageSetBodies();
  size_t bodyBytes = 0;
  for (const std::string& body : bodies) bodyBytes += body.size();

  e2e::ServiceProcess service;
  const uint16_t port = e2e::FreeLoopbackPort();
  service.WriteConfig(port, kSources, 4);  // information: no line per message set or per write
  service.Start();
  if (!service.WaitForPort(port, kStartLimit))
    throw std::runtime_error("the service did not listen within 30 s; it printed:\n" + service.OutputText());
  // Let the start settle (sources registered, writer threads waiting) before reading.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long idleKiB = StatusKiB(service.Pid(), "VmRSS");
  std::printf("service resident memory idle:        %8.1f MiB\n", MiB(idleKiB));

  std::vector<std::unique_ptr<StoreLineCounter>> counters;
  for (const e2e::Source& s : kSources) counters.push_back(std::make_unique<StoreLineCounter>(service.StoreFile(s.Channel)));
  auto storedLines = [&] {
    size_t lines = 0;
    for (auto& counter : counters) lines += counter->Lines();
    return lines;
  };

  MessageSetClient client("http://127.0.0.1:" + std::to_string(port) + "/MessageSet");
  const auto start = Clock::now();
  for (const std::string& body : bodies) {
    CheckInterrupted();
    client.Post(body);
  }
  const auto posted = Clock::now();
  size_t stored = 0;
  while ((stored = storedLines()) < kEvents) {
    CheckInterrupted();
    if (Clock::now() - posted > kStoreLimit)
      throw std::runtime_error("only " + std::to_string(stored) + " of " + std::to_string(kEvents) +
                               " records stored 600 s after the last POST");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto done = Clock::now();
  const long loadedKiB = StatusKiB(service.Pid(), "VmRSS");
  const long peakKiB = StatusKiB(service.Pid(), "VmHWM");

  const double postSeconds = Seconds(posted - start);
  const double serviceSeconds = Seconds(done - start);
  const double serviceRate = static_cast<double>(kEvents) / serviceSeconds;
  std::printf("POST /MessageSet:    %d sets (%.1f MiB) in %.3f s over %ld connection(s)\n", kSets,
              static_cast<double>(bodyBytes) / (1024.0 * 1024.0), postSeconds, client.Connections());
  std::printf("service:             %zu events stored in %.3f s = %10.0f events/s\n", stored, serviceSeconds,
              serviceRate);
  std::printf("service resident memory after load:  %8.1f MiB (peak %.1f MiB)\n", MiB(loadedKiB), MiB(peakKiB));
  if (stored != kEvents)
    throw std::runtime_error("the stores hold " + std::to_string(stored) + " records, not " + std::to_string(kEvents));

  // The baseline writes exactly what the service stored.
  std::vector<std::string> stores;
  for (const e2e::Source& s : kSources) stores.push_back(ReadFile(service.StoreFile(s.Channel)));
  std::vector<std::string_view> lines;
  lines.reserve(kEvents);
  for (const std::string& store : stores)
    for (size_t from = 0, to; (to = store.find('\n', from)) != std::string::npos; from = to + 1)
      lines.push_back(std::string_view(store).substr(from, to + 1 - from));
  std::vector<double> runs;
  for (int r = 0; r < kBaselineRuns; ++r) {
    CheckInterrupted();
    runs.push_back(PlainAppendSeconds(lines, service.Root() + "/plain.jsonl"));
  }
  std::sort(runs.begin(), runs.end());
  const double baselineSeconds = runs[runs.size() / 2];
  const double baselineRate = static_cast<double>(lines.size()) / baselineSeconds;
  std::printf("plain-append baseline: %zu lines in %.3f s = %10.0f lines/s (median of %d)\n", lines.size(),
              baselineSeconds, baselineRate, kBaselineRuns);
  std::printf("ratio service/baseline: %.4f (the baseline is %.1fx faster)\n", serviceRate / baselineRate,
              baselineRate / serviceRate);

  const int exitCode = service.Stop();
  std::printf("service stopped with SIGTERM, exit code %d; load average %s\n", exitCode, LoadAverage().c_str());
  return exitCode == 0 ? 0 : 1;
}

}  // namespace

int main() {
  struct sigaction action{};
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
